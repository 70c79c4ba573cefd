/*
 * Hands each event to Qt and ends there any exception that its handler throws.
 */
#include "HostApplication.h"

#include "common/Log.h"

namespace vizeru {

HostApplication::HostApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool HostApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error: an event handler failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logLine(QStringLiteral("Error: an event handler failed"));
    }
    // After an exception the event counts as not handled, and the event loop carries on.
    return false;
}

} // namespace vizeru
