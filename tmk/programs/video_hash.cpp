// video-hash -f FFMPEG -i VIDEO -o OUT.tmk
//
// Writes the TMK+PDQF hash of VIDEO. Exit 0 only when the complete hash is in place; on any
// failure nothing is left at OUT.tmk (the hash is written to a temporary file beside it and
// renamed) and one line giving the reason goes to standard error.

#include "TmkFile.h"
#include "VideoHasher.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage = "usage: video-hash -f FFMPEG -i VIDEO -o OUT.tmk";

// What a signal handler must clean up: our temporary file and the ffmpeg child.
char g_tempPath[4096];
std::atomic<pid_t> g_child{-1};

extern "C" void onFatalSignal(int sig)
{
    if (g_tempPath[0] != '\0')
        ::unlink(g_tempPath);
    const pid_t child = g_child.load();
    if (child > 0)
        ::kill(child, SIGKILL);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

int fail(const std::string& reason)
{
    if (g_tempPath[0] != '\0')
        ::unlink(g_tempPath);
    std::string line = "video-hash: " + reason;
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv)
{
    std::string ffmpeg, video, output;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        std::string* target = opt == "-f" ? &ffmpeg : opt == "-i" ? &video : opt == "-o" ? &output : nullptr;
        if (!target || i + 1 >= argc)
            return fail("bad argument '" + opt + "'; " + kUsage);
        *target = argv[++i];
    }
    if (ffmpeg.empty() || video.empty() || output.empty())
        return fail(std::string("missing argument; ") + kUsage);
    if (output.back() == '/')
        return fail("output '" + output + "' is a folder name");

    ::signal(SIGPIPE, SIG_IGN);

    // Create the temporary file first: an unwritable output fails before any decoding.
    const std::string tempName = folderOf(output) + "/." + baseOf(output) + ".XXXXXX";
    if (tempName.size() >= sizeof g_tempPath)
        return fail("output path too long");
    char tempPath[sizeof g_tempPath];
    std::memcpy(tempPath, tempName.c_str(), tempName.size() + 1);
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&blocked, sig);
    ::sigprocmask(SIG_BLOCK, &blocked, &previous);
    const int fd = ::mkstemp(tempPath);
    if (fd >= 0)
        std::memcpy(g_tempPath, tempPath, sizeof tempPath);
    struct sigaction sa
    {
    };
    sa.sa_handler = onFatalSignal;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0)
        return fail("cannot create output in '" + folderOf(output) + "': " + std::strerror(errno));

    try {
        const tmk::TmkFeatures features = tmk::hashVideo(ffmpeg, video, [](pid_t pid) { g_child = pid; });
        tmk::writeTmk(fd, features);
    } catch (const std::exception& e) {
        ::close(fd);
        return fail(e.what());
    }
    // mkstemp makes the file private; give it the permissions a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    if (::close(fd) != 0)
        return fail(std::string("writing output failed: ") + std::strerror(errno));
    if (::rename(tempPath, output.c_str()) != 0)
        return fail("cannot write '" + output + "': " + std::strerror(errno));
    g_tempPath[0] = '\0';
    return 0;
}
