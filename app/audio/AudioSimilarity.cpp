/*
 * Measures how alike two audio fingerprints are by sliding one list of 32-bit values along the
 * other and counting differing bits at each shift; the best shift gives the score, from 0 to 1.
 * The counting is done by a kernel picked once for the processor, and every kernel returns the
 * same number. alignedSimilarity uses it and abandons hopeless shifts early, while
 * informativeSimilarity goes value by value to leave out stretches marked by steadyValues. Chunked
 * results have to be flattened into one list before either can compare them.
 */
#include "audio/AudioSimilarity.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VIZERU_X86 1
#endif

namespace vizeru {

namespace {

// Values compared between two looks at the bound of a shift.
constexpr std::size_t kBoundBlock = 1024;

// Copying through memcpy allows a 64-bit read from an address aligned only for 32-bit values,
// without breaking the aliasing rules.
inline std::uint64_t load64(const std::uint32_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Inlined into each kernel below, so the popcount builtin becomes whatever instruction that
// kernel's target offers.
__attribute__((always_inline)) inline std::uint64_t wordKernel(const std::uint32_t* a, const std::uint32_t* b,
                                                               std::size_t n)
{
    std::uint64_t total = 0;
    std::size_t k = 0;
    // Two values per 64-bit word: the word's popcount is the sum of both halves'.
    for (; k + 2 <= n; k += 2)
        total += std::uint64_t(__builtin_popcountll(load64(a + k) ^ load64(b + k)));
    // Handles the last value of an odd count; n = 5 takes two words and then this one value.
    for (; k < n; ++k)
        total += std::uint64_t(__builtin_popcount(a[k] ^ b[k]));
    return total;
}

std::uint64_t portableKernel(const std::uint32_t* a, const std::uint32_t* b, std::size_t n)
{
    return wordKernel(a, b, n);
}

#ifdef VIZERU_X86
// The target attribute lets the body use an instruction the processor may lack, so call this only
// after the check in chooseKernel.
__attribute__((target("popcnt"))) std::uint64_t popcntKernel(const std::uint32_t* a, const std::uint32_t* b,
                                                             std::size_t n)
{
    return wordKernel(a, b, n);
}

// Nibble table lookup (Muła's method): byte counts of 32 bytes at once, summed per 64-bit
// lane with SAD.
__attribute__((target("avx2,popcnt"))) std::uint64_t avx2Kernel(const std::uint32_t* a,
                                                                const std::uint32_t* b, std::size_t n)
{
    // Entry i is the number of set bits in i, for example 3 for 0x0b. The 16 entries appear twice
    // because the shuffle looks up each 128-bit half separately.
    const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2,
                                           2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i low = _mm256_set1_epi8(0x0f);
    __m256i sums = _mm256_setzero_si256();
    std::size_t k = 0;
    while (k + 8 <= n) {
        // Byte counts add up to at most 8 per round: 31 rounds stay below 256.
        __m256i bytes = _mm256_setzero_si256();
        const std::size_t rounds = std::min<std::size_t>(31, (n - k) / 8);
        for (std::size_t r = 0; r < rounds; ++r, k += 8) {
            const __m256i x = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k)),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k)));
            const __m256i lo = _mm256_shuffle_epi8(table, _mm256_and_si256(x, low));
            // There is no shift for single bytes, so the 16-bit shift drags in bits from the
            // neighbouring byte; the mask removes them.
            const __m256i hi = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(x, 4), low));
            bytes = _mm256_add_epi8(bytes, _mm256_add_epi8(lo, hi));
        }
        // The byte counters are folded into 64-bit sums before they can overflow. For n = 1000 the
        // 125 rounds are folded after 31, 31, 31, 31 and 1.
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(bytes, _mm256_setzero_si256()));
    }
    std::uint64_t total =
        std::uint64_t(_mm256_extract_epi64(sums, 0)) + std::uint64_t(_mm256_extract_epi64(sums, 1)) +
        std::uint64_t(_mm256_extract_epi64(sums, 2)) + std::uint64_t(_mm256_extract_epi64(sums, 3));
    for (; k < n; ++k)
        total += std::uint64_t(__builtin_popcount(a[k] ^ b[k]));
    return total;
}

