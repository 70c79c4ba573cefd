/*
 * Runs a child program to its end and returns its exit code and both output streams as text. The
 * runTool and runToolSync calls all end in runChild, which spawns the child in its own process
 * group and then polls both pipes and the child's exit in one loop until the pipes are closed and
 * the child is reaped. A time limit or cancel flag kills the group, after which draining goes on
 * for a bounded time. Bytes are limited while reading and decoded once at the end. Pipes and child
 * sit in owning locals, so a thrown error closes and reaps them.
 */
#include "tools/ToolRunner.h"

#include "common/Log.h"
#include "common/VizeruError.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vizeru {

namespace {

using Clock = std::chrono::steady_clock;

// After the kill, output still held open by a descendant that left the process group is
// waited for this long at most.
constexpr auto kDrainAfterKill = std::chrono::seconds(5);
// Without a pidfd (old kernels) the exit is polled at this interval.
constexpr int kExitPollMs = 20;
// A cancel flag is looked at this often.
constexpr int kCancelPollMs = 100;

// Sole owner of a descriptor, negative when there is none. Copying is off because two owners would
// close the same number twice.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    bool open() const { return m_fd >= 0; }
    // Without an argument this closes early; runChild marks a finished stream that way, since
    // open() is false from then on.
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// The code is a parameter because posix_spawn returns its error instead of setting errno.
QString startError(const QString& executable, int error)
{
    return QStringLiteral("Cannot start %1: %2")
        .arg(executable, QString::fromLocal8Bit(std::strerror(error)));
}

QString decodeText(const QByteArray& bytes, const QString& executable, const char* stream, OutputText mode)
{
    if (mode == OutputText::lenientUtf8)
        return QString::fromUtf8(bytes); // malformed sequences become U+FFFD
    // Stateless makes an incomplete sequence at the end an error instead of holding it over for a
    // next call; ConvertInitialBom keeps a leading byte order mark in the text.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw VizeruError(
            QStringLiteral("The %1 of %2 is not valid UTF-8").arg(QString::fromLatin1(stream), executable));
    return text;
}

// Owns a started child until it is reaped; a child left behind by an exception is killed.
struct Child
{
    // Must stay at -1 until a spawn succeeds: the destructor signals -pid, which names a whole
    // process group.
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;

    ~Child()
    {
        if (pid > 0 && !reaped) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            // Retried when a signal interrupts the wait, as giving up there would leave a zombie.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // Reaps without blocking; true once the child has ended.
    bool tryReap()
    {
        // A reaped pid may be given to a new process, so it is never waited for again.
        if (reaped)
            return true;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means that the exit status was already collected or discarded elsewhere. The
        // child is gone but its status is lost, which -1 records.
        if (r == pid || (r < 0 && errno == ECHILD)) {
            reaped = true;
            if (r < 0)
                status = -1;
        }
        return reaped;
    }

    // Meaningful only after the reap. An exit with 3 gives 3; a death by SIGSEGV (11) gives 128 +
    // 11 = 139.
    qint64 exitCode() const
    {
        if (status == -1)
            return -1;
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status); // as shells report it
        return -1;
    }
};

