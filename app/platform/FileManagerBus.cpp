/*
 * Asks the desktop's file manager over D-Bus to show one item, without waiting for the answer. The
 * return value and the callback split the failures between them. With no bus the result is false
 * and the callback is dropped; a call that fails later reports through the callback.
 */
#include "platform/FileManagerBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QUrl>

bool vizeru_show_in_file_manager(const QString& absolutePath, std::function<void()> unanswered)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolutePath).toString()} << QString();
    // The watcher has no parent, so it must delete itself once finished. No answer within 5000 ms
    // also arrives as an error.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [unanswered = std::move(unanswered)](QDBusPendingCallWatcher* w) {
                         if (w->isError())
                             unanswered();
                         w->deleteLater();
                     });
    return true;
}
