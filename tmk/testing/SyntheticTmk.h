#pragma once

// Synthetic hashes for tests and benchmarks: random features with the statistics that matter
// (unit-length cosine/sine vectors scaled by sqrt(a_j), averages of a chosen spread) and near
// copies of them with a controlled amount of noise.

#include "TmkTypes.h"

#include <random>
#include <string>

namespace tmk::synthetic {

// A random average (and header), without the cosine/sine features.
TmkSummary randomSummary(std::mt19937_64& rng, double shared = 0.0, uint64_t sharedSeed = 1);

// A random hash. The average is shared * `shared` + an independent Gaussian direction, so that
// unrelated hashes have level-1 scores around shared^2 / (1 + shared^2) like real videos do.
TmkFeatures randomFeatures(std::mt19937_64& rng, double shared = 0.0, uint64_t sharedSeed = 1);

// Every vector of f (the average and each cosine/sine vector) moved by Gaussian noise of the
// given relative size and rescaled to its old length: cosine to the original ~ 1/sqrt(1+noise^2).
TmkFeatures nearCopy(const TmkFeatures& f, double noise, std::mt19937_64& rng);

// Writes a .tmk file. With prefixOnly the file still has its full size, but only the prefix
// holds data: the rest is a hole that reads as zero features and takes no disk space.
void writeFile(const std::string& path, const TmkFeatures& f, bool prefixOnly = false);
void writeSummaryFile(const std::string& path, const TmkSummary& s);

// A query workload on disk: `haystack` hashes and `needles` needles, of which `planted` are near
// copies of haystack hashes (noise drawn uniformly from [minNoise, maxNoise]); the others are
// unrelated. Averages are spread over `topics` shared directions. Only hashes in planted pairs
// carry cosine/sine features; the rest are prefix-only files. Writes needles.txt and
// haystack.txt (absolute paths) into dir.
struct QuerySetOptions
{
    std::size_t haystack = 1000;
    std::size_t needles = 100;
    std::size_t planted = 50;
    uint64_t seed = 1;
    int topics = 16;
    double shared = 0.6;
    double minNoise = 0.05;
    double maxNoise = 1.5;
};

struct QuerySet
{
    std::string needlesList;
    std::string haystackList;
    std::vector<std::string> needles;
    std::vector<std::string> haystack;
};

QuerySet writeQuerySet(const std::string& dir, const QuerySetOptions& options);

} // namespace tmk::synthetic