__attribute__((target("avx512f,avx512vpopcntdq,popcnt"))) std::uint64_t
avx512Kernel(const std::uint32_t* a, const std::uint32_t* b, std::size_t n)
{
    __m512i sums = _mm512_setzero_si512();
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m512i x = _mm512_xor_si512(_mm512_loadu_si512(a + k), _mm512_loadu_si512(b + k));
        sums = _mm512_add_epi64(sums, _mm512_popcnt_epi64(x));
    }
    // Between 1 and 15 values remain, so the shift stays in range; 3 values give the mask 0b111.
    // Masked-out positions load as zero on both sides and add no differing bits.
    if (k < n) {
        // The tail through a mask: no read past the end.
        const __mmask16 mask = __mmask16((1u << (n - k)) - 1u);
        const __m512i x =
            _mm512_xor_si512(_mm512_maskz_loadu_epi32(mask, a + k), _mm512_maskz_loadu_epi32(mask, b + k));
        sums = _mm512_add_epi64(sums, _mm512_popcnt_epi64(x));
    }
    // Summed through memory: GCC 12's reduce intrinsic trips its own uninitialized warning.
    alignas(64) std::uint64_t lanes[8];
    _mm512_store_si512(lanes, sums);
    std::uint64_t total = 0;
    for (std::uint64_t lane : lanes)
        total += lane;
    return total;
}
#endif

using Kernel = std::uint64_t (*)(const std::uint32_t*, const std::uint32_t*, std::size_t);

struct Chosen
{
    Kernel kernel;
    const char* name;
};

Chosen chooseKernel()
{
#ifdef VIZERU_X86
    // The features are tested from the widest kernel down, and the first match wins. Initialising
    // first makes the queries valid even if this runs during static initialisation.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq"))
        return {avx512Kernel, "avx512"};
    if (__builtin_cpu_supports("avx2"))
        return {avx2Kernel, "avx2"};
    if (__builtin_cpu_supports("popcnt"))
        return {popcntKernel, "popcnt"};
#endif
    return {portableKernel, "portable"};
}

const Chosen& chosen()
{
    // A local static is initialised exactly once even when several threads arrive together, so
    // scoring threads can share the choice without a lock.
    static const Chosen c = chooseKernel();
    return c;
}

// Needs n above 0 and at most 32 * n differing bits, or the unsigned subtraction wraps. For n = 10
// and 32 differing bits the sum is 288 / 32 = 9 and the score 0.9.
inline double shiftScore(std::uint64_t differing, std::size_t n)
{
    // The sum of the per-value terms 1 − d/32, each a multiple of 1/32: exact.
    const double sum = double(32 * std::uint64_t(n) - differing) / 32.0;
    return (1.0 / double(n)) * sum;
}

} // namespace

std::uint64_t differingBits(const std::uint32_t* a, const std::uint32_t* b, std::size_t n)
{
    return chosen().kernel(a, b, n);
}

const char* differingBitsKernel()
{
    return chosen().name;
}

std::uint64_t differingBitsPortable(const std::uint32_t* a, const std::uint32_t* b, std::size_t n)
{
    return portableKernel(a, b, n);
}

std::vector<std::uint32_t> flattenFingerprint(const AudioFingerprintResult& result)
{
    std::size_t total = 0;
    for (const AudioChunk& c : result.chunks)
        total += c.fingerprint.size();
    std::vector<std::uint32_t> flat;
    flat.reserve(total);
    for (const AudioChunk& c : result.chunks)
        flat.insert(flat.end(), c.fingerprint.begin(), c.fingerprint.end());
    return flat;
}

double alignedSimilarity(const std::uint32_t* a, std::size_t na, const std::uint32_t* b, std::size_t nb,
                         int maxLag)
{
    if (na == 0 || nb == 0)
        return 0.0;
    const Kernel kernel = chosen().kernel;
    // Limiting the shift to a quarter of the shorter list keeps both offsets inside their lists,
    // so the subtractions below cannot wrap. Lengths 100 and 400 with maxLag 50 allow 25; a
    // negative maxLag means no shift at all.
    const long long lag = std::min<long long>(std::max(maxLag, 0), (long long)(std::min(na, nb) / 4));
    double best = 0.0;
    // A negative shift skips values at the start of a, a positive one at the start of b: s = -3
    // lines up a[3] with b[0].
    auto tryShift = [&](long long s) {
        const std::size_t oa = s < 0 ? std::size_t(-s) : 0;
        const std::size_t ob = s < 0 ? 0 : std::size_t(s);
        const std::size_t n = std::min(na - oa, nb - ob);
        // So few values could agree by chance. Lists that overlap by 8 values or fewer even
        // unshifted therefore score 0.
        if (n <= 8)
            return;
        const std::uint32_t* pa = a + oa;
        const std::uint32_t* pb = b + ob;
        std::uint64_t differing = 0;
        // Example: with n = 2048 and a best of 0.9, 7000 differing bits in the first block cap
        // this shift at 1 - 7000 / 65536, about 0.893, so the second block is never read.
        for (std::size_t k = 0; k < n; k += kBoundBlock) {
            differing += kernel(pa + k, pb + k, std::min(kBoundBlock, n - k));
            // The remaining values can at best agree in every bit; the score only grows with
            // fewer differing bits, so a bound that does not beat the best settles the shift.
            if (k + kBoundBlock < n && shiftScore(differing, n) <= best)
                return;
        }
        const double score = shiftScore(differing, n);
        if (score > best)
            best = score;
    };
    // Starting unshifted and moving outwards tends to find a high score early, which lets the
    // bound end more of the later shifts. The order affects only the speed, since just the maximum
    // is returned.
    tryShift(0);
    for (long long d = 1; d <= lag; ++d) {
        tryShift(-d);
        tryShift(d);
    }
    return best;
}

