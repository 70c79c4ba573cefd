#include "common/VizeruError.h"

namespace vizeru {

VizeruError::VizeruError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{}

QString exceptionText(const std::exception& e)
{
    if (auto* v = dynamic_cast<const VizeruError*>(&e))
        return v->text();
    return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
}

} // namespace vizeru
