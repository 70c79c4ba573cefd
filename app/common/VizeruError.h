#pragma once

#include <QString>
#include <stdexcept>

namespace vizeru {

// An operation that cannot do its job throws this with an English message. Where it is
// shown, the text reads "Exception: " + message, after the boundary's own prefix.
class VizeruError : public std::runtime_error
{
public:
    explicit VizeruError(const QString& message);
    QString message() const { return m_message; }
    QString text() const { return QStringLiteral("Exception: ") + m_message; }

private:
    QString m_message;
};

// Text of any caught exception as the user-facing boundaries show it.
QString exceptionText(const std::exception& e);

} // namespace vizeru
