#include "HashQuery.h"

#include "Level2Scorer.h"
#include "ListFile.h"
#include "TmkFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace tmk {

namespace {

constexpr const char* kUsage = "[--c1 X] [--c2 Y] [--level-1-only] NEEDLES HAYSTACK";
// Reading many small prefixes waits on the disk more than on the CPU: keep several reads in flight.
constexpr std::size_t kReadThreads = 8;

// A threshold is a finite score within the range scores take (cosine-like, -1 to 1): "nan"
// would make every comparison false and the run print nothing as if no pair matched.
bool parseNumber(const char* text, double& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && errno != ERANGE && std::isfinite(out) && out >= -1.0 && out <= 1.0;
}

struct Pair
{
    uint32_t needleFile;
    uint32_t haystackFile;
    double c1;
    double c2 = 0.0;
};

// A failure tied to one file; the lowest file index wins so that messages do not depend on
// thread timing.
struct FileFailure
{
    std::mutex mutex;
    uint32_t file = UINT32_MAX;
    std::string message;

    void record(uint32_t f, const std::string& m)
    {
        std::lock_guard lock(mutex);
        if (f < file) {
            file = f;
            message = m;
        }
    }
    bool failed() const { return file != UINT32_MAX; }
};

} // namespace

void parallelFor(std::size_t n, const std::function<void(std::size_t)>& fn, std::size_t maxThreads)
{
    if (maxThreads == 0)
        maxThreads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min(n, maxThreads);
    if (threads <= 1) {
        for (std::size_t i = 0; i < n; ++i)
            fn(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < n; i = next++)
                fn(i);
        });
    for (auto& th : pool)
        th.join();
}

std::optional<QueryOptions> parseQueryOptions(int argc, char** argv, std::string& error)
{
    QueryOptions o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--c1" || arg == "--c2") {
            if (i + 1 >= argc || !parseNumber(argv[i + 1], arg == "--c1" ? o.c1 : o.c2)) {
                error = arg + " needs a number from -1 to 1";
                return std::nullopt;
            }
            ++i;
        } else if (arg == "--level-1-only") {
            o.level1Only = true;
        } else if (arg == "-h" || arg == "--help") {
            error.clear();
            return std::nullopt;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        error = "expected two list files";
        return std::nullopt;
    }
    o.needles = positional[0];
    o.haystack = positional[1];
    return o;
}

std::vector<std::vector<uint32_t>> ExactSearch::search(const std::vector<UnitVector>& needles,
                                                       const std::vector<UnitVector>& haystack, double c1)
{
    std::vector<std::vector<uint32_t>> out(needles.size());
    parallelFor(needles.size(), [&](std::size_t i) {
        for (uint32_t k = 0; k < haystack.size(); ++k)
            if (level1Dot(needles[i], haystack[k]) >= c1)
                out[i].push_back(k);
    });
    return out;
}

