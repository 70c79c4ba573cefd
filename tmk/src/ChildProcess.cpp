/*
 * Runs a program through posix_spawnp and gives the parent the read ends of two pipes for its
 * output and error streams. The constructor either leaves a started child with both descriptors
 * set, or closes what it opened and throws. From then on pid_ above zero means a child not yet
 * reaped. wait() sets it back to -1, after which kill() does nothing, a further wait() returns 0
 * at once and the destructor has only descriptors to close.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace tmk {

namespace {

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // With -1 stored, a second close does nothing, so the destructor can follow closeStdout()
    // without closing a number since reused for another file.
    fd = -1;
}

struct FileActions
{
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& workingDirectory)
{
    if (argv.empty())
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "empty command");
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec, so that only the dup2'ed copies reach the child.
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        // Saved first, because the close calls below may overwrite errno.
        const int e = errno;
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        throw std::system_error(e, std::generic_category(), "pipe");
    }

    FileActions fa;
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa.actions, errPipe[1], 2);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&fa.actions, workingDirectory.c_str());

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The error comes back as the return value, not in errno. Both write ends are then closed in
    // either case: while the parent held one, its reads would never see end of file.
    const int rc = ::posix_spawnp(&pid_, args[0], &fa.actions, nullptr, args.data(), environ);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (rc != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        pid_ = -1;
        throw std::system_error(rc, std::generic_category(), argv[0]);
    }
    out_ = outPipe[0];
    err_ = errPipe[0];
}

ChildProcess::~ChildProcess()
{
    closeFd(out_);
    closeFd(err_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

void ChildProcess::closeStdout()
{
    closeFd(out_);
}
void ChildProcess::closeStderr()
{
    closeFd(err_);
}

void ChildProcess::kill(int signal)
{
    if (pid_ > 0)
        ::kill(pid_, signal);
}

int ChildProcess::wait()
{
    int status = 0;
    // A signal that interrupts the wait only repeats it. Any other error gives -1, which
    // describeWaitStatus() tests before it applies the status macros.
    while (pid_ > 0 && ::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    pid_ = -1;
    return status;
}

std::string describeWaitStatus(int status)
{
    if (status == -1)
        return "lost track of the process";
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace tmk
