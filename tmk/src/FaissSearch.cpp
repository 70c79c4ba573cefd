#include "FaissSearch.h"

#include <faiss/Index.h>
#include <faiss/impl/AuxIndexStructures.h>
#include <faiss/utils/distances.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <omp.h>

namespace tmk {

namespace {

// Candidates within this much below the threshold are fetched too: FAISS compares in float and
// keeps only scores strictly above the radius, while the exact rescoring decides.
constexpr double kRadiusSlack = 1e-4;

// The whole product is about a gigaflop at 10,000 hashes, tens of milliseconds on one core.
// Extra threads (OpenBLAS's, and OpenMP's that FAISS uses to gather results) spin while they
// wait: on a busy machine one thread cost less CPU time (200 x 10,000 at load 9 to 12 on 2
// cores, medians of 9: 0.33 s against 0.35 s; wall time the same). openblas_set_num_threads is
// looked up because the BLAS is whichever the system selects.
void useOneThread()
{
    omp_set_num_threads(1);
    using SetThreads = void (*)(int);
    if (const auto set = reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "openblas_set_num_threads")))
        set(1);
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

std::vector<std::vector<uint32_t>> FaissSearch::search(const AverageTable& table,
                                                       const std::vector<uint32_t>& needleRows,
                                                       std::size_t haystackRows, double c1)
{
    const std::size_t n = needleRows.size();
    std::vector<std::vector<uint32_t>> out(n);
    if (n == 0 || haystackRows == 0 || std::isnan(c1))
        return out;

    useOneThread();
    const float* units = table.unitFloats();
    std::vector<float> queries(n * kFeatureDim);
    for (std::size_t i = 0; i < n; ++i)
        std::copy_n(units + std::size_t(needleRows[i]) * kFeatureDim, kFeatureDim,
                    queries.data() + i * kFeatureDim);

    // Every needle against every haystack row as BLAS products over the table itself: at the
    // sizes a video library reaches this is faster than training an inverted-file index, which
    // cost more than the whole exact query at 10,000 hashes, and it finds every pair.
    faiss::RangeSearchResult result{faiss::Index::idx_t(n)};
    faiss::range_search_inner_product(queries.data(), units, kFeatureDim, n, haystackRows,
                                      float(c1 - kRadiusSlack), &result);
    for (std::size_t q = 0; q < n; ++q) {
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
