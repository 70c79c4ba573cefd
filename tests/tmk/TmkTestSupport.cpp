/*
 * Gives the tests temporary folders, captured program runs, fixture paths and small file helpers.
 * TempDir creates its folder on construction and deletes the tree on destruction, so paths taken
 * from it are useful only while it lives. run drains both output pipes of the child until they end
 * and only then waits for the exit status.
 */
#include "TmkTestSupport.h"

#include "ChildProcess.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tmk::test {

TempDir::TempDir(const std::string& tag)
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X in place, so the string must be
    // writable.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + tag + "-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters inside a destructor.
    std::filesystem::remove_all(path_, ec);
}

RunResult run(const std::vector<std::string>& argv, const std::string& workingDirectory)
{
    ChildProcess child(argv, workingDirectory);
    RunResult r;
    // Both pipes are watched together: a child blocked on a full stderr would never finish stdout
    // if that were read to its end first.
    pollfd fds[2] = {{child.stdoutFd(), POLLIN, 0}, {child.stderrFd(), POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        // An interrupted poll is simply tried again.
        if (::poll(fds, 2, -1) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, std::size_t(n));
            } else {
                // End of file and read errors both end a stream. poll ignores negative
                // descriptors.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    const int status = child.wait();
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string samplesDir()
{
    return std::string(VIZERU_FIXTURES_DIR) + "/tmk-samples";
}
std::string sampleVideo(const std::string& name)
{
    return samplesDir() + "/videos/" + name + ".mp4";
}
std::string sampleHash(const std::string& name)
{
    return samplesDir() + "/hashes/" + name + ".tmk";
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void writeScript(const std::string& path, const std::string& body)
{
    writeText(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
}

std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    // A final line feed adds no empty entry, but inner empty lines are kept: "a\n\nb" gives "a",
    // "" and "b".
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

} // namespace tmk::test