int runHashQuery(const char* program, int argc, char** argv, CandidateSearch& search)
{
    const auto fail = [program](const std::string& message) {
        std::fprintf(stderr, "%s: %s\n", program, message.c_str());
        return 1;
    };

    std::string error;
    const std::optional<QueryOptions> options = parseQueryOptions(argc, argv, error);
    if (!options) {
        if (error.empty()) {
            std::printf("usage: %s %s\n", program, kUsage);
            return 0;
        }
        return fail(error + "\nusage: " + program + " " + kUsage);
    }

    std::vector<std::string> needlePaths, haystackPaths;
    try {
        needlePaths = readListFile(options->needles);
    } catch (const TmkError& e) {
        return fail(options->needles + ": " + e.what());
    }
    try {
        haystackPaths = readListFile(options->haystack);
    } catch (const TmkError& e) {
        return fail(options->haystack + ": " + e.what());
    }
    if (const int code = search.refuse(haystackPaths.size()))
        return code;

    // Every distinct path is one file, read once whichever lists name it.
    std::vector<std::string> files;
    std::unordered_map<std::string, uint32_t> fileIndex;
    const auto indexOf = [&](const std::string& path) {
        const auto [it, added] = fileIndex.emplace(path, uint32_t(files.size()));
        if (added)
            files.push_back(path);
        return it->second;
    };
    std::vector<uint32_t> needleFiles, haystackFiles;
    for (const auto& p : needlePaths)
        needleFiles.push_back(indexOf(p));
    for (const auto& p : haystackPaths)
        haystackFiles.push_back(indexOf(p));

    std::vector<int64_t> needlePosition(files.size(), -1);
    std::vector<bool> inHaystack(files.size(), false);
    for (std::size_t i = 0; i < needleFiles.size(); ++i)
        needlePosition[needleFiles[i]] = int64_t(i);
    for (uint32_t f : haystackFiles)
        inHaystack[f] = true;

    // Level 1 reads only each file's prefix.
    std::vector<TmkSummary> summaries(files.size());
    FileFailure failure;
    parallelFor(
        files.size(),
        [&](std::size_t f) {
            try {
                summaries[f] = readTmkSummary(files[f]);
            } catch (const TmkError& e) {
                failure.record(uint32_t(f), files[f] + ": " + e.what());
            }
        },
        kReadThreads);
    if (failure.failed())
        return fail(failure.message);
    for (std::size_t f = 1; f < files.size(); ++f)
        if (!compatible(summaries[0], summaries[f]))
            return fail("immiscible provenances: " + files[f] + " was not hashed like " + files[0]);

    std::vector<UnitVector> units(files.size());
    for (std::size_t f = 0; f < files.size(); ++f)
        units[f] = unitAverage(summaries[f]);
    std::vector<UnitVector> needleUnits, haystackUnits;
    needleUnits.reserve(needleFiles.size());
    haystackUnits.reserve(haystackFiles.size());
    for (uint32_t f : needleFiles)
        needleUnits.push_back(units[f]);
    for (uint32_t f : haystackFiles)
        haystackUnits.push_back(units[f]);

    std::vector<std::vector<uint32_t>> candidates;
    try {
        candidates = search.search(needleUnits, haystackUnits, options->c1);
    } catch (const std::exception& e) {
        return fail(std::string("level-1 search failed: ") + e.what());
    }

    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < needleFiles.size() && i < candidates.size(); ++i) {
        const uint32_t a = needleFiles[i];
        for (uint32_t k : candidates[i]) {
            if (k >= haystackFiles.size())
                continue;
            const uint32_t b = haystackFiles[k];
            if (a == b)
                continue;
            // Already printed the other way round, when b came up as a needle.
            if (needlePosition[b] >= 0 && needlePosition[b] < int64_t(i) && inHaystack[a])
                continue;
            const double c1 = level1Dot(units[a], units[b]);
            if (c1 >= options->c1)
                pairs.push_back({a, b, c1});
        }
    }

    if (!options->level1Only && !pairs.empty()) {
        const Level2Scorer scorer(summaries[0].periods);
        // Needle-side files stay loaded; each haystack-side file is loaded, scored against all of
        // its needles and dropped. So every file is read once, and memory follows the needles.
        std::vector<std::unique_ptr<TmkFeatures>> loaded(files.size());
        std::vector<uint32_t> needleSide;
        std::map<uint32_t, std::vector<std::size_t>> byHaystack;
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            if (!loaded[pairs[p].needleFile]) {
                loaded[pairs[p].needleFile] = std::make_unique<TmkFeatures>();
                needleSide.push_back(pairs[p].needleFile);
            }
            byHaystack[pairs[p].haystackFile].push_back(p);
        }
        parallelFor(needleSide.size(), [&](std::size_t n) {
            const uint32_t f = needleSide[n];
            try {
                *loaded[f] = readTmkFeatures(files[f]);
            } catch (const TmkError& e) {
                failure.record(f, files[f] + ": " + e.what());
            }
        });
        if (failure.failed())
            return fail(failure.message);

        std::vector<std::pair<uint32_t, std::vector<std::size_t>>> groups(byHaystack.begin(),
                                                                          byHaystack.end());
        parallelFor(groups.size(), [&](std::size_t g) {
            const uint32_t f = groups[g].first;
            try {
                std::unique_ptr<TmkFeatures> own;
                const TmkFeatures* hay = loaded[f].get();
                if (!hay) {
                    own = std::make_unique<TmkFeatures>(readTmkFeatures(files[f]));
                    hay = own.get();
                }
                for (std::size_t p : groups[g].second)
                    pairs[p].c2 = scorer.score(*loaded[pairs[p].needleFile], *hay);
            } catch (const TmkError& e) {
                failure.record(f, files[f] + ": " + e.what());
            }
        });
        if (failure.failed())
            return fail(failure.message);
    }

    for (const Pair& p : pairs) {
        if (options->level1Only) {
            std::printf("%.6f %.6f %s %s\n", p.c1, options->c2, files[p.needleFile].c_str(),
                        files[p.haystackFile].c_str());
        } else if (p.c2 >= options->c2) {
            std::printf("%.6f %.6f %s %s\n", p.c1, p.c2, files[p.needleFile].c_str(),
                        files[p.haystackFile].c_str());
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail("writing the results failed");
    return 0;
}

} // namespace tmk
