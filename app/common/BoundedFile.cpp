#include "common/BoundedFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vizeru {

namespace {

BoundedRead refusal(BoundedRead::Status status, const char* what, const QByteArray& path, int error = 0)
{
    BoundedRead r;
    r.status = status;
    r.error = QStringLiteral("%1, path = '%2'").arg(QLatin1String(what), QFile::decodeName(path));
    if (error)
        r.error += QStringLiteral(" (OS Error: %1, errno = %2)")
                       .arg(QString::fromLocal8Bit(std::strerror(error)))
                       .arg(error);
    return r;
}

} // namespace

BoundedRead readBoundedFile(const QByteArray& nativePath, qint64 maxBytes)
{
    maxBytes = std::clamp<qint64>(maxBytes, 0, qint64(1) << 40);
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return refusal(error == ENOENT || error == ENOTDIR ? BoundedRead::Status::missing
                                                           : BoundedRead::Status::failed,
                       "Cannot open file", nativePath, error);
    }
    struct FdCloser
    {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return refusal(BoundedRead::Status::failed, "Cannot examine file", nativePath, errno);
    if (!S_ISREG(st.st_mode))
        return refusal(BoundedRead::Status::notRegular, "Not a regular file", nativePath);
    if (st.st_size > maxBytes)
        return refusal(BoundedRead::Status::tooLarge, "File too large", nativePath);
    // A regular file never blocks, but reads should not see EAGAIN from a file system that
    // honours the flag (some network ones do).
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    // The size from fstat is only a hint: the file may grow while it is read, so the limit
    // is enforced on what actually arrives (one byte past it proves it is too large).
    BoundedRead r;
    QByteArray& out = r.content;
    out.resize(qsizetype(st.st_size) + 1);
    qint64 done = 0;
    for (;;) {
        if (done == out.size()) {
            if (done > maxBytes)
                return refusal(BoundedRead::Status::tooLarge, "File too large", nativePath);
            out.resize(qsizetype(std::min<qint64>(maxBytes + 1, std::max<qint64>(done * 2, 4096))));
        }
        const ssize_t n = ::read(fd, out.data() + done, size_t(out.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refusal(BoundedRead::Status::failed, "Cannot read file", nativePath, errno);
        if (n == 0)
            break;
        done += n;
    }
    if (done > maxBytes)
        return refusal(BoundedRead::Status::tooLarge, "File too large", nativePath);
    out.resize(qsizetype(done));
    r.status = BoundedRead::Status::ok;
    return r;
}

BoundedRead readBoundedFile(const QString& path, qint64 maxBytes)
{
    return readBoundedFile(QFile::encodeName(path), maxBytes);
}

} // namespace vizeru
