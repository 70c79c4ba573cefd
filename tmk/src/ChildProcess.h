#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tmk {

// A child started from an argument vector (never a shell), standard input from /dev/null,
// standard output and standard error each on a pipe that the parent reads.
class ChildProcess
{
public:
    // Throws std::system_error when the program cannot be started. An empty workingDirectory
    // keeps ours.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& workingDirectory = {});
    ~ChildProcess(); // kills and reaps a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    int stdoutFd() const { return out_; }
    int stderrFd() const { return err_; }
    void closeStdout();
    void closeStderr();

    // Waits for the child and returns its wait status (see waitpid).
    int wait();
    void kill(int signal);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

// "exit status 1", "killed by signal 9": for messages.
std::string describeWaitStatus(int status);

} // namespace tmk
