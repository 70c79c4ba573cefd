#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vizeru {

// The aligned bit-similarity written plainly, one value and one shift after the other: the
// yardstick the fast kernels are checked against (tests) and measured against (benchmark).
inline double scalarSimilarity(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                               int maxLag)
{
    const long long na = (long long)a.size(), nb = (long long)b.size();
    if (na == 0 || nb == 0)
        return 0;
    const long long lag = std::min<long long>(maxLag, std::min(na, nb) / 4);
    double best = 0;
    for (long long s = -lag; s <= lag; ++s) {
        const long long oa = s < 0 ? -s : 0, ob = s < 0 ? 0 : s;
        const long long n = std::min(na - oa, nb - ob);
        if (n <= 8)
            continue;
        double sum = 0;
        for (long long k = 0; k < n; ++k)
            sum += 1.0 - double(__builtin_popcount(a[std::size_t(oa + k)] ^ b[std::size_t(ob + k)])) / 32.0;
        const double score = (1.0 / double(n)) * sum;
        if (score > best)
            best = score;
    }
    return best;
}

} // namespace vizeru
