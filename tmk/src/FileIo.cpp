/*
 * Opens, reads and writes files by descriptor, turning failures into TmkError. openForRead() fills
 * an Fd, whose destructor closes the file even when a later step throws, and returns the size from
 * which a caller can set its buffer for readFully(). Both transfer loops continue until the whole
 * count is moved, since one system call may move less.
 */
#include "FileIo.h"

#include "TmkTypes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tmk {

namespace {

std::string errnoText()
{
    return std::strerror(errno);
}

} // namespace

Fd::~Fd()
{
    if (fd >= 0)
        ::close(fd);
}

std::size_t openForRead(Fd& f, int folder, const char* path)
{
    f.fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (f.fd < 0)
        throw TmkError("cannot open: " + errnoText());
    struct stat st;
    // Asks the open descriptor, not the path, so type and size belong to the very file that will
    // be read.
    if (::fstat(f.fd, &st) != 0)
        throw TmkError("cannot stat: " + errnoText());
    if (!S_ISREG(st.st_mode))
        throw TmkError("not a regular file");
    return std::size_t(st.st_size);
}

void readFully(int fd, uint8_t* out, std::size_t n, std::size_t offset, const char* truncated)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out + done, n - done, off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A file system that honours O_NONBLOCK on regular files: wait like a plain read.
                const int flags = ::fcntl(fd, F_GETFL);
                // Retries only if the flag was on and is now cleared, so a repeated EAGAIN ends in
                // the throw below instead of looping forever.
                if (flags >= 0 && (flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
                    continue;
            }
            throw TmkError("read failed: " + errnoText());
        }
        if (got == 0)
            throw TmkError(truncated);
        done += std::size_t(got);
    }
}

void writeFully(int fd, const std::vector<uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw TmkError("write failed: " + errnoText());
        }
        done += std::size_t(n);
    }
}

} // namespace tmk
