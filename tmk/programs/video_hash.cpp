// video-hash -f FFMPEG -i VIDEO -o OUT.tmk [-s OUT.seq]
//
// Writes the TMK+PDQF hash of VIDEO and, with -s, its per-second frame hashes. Exit 0 only when
// every requested file is complete and in place; on any failure nothing is left at OUT.tmk (each
// file is written to a temporary file beside its target and renamed, the sequence first) and one
// line giving the reason goes to standard error.

#include "FrameSequence.h"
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

constexpr const char* kUsage = "usage: video-hash -f FFMPEG -i VIDEO -o OUT.tmk [-s OUT.seq]";

// What a signal handler must clean up: our temporary files and the ffmpeg child.
char g_tempPath[4096];
char g_tempSequencePath[4096];
std::atomic<pid_t> g_child{-1};

extern "C" void onFatalSignal(int sig)
{
    if (g_tempPath[0] != '\0')
        ::unlink(g_tempPath);
    if (g_tempSequencePath[0] != '\0')
        ::unlink(g_tempSequencePath);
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
    if (g_tempSequencePath[0] != '\0')
        ::unlink(g_tempSequencePath);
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

// Makes the hidden temporary file beside target, recorded in slot for the signal handler (signals
// held meanwhile, so the handler never sees half a name). An error text, or empty.
std::string createTemporary(const std::string& target, char (&slot)[4096], int& fd)
{
    const std::string tempName = folderOf(target) + "/." + baseOf(target) + ".XXXXXX";
    if (tempName.size() >= sizeof slot)
        return "output path too long";
    char tempPath[sizeof slot];
    std::memcpy(tempPath, tempName.c_str(), tempName.size() + 1);
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&blocked, sig);
    ::sigprocmask(SIG_BLOCK, &blocked, &previous);
    fd = ::mkstemp(tempPath);
    if (fd >= 0)
        std::memcpy(slot, tempPath, sizeof tempPath);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0)
        return "cannot create output in '" + folderOf(target) + "': " + std::strerror(errno);
    return {};
}

// Closes the temporary file and renames it to target. An error text, or empty.
std::string finish(int fd, char (&slot)[4096], const std::string& target)
{
    // mkstemp makes the file private; give it the permissions a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    if (::close(fd) != 0)
        return std::string("writing output failed: ") + std::strerror(errno);
    if (::rename(slot, target.c_str()) != 0)
        return "cannot write '" + target + "': " + std::strerror(errno);
    slot[0] = '\0';
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    std::string ffmpeg, video, output, sequenceOutput;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        std::string* target = opt == "-f"   ? &ffmpeg
                              : opt == "-i" ? &video
                              : opt == "-o" ? &output
                              : opt == "-s" ? &sequenceOutput
                                            : nullptr;
        if (!target || i + 1 >= argc)
            return fail("bad argument '" + opt + "'; " + kUsage);
        *target = argv[++i];
    }
    if (ffmpeg.empty() || video.empty() || output.empty())
        return fail(std::string("missing argument; ") + kUsage);
    for (const std::string* out : {&output, &sequenceOutput})
        if (!out->empty() && out->back() == '/')
            return fail("output '" + *out + "' is a folder name");
    if (!sequenceOutput.empty() && sequenceOutput == output)
        return fail("the sequence output must differ from the hash output");

    ::signal(SIGPIPE, SIG_IGN);

    // Create the temporary files first: an unwritable output fails before any decoding.
    struct sigaction sa
    {
    };
    sa.sa_handler = onFatalSignal;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    int fd = -1;
    if (const std::string error = createTemporary(output, g_tempPath, fd); !error.empty())
        return fail(error);
    int sequenceFd = -1;
    if (!sequenceOutput.empty())
        if (const std::string error = createTemporary(sequenceOutput, g_tempSequencePath, sequenceFd);
            !error.empty()) {
            ::close(fd);
            return fail(error);
        }

    try {
        tmk::FrameSequence sequence;
        const tmk::TmkFeatures features = tmk::hashVideo(
            ffmpeg, video, [](pid_t pid) { g_child = pid; }, sequenceFd >= 0 ? &sequence : nullptr);
        tmk::writeTmk(fd, features);
        if (sequenceFd >= 0)
            tmk::writeSequence(sequenceFd, sequence);
    } catch (const std::exception& e) {
        ::close(fd);
        if (sequenceFd >= 0)
            ::close(sequenceFd);
        return fail(e.what());
    }
    // The sequence goes into place first: a hash file in place means its sequence is too.
    if (sequenceFd >= 0) {
        if (const std::string error = finish(sequenceFd, g_tempSequencePath, sequenceOutput);
            !error.empty()) {
            ::close(fd);
            return fail(error);
        }
    }
    if (const std::string error = finish(fd, g_tempPath, output); !error.empty()) {
        if (!sequenceOutput.empty())
            ::unlink(sequenceOutput.c_str()); // without its hash it is no use to anyone
        return fail(error);
    }
    return 0;
}
