// Builds the benchmark corpora of bench/detection/run.sh. Plain C++ so that 100,000 files
// are written in seconds; contents come from a fixed-seed generator, so runs are repeatable.
//
//   detection-corpus throughput DIR COUNT MIB   same-size files, equal first and last 64 KiB,
//                                               different middles: every file is hashed whole
//   detection-corpus library DIR COUNT MIN MAX  a video library: sizes MIN–MAX MiB (log-uniform),
//                                               a quarter of them copies, a tenth equal-size
//                                               look-alikes (half differ near the start)
//   detection-corpus small DIR COUNT            small files of 1–4 KiB, all sharing their sizes
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Random
{
    std::uint64_t state;
    std::uint64_t next()
    {
        // splitmix64
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double unit() { return double(next() >> 11) / double(1ULL << 53); }
    void fill(char* out, std::size_t n)
    {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t v = next();
            std::memcpy(out + i, &v, 8);
        }
        for (; i < n; ++i)
            out[i] = char(next());
    }
};

void writeFile(const fs::path& path, const std::vector<char>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

int throughput(const fs::path& dir, int count, long mib)
{
    constexpr std::size_t edge = 64 * 1024;
    const std::size_t size = std::size_t(mib) * 1024 * 1024;
    Random rng{1};
    std::vector<char> head(edge), tail(edge), bytes(size);
    rng.fill(head.data(), edge);
    rng.fill(tail.data(), edge);
    for (int i = 0; i < count; ++i) {
        std::memcpy(bytes.data(), head.data(), edge);
        rng.fill(bytes.data() + edge, size - 2 * edge);
        std::memcpy(bytes.data() + size - edge, tail.data(), edge);
        char name[32];
        std::snprintf(name, sizeof name, "clip%03d.mp4", i);
        writeFile(dir / name, bytes);
    }
    return 0;
}

int library(const fs::path& dir, int count, double minMib, double maxMib)
{
    Random rng{2};
    // An original is kept as the seed of its content, not the content: a library of tens of GB
    // does not fit in memory.
    struct Original
    {
        std::uint64_t seed;
        std::size_t size;
    };
    std::vector<Original> originals;
    std::vector<char> bytes;
    auto contentOf = [&](const Original& o) {
        bytes.resize(o.size);
        Random{o.seed}.fill(bytes.data(), bytes.size());
    };
    int written = 0;
    while (written < count) {
        const int folder = int(rng.next() % 40);
        char name[64];
        std::snprintf(name, sizeof name, "shows/s%02d/ep%05d.mp4", folder, written);
        const double roll = rng.unit();
        if (roll < 0.25 && !originals.empty()) {
            contentOf(originals[rng.next() % originals.size()]); // an exact copy
        } else if (roll < 0.35 && !originals.empty()) {
            contentOf(originals[rng.next() % originals.size()]); // same size, other content
            const std::size_t at = rng.unit() < 0.5 ? 100 : bytes.size() / 2;
            bytes[at] = char(~bytes[at]);
        } else {
            const double mib = minMib * std::pow(maxMib / minMib, rng.unit());
            originals.push_back({rng.next(), std::size_t(mib * 1024 * 1024)});
            contentOf(originals.back());
        }
        writeFile(dir / name, bytes);
        ++written;
    }
    return 0;
}

int small(const fs::path& dir, int count)
{
    Random rng{3};
    std::vector<char> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.resize(1024 + rng.next() % 3072);
        rng.fill(bytes.data(), bytes.size());
        if (i % 5 == 4)
            bytes.assign(bytes.size(), char('a' + bytes.size() % 26)); // every fifth has twins
        char name[64];
        std::snprintf(name, sizeof name, "d%03d/f%06d.mp4", i % 500, i);
        writeFile(dir / name, bytes);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "throughput" && argc == 5)
        return throughput(argv[2], std::atoi(argv[3]), std::atol(argv[4]));
    if (mode == "library" && argc == 6)
        return library(argv[2], std::atoi(argv[3]), std::atof(argv[4]), std::atof(argv[5]));
    if (mode == "small" && argc == 4)
        return small(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: detection-corpus throughput DIR COUNT MIB | library DIR COUNT MIN_MIB "
                         "MAX_MIB | small DIR COUNT\n");
    return 2;
}
