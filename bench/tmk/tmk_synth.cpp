// tmk-synth: writes a synthetic query workload (see SyntheticTmk.h) for the benchmarks.
//   tmk-synth DIR HAYSTACK NEEDLES PLANTED [SEED [TOPICS [SHARED]]]
//   tmk-synth --evict FILE...   drops the page cache of the given files (cold-cache runs)

#include "SyntheticTmk.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--evict") {
        int failures = 0;
        for (int i = 2; i < argc; ++i) {
            const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0)
                ++failures;
            if (fd >= 0)
                ::close(fd);
        }
        return failures ? 1 : 0;
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: tmk-synth DIR HAYSTACK NEEDLES PLANTED [SEED [TOPICS [SHARED]]]\n"
                             "       tmk-synth --evict FILE...\n");
        return 1;
    }
    tmk::synthetic::QuerySetOptions o;
    o.haystack = std::strtoul(argv[2], nullptr, 10);
    o.needles = std::strtoul(argv[3], nullptr, 10);
    o.planted = std::strtoul(argv[4], nullptr, 10);
    if (argc > 5)
        o.seed = std::strtoull(argv[5], nullptr, 10);
    if (argc > 6)
        o.topics = std::atoi(argv[6]);
    if (argc > 7)
        o.shared = std::strtod(argv[7], nullptr);
    const auto set = tmk::synthetic::writeQuerySet(argv[1], o);
    std::printf("%s\n%s\n", set.needlesList.c_str(), set.haystackList.c_str());
    return 0;
}
