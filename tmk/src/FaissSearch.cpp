#include "FaissSearch.h"

#include <faiss/IndexFlat.h>
#include <faiss/impl/AuxIndexStructures.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tmk {

namespace {

// Candidates within this much below the threshold are fetched too: FAISS compares in float and
// keeps only scores strictly above the radius, while the exact rescoring decides.
constexpr double kRadiusSlack = 1e-4;

std::vector<float> toFloats(const std::vector<UnitVector>& v)
{
    std::vector<float> out(v.size() * kFeatureDim);
    for (std::size_t i = 0; i < v.size(); ++i)
        for (int k = 0; k < kFeatureDim; ++k)
            out[i * kFeatureDim + k] = float(v[i][k]);
    return out;
}

} // namespace

std::size_t FaissSearch::listCount(std::size_t points)
{
    return std::size_t(std::floor(std::sqrt(double(points))));
}

std::size_t FaissSearch::minimumPoints(std::size_t points)
{
    return kMinPointsPerList * std::max<std::size_t>(1, listCount(points));
}

int FaissSearch::refuse(std::size_t haystackCount)
{
    const std::size_t needed = minimumPoints(haystackCount);
    if (haystackCount < needed) {
        std::fprintf(stderr,
                     "hash-query-faiss: Number of points is below minimum size for faiss. "
                     "(%zu hashes in the haystack, at least %zu needed)\n",
                     haystackCount, needed);
        return 2;
    }
    return 0;
}

std::vector<std::vector<uint32_t>> FaissSearch::search(const std::vector<UnitVector>& needles,
                                                       const std::vector<UnitVector>& haystack, double c1)
{
    std::vector<std::vector<uint32_t>> out(needles.size());
    if (needles.empty() || haystack.empty() || std::isnan(c1))
        return out;

    const std::vector<float> base = toFloats(haystack);
    const std::vector<float> queries = toFloats(needles);

    // Every needle against every haystack vector as one matrix product (BLAS): at the sizes a
    // video library reaches this is faster than training an inverted-file index, which cost
    // more than the whole exact query at 10,000 hashes, and it finds every pair.
    faiss::IndexFlatIP index(kFeatureDim);
    index.add(faiss::Index::idx_t(haystack.size()), base.data());

    faiss::RangeSearchResult result(faiss::Index::idx_t(needles.size()));
    index.range_search(faiss::Index::idx_t(needles.size()), queries.data(), float(c1 - kRadiusSlack),
                       &result);
    for (std::size_t q = 0; q < needles.size(); ++q) {
        std::vector<uint32_t>& hits = out[q];
        for (std::size_t r = result.lims[q]; r < result.lims[q + 1]; ++r)
            if (result.labels[r] >= 0)
                hits.push_back(uint32_t(result.labels[r]));
        std::sort(hits.begin(), hits.end());
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    }
    return out;
}

} // namespace tmk