ToolRunResult runChild(const QString& executable, const QStringList& arguments, const ToolRunOptions& options)
{
    const std::optional<std::chrono::milliseconds>& timeLimit = options.timeLimit;
    const std::optional<QString>& workingDirectory = options.workingDirectory;
    const std::atomic_bool* cancel = options.cancel;
    const qsizetype limit = std::max<qsizetype>(0, options.outputLimit);
    // Taken before the lookup and the spawn, so their time counts against the limit too.
    const auto started = Clock::now();
    QByteArray program = QFile::encodeName(executable);
    // posix_spawn does no PATH search, so a bare name is resolved here; a name with a slash is
    // used as given.
    if (!executable.contains(QLatin1Char('/'))) {
        const std::optional<QString> found = findProgramOnPath(executable);
        if (!found)
            throw VizeruError(startError(executable, ENOENT));
        program = QFile::encodeName(*found);
    }
    std::vector<QByteArray> argBytes;
    argBytes.reserve(std::size_t(arguments.size()) + 1);
    // The child sees the name as the caller wrote it as argv[0], not the path found on PATH.
    argBytes.push_back(QFile::encodeName(executable));
    for (const QString& a : arguments)
        argBytes.push_back(QFile::encodeName(a));
    // The pointers are collected only once argBytes is complete, and argBytes must outlive the
    // spawn because argv points into its buffers.
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Close-on-exec everywhere, so that children started by other threads at the same time
    // never inherit these pipes (they would hold our end-of-file back).
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        throw VizeruError(startError(executable, errno));
    // Wrapped at once, so that a failure of the second pipe2 still closes the first pair.
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        throw VizeruError(startError(executable, errno));
    Fd errRead(errPipe[0]), errWrite(errPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing is ever written to the child: its standard input is at end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies at 1 and 2 do not carry close-on-exec, so they survive into the program while the
    // original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
    QByteArray dir;
    if (workingDirectory) {
        dir = QFile::encodeName(*workingDirectory);
        // Changes the folder in the child only. It happens before the program is executed, so a
        // relative executable path with a slash is resolved against this folder.
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that the kill at the limit also reaches what it started
    // (a shell script's children would otherwise keep the pipes open).
    posix_spawnattr_setpgroup(&attr, 0);
    // The child would otherwise inherit the signals blocked in the calling thread.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attr, &noSignals);
    // Ignored signals stay ignored across exec, so these three are put back to their default
    // action.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    Child child;
    const int spawned = ::posix_spawn(&child.pid, program.constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        // The pid is not meaningful after a failed spawn; -1 keeps the destructor from signalling
        // anything.
        child.pid = -1;
        throw VizeruError(startError(executable, spawned));
    }
    // The parent must give up its write ends, or its own copies would keep the reads from ever
    // reaching end of file.
    outWrite.reset();
    errWrite.reset();

    // Becomes readable when the child ends. If the call fails, exitFd stays closed and the loop
    // falls back to tryReap at short intervals.
    Fd exitFd(int(::syscall(SYS_pidfd_open, child.pid, 0)));
    bool killed = false;
    bool killedRunning = false; // the child itself was still running at the kill
    std::optional<Clock::time_point> deadline;
    if (timeLimit)
        deadline = started + *timeLimit;
    std::optional<Clock::time_point> drainUntil;
    QByteArray out, err;
    qint64 dropped = 0;
    std::array<char, 65536> buffer;

    auto killGroup = [&] {
        ::kill(-child.pid, SIGKILL);
        // Also reaches a child that has left its group, but only before the reap, while the pid is
        // certainly still its own.
        if (!child.reaped)
            ::kill(child.pid, SIGKILL);
    };

    // All three conditions are needed: a child may close its output and run on, or end while a
    // descendant still writes.
    while (outRead.open() || errRead.open() || !child.reaped) {
        const auto now = Clock::now();
        if (!killed && ((deadline && now >= *deadline) || (cancel && cancel->load()))) {
            killedRunning = !child.reaped;
            killGroup();
            killed = true;
            drainUntil = now + kDrainAfterKill;
        }
        // Stops waiting for a descendant that still holds the pipes; what was read so far is kept.
        if (drainUntil && now >= *drainUntil) {
            outRead.reset();
            errRead.reset();
        }

        pollfd fds[3];
        int count = 0;
        int outIndex = -1, errIndex = -1, exitIndex = -1;
        if (outRead.open()) {
            outIndex = count;
            fds[count++] = {outRead.get(), POLLIN, 0};
        }
        if (errRead.open()) {
            errIndex = count;
            fds[count++] = {errRead.get(), POLLIN, 0};
        }
        // Left out after the reap, because a pidfd of an ended process stays readable and would
        // make poll return at once each time.
        if (!child.reaped && exitFd.open()) {
            exitIndex = count;
            fds[count++] = {exitFd.get(), POLLIN, 0};
        }
        if (!child.reaped && !exitFd.open() && child.tryReap())
            continue;
        if (count == 0 && child.reaped)
            break;

        // -1 waits without end; each condition below can only shorten the wait.
        int waitMs = -1;
        auto limitWait = [&](Clock::time_point until) {
            // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning with a wait of 0. The
            // cap of 1 << 30 ms (about 12 days) keeps the value in an int; a longer wait just
            // takes another turn.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
            const int ms = int(std::max<qint64>(0, std::min<qint64>(left, 1 << 30)));
            waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
        };
        if (!killed && deadline)
            limitWait(*deadline);
        if (drainUntil)
            limitWait(*drainUntil);
        if (!killed && cancel)
            waitMs = waitMs < 0 ? kCancelPollMs : std::min(waitMs, kCancelPollMs);
        if (!child.reaped && !exitFd.open())
            waitMs = waitMs < 0 ? kExitPollMs : std::min(waitMs, kExitPollMs);
        if (waitMs < 0 && count == 0)
            waitMs = kExitPollMs;

        const int ready = ::poll(fds, nfds_t(count), waitMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throw VizeruError(QStringLiteral("Waiting for %1 failed: %2")
                                  .arg(executable, QString::fromLocal8Bit(std::strerror(errno))));
        }
        // Reads once per turn, at most 64 KiB, so both streams get their share and the deadline is
        // checked in between. POLLHUP leads to a read too, since only its result of 0 closes the
        // stream.
        auto drain = [&](int index, Fd& fd, QByteArray& into) {
            if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR)))
                return;
            const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
            if (n > 0) {
                // Past the limit the pipe is still drained, so the child never blocks on it.
                const qsizetype keep =
                    std::min<qsizetype>(qsizetype(n), std::max<qsizetype>(0, limit - into.size()));
                // With a limit of 100 bytes and 90 held, a read of 30 keeps 10 and counts 20 as
                // dropped.
                into.append(buffer.data(), keep);
                dropped += qint64(n) - keep;
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                fd.reset();
        };
        drain(outIndex, outRead, out);
        drain(errIndex, errRead, err);
        if (exitIndex >= 0 && (fds[exitIndex].revents & POLLIN))
            child.tryReap();
    }

    ToolRunResult result;
    // If the child had ended by itself and only a descendant held the pipes, the kill does not
    // hide its real exit code.
    result.exitCode = killedRunning ? -1 : child.exitCode();
    result.droppedBytes = dropped;
    if (dropped > 0)
        logLine(QStringLiteral("Output of %1 beyond %2 bytes a stream dropped: %3 bytes")
                    .arg(executable)
                    .arg(limit)
                    .arg(dropped));
    // A stream cut at the limit may end inside a character; that is not the child's fault.
    const auto trimCut = [&](QByteArray& bytes) {
        if (bytes.size() < limit || limit == 0)
            return;
        qsizetype i = bytes.size();
        int back = 0;
        // Steps back over at most three continuation bytes to the byte that should lead the last
        // character.
        while (i > 0 && back < 3 && (uchar(bytes.at(i - 1)) & 0xC0) == 0x80) {
            --i;
            ++back;
        }
        if (i == 0)
            return;
        const uchar lead = uchar(bytes.at(i - 1));
        // Continuation bytes the lead calls for. If E2 82 is left of E2 82 AC, back is 1 and
        // needed is 2, so both bytes go; a complete character stays.
        const int needed = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (back < needed)
            bytes.truncate(i - 1);
    };
    trimCut(out);
    trimCut(err);
    result.stdOut = decodeText(out, executable, "standard output", options.text);
    result.stdErr = decodeText(err, executable, "standard error", options.text);
    return result;
}

} // namespace

