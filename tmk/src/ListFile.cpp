/*
 * Reads a list of paths, one per line, into memory and returns the distinct ones in order of first
 * appearance. Reading enforces a regular file and a total size limit; parsing then checks each
 * line and throws with its number, so one bad line rejects the whole list.
 */
#include "ListFile.h"

#include "TmkTypes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace tmk {

std::vector<std::string> parseListFile(std::string_view content)
{
    std::vector<std::string> paths;
    std::unordered_set<std::string_view> seen;
    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    while (pos < content.size()) {
        ++lineNumber;
        const std::size_t end = content.find('\n', pos);
        const std::size_t stop = end == std::string_view::npos ? content.size() : end;
        std::string_view line = content.substr(pos, stop - pos);
        // Only a carriage return before a newline is dropped; one that ends an unterminated last
        // line stays in the path.
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos = end == std::string_view::npos ? content.size() : end + 1;

        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (line.empty())
            throw TmkError(where + "empty path");
        if (line.size() > kMaxListLine)
            throw TmkError(where + "path longer than " + std::to_string(kMaxListLine) + " bytes");
        if (line.find('\0') != std::string_view::npos)
            throw TmkError(where + "NUL byte in path");
        // The views point into content, which outlives the set.
        if (seen.insert(line).second)
            paths.emplace_back(line);
    }
    return paths;
}

std::vector<std::string> readListFile(const std::string& path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO with no writer, before fstat can reject it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw TmkError("cannot open: " + std::string(std::strerror(errno)));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw TmkError("not a regular file");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::string content;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            throw TmkError("read failed: " + std::string(std::strerror(err)));
        }
        if (n == 0)
            break;
        // Checked before appending, so the content never grows past the limit.
        if (content.size() + std::size_t(n) > kMaxListFileBytes) {
            ::close(fd);
            throw TmkError("list file larger than " + std::to_string(kMaxListFileBytes) + " bytes");
        }
        content.append(buf, std::size_t(n));
    }
    ::close(fd);
    return parseListFile(content);
}

} // namespace tmk
