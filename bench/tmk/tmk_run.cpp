// tmk-run: runs a command (standard output to /dev/null) and prints its wall time, its CPU time
// (user + system, all its threads) and the bytes it read, taken from /proc/<pid>/io while the
// finished child is still a zombie.
//   tmk-run CMD ARGS...  ->  "wall_s=1.234 cpu_s=0.456 rchar=... read_bytes=... exit=0"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tmk-run CMD ARGS...\n");
        return 1;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (const int rc = posix_spawnp(&pid, argv[1], &fa, nullptr, argv + 1, environ)) {
        std::fprintf(stderr, "tmk-run: cannot start %s (%d)\n", argv[1], rc);
        return 1;
    }
    siginfo_t info{};
    ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    unsigned long long rchar = 0, readBytes = 0;
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; io >> key;) {
        unsigned long long v = 0;
        io >> v;
        if (key == "rchar:")
            rchar = v;
        else if (key == "read_bytes:")
            readBytes = v;
    }
    int status = 0;
    struct rusage usage
    {
    };
    ::wait4(pid, &status, 0, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    std::printf("wall_s=%.3f cpu_s=%.3f rchar=%llu read_bytes=%llu exit=%d\n", wall,
                seconds(usage.ru_utime) + seconds(usage.ru_stime), rchar, readBytes,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