ToolRunResult runTool(const QString& executable, const QStringList& arguments, const ToolRunOptions& options)
{
    return runChild(executable, arguments, options);
}

ToolRunResult runTool(const QString& executable, const QStringList& arguments,
                      std::chrono::milliseconds timeLimit, const std::optional<QString>& workingDirectory,
                      const std::atomic_bool* cancel)
{
    // Text mode and output limit keep their defaults, so malformed UTF-8 fails this form of the
    // call.
    ToolRunOptions options;
    options.timeLimit = timeLimit;
    options.workingDirectory = workingDirectory;
    options.cancel = cancel;
    return runChild(executable, arguments, options);
}

ToolRunResult runToolSync(const QString& executable, const QStringList& arguments)
{
    return runChild(executable, arguments, ToolRunOptions{});
}

std::optional<QString> findProgramOnPath(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    // Without PATH at all, the C library's default search applies, as for a shell.
    const QByteArray path = qEnvironmentVariableIsSet("PATH") ? qgetenv("PATH") : QByteArray("/bin:/usr/bin");
    for (const QByteArray& folder : path.split(':')) {
        if (!folder.startsWith('/'))
            continue;
        const QByteArray candidate = folder + '/' + QFile::encodeName(name);
        struct stat st
        {
        };
        // stat follows links, so a link to a program counts, while a folder, which may carry the
        // execute bit as well, does not.
        if (::stat(candidate.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.constData(), X_OK) == 0)
            return QFile::decodeName(candidate);
    }
    return std::nullopt;
}

} // namespace vizeru
