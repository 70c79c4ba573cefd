#include "StepKill.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vizeru::test::stepkill {
namespace {

template <class Fn> Fn real(const char* name)
{
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

using WriteFn = ssize_t (*)(int, const void*, size_t);
using IntFdFn = int (*)(int);

std::atomic<bool> g_armed{false};
std::atomic<int> g_steps{0};
int g_killAt = 0;
When g_when = When::before;
int g_log = -1;
std::string g_logPath;
std::atomic<bool> g_fanOut{false}; // armed for many kill points, none started yet
bool g_child = false;
std::mutex g_fdMutex;
std::set<int> g_tracked; // descriptors mkostemp handed out while armed

void logLine(const char* text)
{
    static const WriteFn realWrite = real<WriteFn>("write");
    if (g_log < 0)
        return;
    const size_t length = std::strlen(text);
    if (realWrite(g_log, text, length) != ssize_t(length)) {
        // Nothing to do: the parent then sees a shorter log and fails its check.
    }
}

// The process's threads, from /proc.
int threadCount()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir(dir);
    }
    return count;
}

bool readLine(int fd, std::string& line)
{
    line.clear();
    char c;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return !line.empty();
        if (c == '\n')
            return true;
        line += c;
    }
}

void say(const char* text)
{
    static const WriteFn realWrite = real<WriteFn>("write");
    const size_t length = std::strlen(text);
    if (realWrite(1, text, length) != ssize_t(length))
        ::_exit(5);
}

std::string readWhole(const char* path)
{
    std::string content;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, size_t(n));
    ::close(fd);
    return content;
}

void writeWhole(const char* path, const std::string& content)
{
    static const WriteFn realWrite = real<WriteFn>("write");
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || realWrite(fd, content.data(), content.size()) != ssize_t(content.size()))
        ::_exit(6);
    ::close(fd);
}

// At the first counted call of a fan-out run: the parent stays here for good, starting one
// child per kill point; each child returns from here into the call.
void fanOutHere(const char* renameFrom)
{
    if (!g_fanOut.exchange(false))
        return;
    g_armed = false; // the parent's own file calls below are not steps
    // A child has only the thread that forked it: the others (side requests of the writer)
    // must have ended, or the child would wait for them for ever.
    for (int i = 0; i < 1000 && threadCount() > 1; ++i)
        ::usleep(10000);
    if (threadCount() > 1) {
        say("threads left\n");
        ::_exit(4);
    }
    // A write that moves several finished files into place (a hash and its side file) starts
    // with the first rename: every file beside its source is kept, as a child that got past a
    // later rename moved that file away too.
    std::vector<std::pair<std::string, std::string>> kept;
    if (renameFrom) {
        const std::string path(renameFrom);
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string file = folder + '/' + entry->d_name;
                struct stat st;
                if (entry->d_name[0] != '.' && ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                    kept.emplace_back(file, readWhole(file.c_str()));
            }
            ::closedir(dir);
        }
    }
    say("ready\n");
    std::string line;
    while (readLine(0, line) && line != "end") {
        const size_t space = line.find(' ');
        const int step = std::atoi(line.c_str());
        const When when = space != std::string::npos && line.compare(space + 1, 5, "after") == 0
                              ? When::after
                              : When::before;
        for (const auto& [file, content] : kept)
            writeWhole(file.c_str(), content);
        const pid_t pid = ::fork();
        if (pid < 0) {
            say("fork failed\n");
            ::_exit(4);
        }
        if (pid == 0) {
            // The child speaks through its log only.
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::close(null);
            g_child = true;
            arm(step, when, g_logPath.c_str());
            return;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        char report[64];
        if (WIFSIGNALED(status))
            std::snprintf(report, sizeof report, "killed %d\n", WTERMSIG(status));
        else
            std::snprintf(report, sizeof report, "exit %d\n", WEXITSTATUS(status));
        say(report);
    }
    ::_exit(0);
}

bool tracked(int fd)
{
    if (!g_armed.load())
        return false;
    std::lock_guard lock(g_fdMutex);
    return g_tracked.count(fd) != 0;
}

// Before a counted call: dies here when this is the chosen step in "before" mode. Returns
// whether the call must be followed by a kill.
bool stepBefore(const char* name)
{
    const int step = ++g_steps;
    if (step != g_killAt)
        return false;
    if (g_when == When::before) {
        char line[96];
        std::snprintf(line, sizeof line, "kill before %s\n", name);
        logLine(line);
        ::raise(SIGKILL);
    }
    return true;
}

