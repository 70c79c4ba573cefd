#include "StepKill.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace vizeru::test::stepkill

using namespace vizeru::test::stepkill;

extern "C" {

namespace {
int trackedTemporary(const char* name, char* pattern, int flags)
{
    const auto realCall = real<int (*)(char*, int)>(name);
    if (!g_armed.load())
        return realCall(pattern, flags);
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
    const bool kill = stepBefore("unlink");
    const int rc = realCall(path);
    const int saved = errno;
    stepAfter("unlink", kill);
    errno = saved;
    return rc;
}

} // extern "C"