double audioSimilarity(const AudioFingerprintResult& a, const AudioFingerprintResult& b, int maxLag)
{
    // Both results are flattened anew on each call; for many pairs, flatten once and call
    // alignedSimilarity directly.
    const std::vector<std::uint32_t> fa = flattenFingerprint(a);
    const std::vector<std::uint32_t> fb = flattenFingerprint(b);
    return alignedSimilarity(fa.data(), fa.size(), fb.data(), fb.size(), maxLag);
}

std::vector<std::uint8_t> steadyValues(const std::vector<std::uint32_t>& flat)
{
    const std::size_t n = flat.size();
    std::vector<std::uint8_t> steady(n, 0);
    // Marks every member of a run of equal neighbours: 5, 7, 7, 7, 9 gives 0, 1, 1, 1, 0. Writing
    // the condition as k + 1 < n also covers an empty list, where n - 1 would wrap.
    for (std::size_t k = 0; k + 1 < n; ++k)
        if (flat[k] == flat[k + 1])
            steady[k] = steady[k + 1] = 1;
    return steady;
}

std::size_t informativeValueCount(const std::vector<std::uint8_t>& steady)
{
    return std::size_t(std::count(steady.begin(), steady.end(), std::uint8_t(0)));
}

AlignedMatch informativeSimilarity(const std::uint32_t* a, const std::uint8_t* steadyA, std::size_t na,
                                   const std::uint32_t* b, const std::uint8_t* steadyB, std::size_t nb,
                                   int maxLag)
{
    AlignedMatch best;
    if (na == 0 || nb == 0)
        return best;
    const long long lag = std::min<long long>(std::max(maxLag, 0), (long long)(std::min(na, nb) / 4));
    for (long long s = -lag; s <= lag; ++s) {
        const std::size_t oa = s < 0 ? std::size_t(-s) : 0;
        const std::size_t ob = s < 0 ? 0 : std::size_t(s);
        const std::size_t n = std::min(na - oa, nb - ob);
        std::size_t counted = 0;
        std::uint64_t differing = 0;
        for (std::size_t k = 0; k < n; ++k) {
            // A value is left out only if both sides are steady. Steady against changing still
            // counts, because that is a real difference between the tracks.
            if (steadyA[oa + k] && steadyB[ob + k])
                continue;
            ++counted;
            differing += std::uint64_t(__builtin_popcount(a[oa + k] ^ b[ob + k]));
        }
        if (counted <= 8)
            continue;
        // Dividing by counted rather than n keeps skipped values from lifting the score. With n =
        // 100, 40 skipped and 192 differing bits, the result is 0.9; over all 100 it would be
        // 0.94.
        const double score = shiftScore(differing, counted);
        // On a tie the earlier shift stays, which is the more negative one. The overlap includes
        // the skipped steady values, so it measures the length compared, not the number of values
        // scored.
        if (score > best.similarity) {
            best.similarity = score;
            best.overlap = n;
        }
    }
    return best;
}

bool isConstantFingerprint(const AudioFingerprintResult& result)
{
    // Stays unset until the first value is seen, so empty chunks are passed over and a result
    // without any values is not constant. A single value counts as constant.
    std::optional<std::uint32_t> first;
    for (const AudioChunk& c : result.chunks)
        for (std::uint32_t v : c.fingerprint) {
            if (!first)
                first = v;
            else if (v != *first)
                return false;
        }
    return first.has_value();
}

} // namespace vizeru