void stepAfter(const char* name, bool kill)
{
    char line[96];
    std::snprintf(line, sizeof line, kill ? "kill after %s\n" : "done %s\n", name);
    logLine(line);
    if (kill)
        ::raise(SIGKILL);
}

} // namespace

void arm(int step, When when, const char* logPath)
{
    g_log = ::open(logPath, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    g_killAt = step;
    g_when = when;
    g_steps = 0;
    g_armed = true;
}

void disarm()
{
    g_armed = false;
}

void armFanOut(const char* logPath)
{
    g_logPath = logPath;
    g_steps = 0;
    g_killAt = 0;
    g_fanOut = true;
    g_armed = true;
}

void endChild(int code)
{
    std::fflush(stderr);
    ::_exit(code);
}

bool isFanOutChild()
{
    return g_child;
}

} // namespace vizeru::test::stepkill

using namespace vizeru::test::stepkill;

extern "C" {

namespace {
int trackedTemporary(const char* name, char* pattern, int flags)
{
    const auto realCall = real<int (*)(char*, int)>(name);
    if (!g_armed.load())
        return realCall(pattern, flags);
    fanOutHere(nullptr);
    const bool kill = stepBefore("mkostemp");
    const int fd = realCall(pattern, flags);
    if (fd >= 0) {
        std::lock_guard lock(g_fdMutex);
        g_tracked.insert(fd);
    }
    stepAfter("mkostemp", kill);
    return fd;
}
} // namespace

// Both names: a build with 64-bit file offsets on a 32-bit system calls the second.
int mkostemp(char* pattern, int flags)
{
    return trackedTemporary("mkostemp", pattern, flags);
}

int mkostemp64(char* pattern, int flags)
{
    return trackedTemporary("mkostemp64", pattern, flags);
}

ssize_t write(int fd, const void* data, size_t size)
{
    static const WriteFn realCall = real<WriteFn>("write");
    if (!tracked(fd))
        return realCall(fd, data, size);
    const bool kill = stepBefore("write");
    const ssize_t n = realCall(fd, data, size < 4096 ? size : 4096);
    const int saved = errno;
    stepAfter("write", kill);
    errno = saved;
    return n;
}

#define VIZERU_FD_STEP(NAME, SIGNATURE, ARGS, FD)                                                            \
    int NAME SIGNATURE                                                                                       \
    {                                                                                                        \
        static const auto realCall = real<int(*) SIGNATURE>(#NAME);                                          \
        if (!tracked(FD))                                                                                    \
            return realCall ARGS;                                                                            \
        const bool kill = stepBefore(#NAME);                                                                 \
        const int rc = realCall ARGS;                                                                        \
        const int saved = errno;                                                                             \
        stepAfter(#NAME, kill);                                                                              \
        errno = saved;                                                                                       \
        return rc;                                                                                           \
    }

VIZERU_FD_STEP(fsync, (int fd), (fd), fd)
VIZERU_FD_STEP(fchmod, (int fd, mode_t mode), (fd, mode), fd)
VIZERU_FD_STEP(fchown, (int fd, uid_t uid, gid_t gid), (fd, uid, gid), fd)

int close(int fd)
{
    static const auto realCall = real<IntFdFn>("close");
    if (!tracked(fd))
        return realCall(fd);
    const bool kill = stepBefore("close");
    {
        std::lock_guard lock(g_fdMutex);
        g_tracked.erase(fd);
    }
    const int rc = realCall(fd);
    const int saved = errno;
    stepAfter("close", kill);
    errno = saved;
    return rc;
}

int rename(const char* from, const char* to)
{
    static const auto realCall = real<int (*)(const char*, const char*)>("rename");
    if (!g_armed.load())
        return realCall(from, to);
    fanOutHere(from);
    const bool kill = stepBefore("rename");
    const int rc = realCall(from, to);
    const int saved = errno;
    stepAfter(rc == 0 ? "rename" : "rename-failed", kill);
    errno = saved;
    return rc;
}

int unlink(const char* path)
{
    static const auto realCall = real<int (*)(const char*)>("unlink");
    if (!g_armed.load())
        return realCall(path);
    fanOutHere(nullptr);
    const bool kill = stepBefore("unlink");
    const int rc = realCall(path);
    const int saved = errno;
    stepAfter("unlink", kill);
    errno = saved;
    return rc;
}

} // extern "C"
