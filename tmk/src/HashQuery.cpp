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
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unistd.h>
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

// Where each hash file is opened from: hash files share a few folders (the application keeps
// them all in one, several levels deep), and opening a name inside an open folder spares the
// kernel walking the whole path again for every file (a quarter of level 1's time for a folder
// ten levels deep). Files of folders that cannot be opened, or that hold only a few of the
// files, are opened by their full path, so every error is the one the full path gives.
class FolderHandles
{
public:
    explicit FolderHandles(const std::vector<const std::string*>& files) : at_(files.size())
    {
        constexpr std::size_t kMinFilesPerFolder = 4;
        // Per folder: each member's index and where its name starts.
        std::unordered_map<std::string_view, std::vector<std::pair<uint32_t, const char*>>> byFolder;
        for (std::size_t f = 0; f < files.size(); ++f) {
            const std::string& path = *files[f];
            at_[f] = {AT_FDCWD, path.c_str()};
            const std::size_t slash = path.rfind('/');
            if (slash == std::string::npos || slash + 1 == path.size())
                continue;
            byFolder[std::string_view(path.data(), slash == 0 ? 1 : slash)].emplace_back(
                uint32_t(f), path.c_str() + slash + 1);
        }
        for (const auto& [folder, members] : byFolder) {
            if (members.size() < kMinFilesPerFolder)
                continue;
            const int fd = ::open(std::string(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                continue;
            folders_.push_back(fd);
            for (const auto& [f, name] : members)
                at_[f] = {fd, name};
        }
    }
    ~FolderHandles()
    {
        for (int fd : folders_)
            ::close(fd);
    }
    FolderHandles(const FolderHandles&) = delete;
    FolderHandles& operator=(const FolderHandles&) = delete;

    TmkSummary read(std::size_t file) const { return readTmkSummaryAt(at_[file].first, at_[file].second); }

private:
    std::vector<std::pair<int, const char*>> at_;
    std::vector<int> folders_;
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

std::vector<std::vector<uint32_t>> ExactSearch::search(const AverageTable& table,
                                                       const std::vector<uint32_t>& needleRows,
                                                       std::size_t haystackRows, double c1)
{
    const std::size_t n = needleRows.size();
    std::vector<std::vector<uint32_t>> out(n);
    if (n == 0 || haystackRows == 0)
        return out;
    std::vector<double> needles(n * kFeatureDim);
    for (std::size_t i = 0; i < n; ++i)
        table.unit(needleRows[i], needles.data() + i * kFeatureDim);

    // A block of haystack rows is made into unit vectors once and compared with every needle
    // while it is in cache, so the haystack is read once rather than once per needle.
    constexpr std::size_t kBlock = 32;
    const std::size_t blocks = (haystackRows + kBlock - 1) / kBlock;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> hits(blocks); // (needle, row)
    parallelFor(blocks, [&](std::size_t b) {
        double units[kBlock * kFeatureDim];
        const std::size_t first = b * kBlock;
        const std::size_t count = std::min(kBlock, haystackRows - first);
        for (std::size_t r = 0; r < count; ++r)
            table.unit(first + r, units + r * kFeatureDim);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t r = 0; r < count; ++r)
                if (level1Dot(needles.data() + i * kFeatureDim, units + r * kFeatureDim) >= c1)
                    hits[b].emplace_back(uint32_t(i), uint32_t(first + r));
    });
    for (const auto& block : hits)
        for (const auto& [i, row] : block)
            out[i].push_back(row);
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

    // Every distinct path is one file, read once whichever lists name it. The lists own the
    // names; nothing copies them (tens of thousands of allocations otherwise).
    std::vector<const std::string*> files;
    std::unordered_map<std::string_view, uint32_t> fileIndex;
    fileIndex.reserve(needlePaths.size() + haystackPaths.size());
    const auto indexOf = [&](const std::string& path) {
        const auto [it, added] = fileIndex.emplace(path, uint32_t(files.size()));
        if (added)
            files.push_back(&path);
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

    // Table rows: the haystack first, in list order, so that it is one block of rows; then the
    // files that are only needles.
    std::vector<uint32_t> rowOf(files.size(), UINT32_MAX);
    for (std::size_t k = 0; k < haystackFiles.size(); ++k)
        rowOf[haystackFiles[k]] = uint32_t(k);
    uint32_t nextRow = uint32_t(haystackFiles.size());
    for (uint32_t& row : rowOf)
        if (row == UINT32_MAX)
            row = nextRow++;
    std::vector<uint32_t> needleRows;
    needleRows.reserve(needleFiles.size());
    for (uint32_t f : needleFiles)
        needleRows.push_back(rowOf[f]);

    // Level 1 reads only each file's prefix. The first file sets the parameters every other one
    // must share; an unreadable file anywhere outranks a mismatch, and the lowest index wins.
    AverageTable table(files.size(), search.wantsUnitFloats());
    const FolderHandles folders(files);
    TmkSummary first;
    if (!files.empty()) {
        try {
            first = folders.read(0);
        } catch (const TmkError& e) {
            return fail(*files[0] + ": " + e.what());
        }
        table.set(rowOf[0], first.average.data());
    }
    FileFailure failure, mismatch;
    parallelFor(
        files.size() > 1 ? files.size() - 1 : 0,
        [&](std::size_t i) {
            const std::size_t f = i + 1;
            try {
                const TmkSummary s = folders.read(f);
                table.set(rowOf[f], s.average.data());
                if (!compatible(first, s))
                    mismatch.record(uint32_t(f), "immiscible provenances: " + *files[f] +
                                                     " was not hashed like " + *files[0]);
            } catch (const TmkError& e) {
                failure.record(uint32_t(f), *files[f] + ": " + e.what());
            }
        },
        kReadThreads);
    if (failure.failed())
        return fail(failure.message);
    if (mismatch.failed())
        return fail(mismatch.message);

    std::vector<std::vector<uint32_t>> candidates;
    try {
        candidates = search.search(table, needleRows, haystackFiles.size(), options->c1);
    } catch (const std::exception& e) {
        return fail(std::string("level-1 search failed: ") + e.what());
    }

    // Every candidate is scored again in double precision, whichever search found it.
    const std::size_t searched = std::min(needleFiles.size(), candidates.size());
    std::vector<std::vector<Pair>> pairsOf(searched);
    parallelFor(searched, [&](std::size_t i) {
        const uint32_t a = needleFiles[i];
        double needle[kFeatureDim], other[kFeatureDim];
        table.unit(rowOf[a], needle);
        for (uint32_t k : candidates[i]) {
            if (k >= haystackFiles.size())
                continue;
            const uint32_t b = haystackFiles[k];
            if (a == b)
                continue;
            // Already printed the other way round, when b came up as a needle.
            if (needlePosition[b] >= 0 && needlePosition[b] < int64_t(i) && inHaystack[a])
                continue;
            table.unit(rowOf[b], other);
            const double c1 = level1Dot(needle, other);
            if (c1 >= options->c1)
                pairsOf[i].push_back({a, b, c1});
        }
    });
    std::vector<Pair> pairs;
    for (const auto& some : pairsOf)
        pairs.insert(pairs.end(), some.begin(), some.end());

    if (!options->level1Only && !pairs.empty()) {
        const Level2Scorer scorer(first.periods);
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
                *loaded[f] = readTmkFeatures(*files[f]);
            } catch (const TmkError& e) {
                failure.record(f, *files[f] + ": " + e.what());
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
                    own = std::make_unique<TmkFeatures>(readTmkFeatures(*files[f]));
                    hay = own.get();
                }
                for (std::size_t p : groups[g].second)
                    pairs[p].c2 = scorer.score(*loaded[pairs[p].needleFile], *hay);
            } catch (const TmkError& e) {
                failure.record(f, *files[f] + ": " + e.what());
            }
        });
        if (failure.failed())
            return fail(failure.message);
    }

    for (const Pair& p : pairs) {
        if (options->level1Only) {
            std::printf("%.6f %.6f %s %s\n", p.c1, options->c2, files[p.needleFile]->c_str(),
                        files[p.haystackFile]->c_str());
        } else if (p.c2 >= options->c2) {
            std::printf("%.6f %.6f %s %s\n", p.c1, p.c2, files[p.needleFile]->c_str(),
                        files[p.haystackFile]->c_str());
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail("writing the results failed");
    return 0;
}

} // namespace tmk
