/*
 * Hands a path to the desktop in one of three ways. A Trash request travels over the method
 * channel and its answer comes back later through a callback, while opening starts xdg-open
 * through m_launcher. Revealing tries the session bus first and falls back to that launcher on the
 * parent folder.
 */
#include "platform/FileActions.h"

#include "common/Log.h"
#include "common/OnDemandLibrary.h"
#include "common/VizeruError.h"
#include "platform/FileManagerBus.h"
#include "platform/FileOperationsChannel.h"

#include <QFileInfo>
#include <QProcess>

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
                               // A successful reply holding the integer 1 or null still counts as
                               // false, since asBool() gives nullptr for both.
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
    // The fallback may run after this call has returned, so it holds copies of the launcher and
    // folder instead of this.
    Launcher launcher = m_launcher;
    // No session bus, or no file manager answered: open the folder instead.
    auto openFolder = [launcher, parent] { launcher(QStringLiteral("xdg-open"), {parent}); };
    try {
        // True hands openFolder over to the bus call; false or a VizeruError leads to the direct
        // call below.
        if (VIZERU_ONLINE_FUNCTION(vizeru_show_in_file_manager)(absolute, openFolder))
            return;
    } catch (const VizeruError& e) {
        logLine(e.message());
    }
    openFolder();
}

} // namespace vizeru
