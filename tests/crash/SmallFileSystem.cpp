/*
 * Gets a size-limited tmpfs from a child process and reports through the path whether that worked.
 * The constructor sets either the path or the error, and fill() refuses to run without a path. The
 * mount lasts only as long as the child, so the destructor ends it.
 */
#include "SmallFileSystem.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vizeru::test {

SmallFileSystem::SmallFileSystem(qint64 bytes)
{
    QStringList args;
    // Mounting needs privileges that root already has; another user gets them by becoming root
    // inside a new user namespace.
    if (::geteuid() != 0)
        args << QStringLiteral("--map-root-user");
    // unshare and sh exec in turn, so the holder's id is the one QProcess knows; it lives until
    // its standard input is closed.
    args << QStringLiteral("--mount") << QStringLiteral("--propagation") << QStringLiteral("private")
         << QStringLiteral("sh") << QStringLiteral("-c")
         << QStringLiteral("mount -t tmpfs -o size=%1 tmpfs \"$0\" && echo mounted && exec cat >/dev/null")
                .arg(bytes)
         << m_mountPoint.path();
    m_holder.start(QStringLiteral("unshare"), args);
    if (!m_holder.waitForStarted(30000)) {
        m_error = QStringLiteral("unshare could not be started: ") + m_holder.errorString();
        return;
    }
    QByteArray out;
    // Ends at the first full line, when the helper exits, or after 30 seconds of silence. A failed
    // mount skips the echo, so the output lacks "mounted".
    while (!out.contains('\n') && m_holder.state() == QProcess::Running && m_holder.waitForReadyRead(30000))
        out += m_holder.readAllStandardOutput();
    if (out.trimmed() != "mounted") {
        m_holder.waitForFinished(5000);
        m_error = QStringLiteral("no tmpfs could be mounted: ") +
                  QString::fromLocal8Bit(m_holder.readAllStandardError()).trimmed();
        return;
    }
    // The mount is invisible at its plain path in this process. With helper 4321 and folder /tmp/x
    // the path is /proc/4321/root/tmp/x.
    m_path = QStringLiteral("/proc/%1/root%2").arg(m_holder.processId()).arg(m_mountPoint.path());
}

SmallFileSystem::~SmallFileSystem()
{
    if (m_holder.state() == QProcess::NotRunning)
        return;
    // End of input makes cat exit.
    m_holder.closeWriteChannel();
    if (!m_holder.waitForFinished(10000)) {
        m_holder.kill();
        m_holder.waitForFinished(10000);
    }
}

bool SmallFileSystem::fill()
{
    if (m_path.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(m_path + QStringLiteral("/filler"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray chunk(4096, 'f');
    bool full = false;
    // A byte at a time at the end, so not even a small file fits afterwards.
    for (qsizetype size = chunk.size(); size > 0 && !full;) {
        // Each ENOSPC halves the size, 4096, 2048 and so on down to 1; only a refused single byte
        // counts as full.
        const ssize_t n = ::write(fd, chunk.constData(), size_t(size));
        if (n < 0 && errno == ENOSPC) {
            if (size == 1)
                full = true;
            size /= 2;
        } else if (n < 0) {
            break;
        }
    }
    ::close(fd);
    return full;
}

void SmallFileSystem::free()
{
    QFile::remove(m_path + QStringLiteral("/filler"));
}

} // namespace vizeru::test
