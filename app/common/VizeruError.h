#pragma once

#include <QString>
#include <stdexcept>

namespace vizeru {

// An operation that cannot do its job throws this with an English message. Where it is
// shown, the boundary puts its own words before the message ("Error scanning: ").
class VizeruError : public std::runtime_error
{
public:
    explicit VizeruError(const QString& message);
    QString message() const { return m_message; }
    // What a person reads: the message alone, with no word about how it travelled.
    QString text() const { return m_message; }

private:
    QString m_message;
};

// Text of any caught exception as the user-facing boundaries show it: the message, never
// a type name.
QString exceptionText(const std::exception& e);

// The text of a failure that carried no message at all.
QString unknownErrorText();

} // namespace vizeru
