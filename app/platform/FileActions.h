#pragma once

#include "platform/MethodChannel.h"

#include <QStringList>
#include <functional>

namespace vizeru {

// What the application does to a user's file outside its own data: Trash (through the host's
// file-operations channel), open in the default application, reveal in the file manager.
class FileActions
{
public:
    // Starts a program detached, without a shell. Tests replace it to record the calls.
    using Launcher = std::function<void(const QString& program, const QStringList& arguments)>;

    explicit FileActions(BinaryMessenger& messenger, Launcher launcher = {});

    // true only when the host answered true; every failure gives false.
    void requestTrash(const QString& path, std::function<void(bool)> done);
    void openFile(const QString& path);
    void revealInFolder(const QString& path);

    static void startDetached(const QString& program, const QStringList& arguments);

private:
    MethodChannel m_channel;
    Launcher m_launcher;
};

} // namespace vizeru
