#include "platform/FileActions.h"

#include "platform/FileOperationsChannel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace vizeru {

FileActions::FileActions(BinaryMessenger& messenger, Launcher launcher)
    : m_channel(messenger, kFileOperationsChannel),
      m_launcher(launcher ? std::move(launcher) : &startDetached)
{}

void FileActions::startDetached(const QString& program, const QStringList& arguments)
{
    QProcess::startDetached(program, arguments);
}

void FileActions::requestTrash(const QString& path, std::function<void(bool)> done)
{
    MethodValue::Map args{{MethodValue(QStringLiteral("path")), MethodValue(path)}};
    m_channel.invokeMethod(QStringLiteral("trashItem"), MethodValue(std::move(args)),
                           [done = std::move(done)](MethodReply reply) {
                               const auto* ok = std::get_if<MethodSuccess>(&reply);
                               done(ok && ok->value.asBool() && *ok->value.asBool());
                           });
}

void FileActions::openFile(const QString& path)
{
    m_launcher(QStringLiteral("xdg-open"), {path});
}

void FileActions::revealInFolder(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString parent = QFileInfo(absolute).absolutePath();
    Launcher launcher = m_launcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        launcher(QStringLiteral("xdg-open"), {parent});
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [launcher, parent](QDBusPendingCallWatcher* w) {
                         // No file manager answered: open the folder instead.
                         if (w->isError())
                             launcher(QStringLiteral("xdg-open"), {parent});
                         w->deleteLater();
                     });
}

} // namespace vizeru
