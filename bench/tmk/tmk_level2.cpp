// tmk-level2: level-2 pair throughput on one core, over the reference sample hashes.
//   tmk-level2 HASH.tmk... [--seconds S] [--baseline]

#include "Level2Scorer.h"
#include "TmkFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    double seconds = 3.0;
    auto kernel = tmk::Level2Scorer::Kernel::Automatic;
    std::vector<tmk::TmkFeatures> hashes;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (std::string(argv[i]) == "--baseline")
            kernel = tmk::Level2Scorer::Kernel::Baseline;
        else
            hashes.push_back(tmk::readTmkFeatures(argv[i]));
    }
    // A pair needs two hashes. With fewer the inner loop would never score anything.
    if (hashes.size() < 2) {
        std::fprintf(stderr, "usage: tmk-level2 HASH.tmk HASH.tmk... [--seconds S] [--baseline]\n");
        return 1;
    }
    // Built once, from the periods of the first hash, and used for each pair. This happens before
    // the clocks start, so the setup is not counted.
    const tmk::Level2Scorer scorer(hashes[0].summary.periods, kernel);
    // CPU time of this thread, so that other work on a shared machine does not count against us.
    const auto cpuSeconds = [] {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
    };
    using Clock = std::chrono::steady_clock;
    std::size_t pairs = 0;
    // Summing and printing the scores keeps the compiler from dropping the scoring as unused work.
    double checksum = 0.0;
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    double cpu = 0.0;
    // The time is looked at only after a full pass over all pairs, so the run can go somewhat past
    // the limit, and the count is a multiple of n(n-1)/2: 4 hashes give 6 pairs per pass.
    while (cpu < seconds) {
        for (std::size_t a = 0; a < hashes.size(); ++a)
            for (std::size_t b = a + 1; b < hashes.size(); ++b, ++pairs)
                checksum += scorer.score(hashes[a], hashes[b]);
        cpu = cpuSeconds() - cpuStart;
    }
    // The wall time is printed for comparison only; the rate uses CPU time.
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "level-2 (%s kernel): %zu pairs, %.2f s CPU (%.2f s wall): %.0f pairs per CPU second, one thread "
        "(checksum %.3f)\n",
        kernel == tmk::Level2Scorer::Kernel::Baseline ? "baseline SSE2" : "automatic", pairs, cpu, wall,
        double(pairs) / cpu, checksum);
    return 0;
}
