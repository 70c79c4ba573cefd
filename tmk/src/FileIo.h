#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tmk {

// An open file descriptor, closed when it goes.
struct Fd
{
    int fd = -1;
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
};

// Opens a regular file for reading (relative to folder, or AT_FDCWD) and returns its size. Without
// O_NONBLOCK, opening a FIFO with no writer waits forever; anything but a regular file is refused
// before a byte is read. The flag stays on: reads of a regular file ignore it (readFully copes
// with a file system that does not), and clearing it would cost two more system calls per file.
// Throws TmkError.
std::size_t openForRead(Fd& f, int folder, const char* path);

// Reads exactly n bytes at offset; throws TmkError with truncated as its text when the file ends
// first, or on a read error.
void readFully(int fd, uint8_t* out, std::size_t n, std::size_t offset = 0,
               const char* truncated = "truncated file");

// Writes all of bytes; throws TmkError on a failed write.
void writeFully(int fd, const std::vector<uint8_t>& bytes);

} // namespace tmk
