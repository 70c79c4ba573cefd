/*
 * Builds random hashes and noisy copies of them, and writes them to disk as a query workload.
 * Vectors are drawn as Gaussian directions and rescaled to a chosen length; copies are perturbed
 * and scaled back. writeQuerySet ties this together: it writes the haystack first, keeps the full
 * hashes chosen for planting in memory, then derives the first needles from them and writes both
 * path lists. Its draws come from one seeded generator, so changing their order changes the whole
 * set.
 */
#include "SyntheticTmk.h"

#include "TmkFile.h"
#include "TmkWeights.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tmk::synthetic {

namespace {

void gaussian(std::mt19937_64& rng, float* out, int n)
{
    std::normal_distribution<float> g;
    for (int k = 0; k < n; ++k)
        out[k] = g(rng);
}

// Scales v to the given length: (3, 4) with length 10 has norm2 = 25, so s = 2 and the result is
// (6, 8). A zero vector stays zero instead of dividing by zero.
void scaleTo(float* v, int n, double length)
{
    double norm2 = 0.0;
    for (int k = 0; k < n; ++k)
        norm2 += double(v[k]) * v[k];
    const double s = norm2 > 0.0 ? length / std::sqrt(norm2) : 0.0;
    for (int k = 0; k < n; ++k)
        v[k] = float(v[k] * s);
}

double length(const float* v, int n)
{
    double norm2 = 0.0;
    for (int k = 0; k < n; ++k)
        norm2 += double(v[k]) * v[k];
    return std::sqrt(norm2);
}

void perturb(float* v, int n, double noise, std::mt19937_64& rng)
{
    const double len = length(v, n);
    if (len == 0.0)
        return;
    std::normal_distribution<double> g;
    // Spreads the noise over n components so that the noise vector as a whole has a length of
    // about noise * len. With noise 0.5, len 100 and n 256, sigma is 50 / 16 = 3.125.
    const double sigma = noise * len / std::sqrt(double(n));
    for (int k = 0; k < n; ++k)
        v[k] = float(v[k] + sigma * g(rng));
    scaleTo(v, n, len);
}

} // namespace

TmkSummary randomSummary(std::mt19937_64& rng, double shared, uint64_t sharedSeed)
{
    TmkSummary s;
    const auto& a = kernelWeights();
    for (int j = 0; j < kWeightCount; ++j)
        s.weights[j] = float(a[j]);
    // From one second to ten minutes at 15 frames per second.
    std::uniform_int_distribution<int32_t> frames(15, 15 * 600);
    s.frameCount = frames(rng);

    float own[kFeatureDim];
    gaussian(rng, own, kFeatureDim);
    scaleTo(own, kFeatureDim, 1.0);
    // A separate generator makes the common direction depend on sharedSeed alone, so summaries
    // with the same seed lean the same way. At shared = 0.6 two of them have a cosine near 0.36 /
    // 1.36, about 0.26.
    std::mt19937_64 sharedRng(sharedSeed);
    float common[kFeatureDim];
    gaussian(sharedRng, common, kFeatureDim);
    scaleTo(common, kFeatureDim, 1.0);
    // Magnitudes like real PDQF averages (tens to hundreds).
    for (int k = 0; k < kFeatureDim; ++k)
        s.average[k] = float(100.0 * (own[k] + shared * common[k]));
    return s;
}

TmkFeatures randomFeatures(std::mt19937_64& rng, double shared, uint64_t sharedSeed)
{
    TmkFeatures f;
    const auto& a = kernelWeights();
    f.summary = randomSummary(rng, shared, sharedSeed);
    f.cosines.assign(kTrigFeatureCount, 0.0f);
    f.sines.assign(kTrigFeatureCount, 0.0f);
    for (int p = 0; p < kPeriodCount; ++p) {
        for (int j = 0; j < kWeightCount; ++j) {
            float* c = f.cosines.data() + TmkFeatures::offset(p, j);
            gaussian(rng, c, kFeatureDim);
            // The squared length is a_j, so the cosine and sine vectors of one period add up to
            // a_0 + 2 * sum(a_j), the sum kernelNormaliser forms.
            scaleTo(c, kFeatureDim, std::sqrt(a[j]));
            // The sine of the constant term j = 0 is zero, so that vector keeps its initial zeros.
            if (j > 0) {
                float* s = f.sines.data() + TmkFeatures::offset(p, j);
                gaussian(rng, s, kFeatureDim);
                scaleTo(s, kFeatureDim, std::sqrt(a[j]));
            }
        }
    }
    return f;
}

