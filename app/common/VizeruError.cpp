#include "common/VizeruError.h"

#include <new>

namespace vizeru {

VizeruError::VizeruError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{}

QString exceptionText(const std::exception& e)
{
    if (auto* v = dynamic_cast<const VizeruError*>(&e))
        return v->text();
    // The library's own what() of these is a type name ("std::bad_alloc").
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("Not enough memory");
    const QString what = QString::fromUtf8(e.what());
    return what.isEmpty() ? unknownErrorText() : what;
}

QString unknownErrorText()
{
    return QStringLiteral("Unknown error");
}

} // namespace vizeru
