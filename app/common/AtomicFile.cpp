#include "common/AtomicFile.h"

#include <QFile>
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

} // namespace

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& content,
                                           Durability durability)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failure("Cannot open file", path, errno);
    // mkstemp creates 0600; keep the usual permissions of a new file instead.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);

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