TmkFeatures nearCopy(const TmkFeatures& f, double noise, std::mt19937_64& rng)
{
    TmkFeatures g = f;
    perturb(g.summary.average.data(), kFeatureDim, noise, rng);
    // Each vector gets its own noise and keeps its own length, so the weighting by a_j survives.
    // The zero sine vectors stay zero, as perturb returns early for them.
    for (std::size_t o = 0; o < kTrigFeatureCount; o += kFeatureDim) {
        perturb(g.cosines.data() + o, kFeatureDim, noise, rng);
        perturb(g.sines.data() + o, kFeatureDim, noise, rng);
    }
    return g;
}

namespace {

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw TmkError(path + ": " + std::strerror(errno));
    bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    // A short file is padded with a hole: zero features that take no disk space.
    if (ok && bytes.size() < kTmkFileSize)
        ok = ::ftruncate(fd, off_t(kTmkFileSize)) == 0;
    // close() comes first in the expression so that the descriptor is released even when a write
    // has failed.
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        throw TmkError(path + ": write failed");
}

} // namespace

void writeFile(const std::string& path, const TmkFeatures& f, bool prefixOnly)
{
    writeBytes(path, prefixOnly ? encodeTmkSummary(f.summary) : encodeTmk(f));
}

void writeSummaryFile(const std::string& path, const TmkSummary& s)
{
    writeBytes(path, encodeTmkSummary(s));
}

QuerySet writeQuerySet(const std::string& dir, const QuerySetOptions& o)
{
    std::mt19937_64 rng(o.seed);
    // Topics serve as sharedSeed values, from 1 up; the max keeps the range valid for zero or
    // negative counts.
    std::uniform_int_distribution<int> topic(1, std::max(1, o.topics));
    std::uniform_real_distribution<double> noise(o.minNoise, o.maxNoise);
    QuerySet set;
    set.needlesList = dir + "/needles.txt";
    set.haystackList = dir + "/haystack.txt";

    const std::size_t planted = std::min({o.planted, o.needles, o.haystack});
    // Planted needles copy haystack entries spread evenly over the list.
    std::vector<std::size_t> plantedAt(planted);
    // With 50 planted in 1000 entries the positions are 0, 20, ..., 980. As planted never exceeds
    // haystack, they strictly increase, and one cursor is enough in the loop below.
    for (std::size_t i = 0; i < planted; ++i)
        plantedAt[i] = i * o.haystack / std::max<std::size_t>(1, planted);

    char name[64];
    std::vector<TmkFeatures> originals;
    std::size_t nextPlanted = 0;
    for (std::size_t k = 0; k < o.haystack; ++k) {
        std::snprintf(name, sizeof name, "/hay_%06zu.tmk", k);
        set.haystack.push_back(dir + name);
        if (nextPlanted < planted && plantedAt[nextPlanted] == k) {
            originals.push_back(randomFeatures(rng, o.shared, uint64_t(topic(rng))));
            writeFile(set.haystack.back(), originals.back());
            ++nextPlanted;
        } else {
            writeSummaryFile(set.haystack.back(), randomSummary(rng, o.shared, uint64_t(topic(rng))));
        }
    }
    for (std::size_t i = 0; i < o.needles; ++i) {
        std::snprintf(name, sizeof name, "/needle_%06zu.tmk", i);
        set.needles.push_back(dir + name);
        // originals was filled in plantedAt order, so needle i matches haystack entry
        // plantedAt[i].
        if (i < planted)
            writeFile(set.needles.back(), nearCopy(originals[i], noise(rng), rng));
        else
            writeSummaryFile(set.needles.back(), randomSummary(rng, o.shared, uint64_t(topic(rng))));
    }

    const auto writeList = [](const std::string& path, const std::vector<std::string>& paths) {
        std::string text;
        for (const auto& p : paths)
            text += p + "\n";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ok = (fd >= 0 && ::close(fd) == 0) && ok;
        if (!ok)
            throw TmkError(path + ": write failed");
    };
    // The lists come last, when the files they name have been written.
    writeList(set.needlesList, set.needles);
    writeList(set.haystackList, set.haystack);
    return set;
}

} // namespace tmk::synthetic
