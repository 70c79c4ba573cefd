#include "common/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vizeru {

namespace {

QString failure(const char* what, const QString& path, int error)
{
    return QStringLiteral("%1, path = '%2' (OS Error: %3, errno = %4)")
        .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(error)))
        .arg(error);
}

// The process umask, read without changing it: setting it (even briefly) would give files
// created meanwhile by other threads the wrong permissions.
mode_t currentUmask()
{
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        return mode_t(value);
                }
            }
        }
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    return mask;
}

// The file a path finally names: a symbolic link (or a chain of them) is followed, so the
// write replaces the link's target and the link stays. A dangling link names its target.
QString resolveLinks(const QString& path)
{
    QString current = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
        if (current.isEmpty())
            return path;
    }
    return current;
}

} // namespace

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& content,
                                           Durability durability)
{
    const QString resolved = resolveLinks(path);
    const QByteArray target = QFile::encodeName(resolved);

    struct stat existing
    {
    };
    const bool exists = ::stat(target.constData(), &existing) == 0;
    // Renaming over a device, FIFO or folder would replace something that is not ours.
    if (exists && !S_ISREG(existing.st_mode))
        return failure("Cannot write file", path, EINVAL) + QStringLiteral(": not a regular file");

    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failure("Cannot open file", path, errno);
    if (exists) {
        // The replacement keeps the permissions (and, where allowed, the owner) of the file.
        ::fchmod(fd, existing.st_mode & 07777);
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            // Only root may give a file away; a normal user's file is already theirs.
        }
    } else {
        // mkstemp creates 0600; a new file gets the usual permissions instead.
        ::fchmod(fd, 0666 & ~currentUmask());
    }

    int error = 0;
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    if (!error && durability == Durability::synced && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.constData());
        return failure("Cannot write file", path, error);
    }
    return std::nullopt;
}

} // namespace vizeru
