#pragma once

#include "audio/AudioFingerprint.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vizeru {

// The chunks' fingerprints laid end to end, in chunk order (overlapping chunks as they are).
std::vector<std::uint32_t> flattenFingerprint(const AudioFingerprintResult& result);

// The best, over the shifts s = -L…L with L = min(maxLag, ⌊min(na, nb) ÷ 4⌋), of
// (1 ÷ n) × Σ (1 − popcount(a[oa+k] XOR b[ob+k]) ÷ 32) over the n overlapping values; shifts
// with n ≤ 8 are skipped; 0 when nothing is left. Each shift's sum is a multiple of 1/32
// and therefore exact in a double, so the score does not depend on how the bits are counted
// or in which order the shifts are tried: shift 0 and its neighbours go first, and a shift
// whose bound cannot beat the best so far is abandoned half-way.
double alignedSimilarity(const std::uint32_t* a, std::size_t na, const std::uint32_t* b, std::size_t nb,
                         int maxLag);

double audioSimilarity(const AudioFingerprintResult& a, const AudioFingerprintResult& b, int maxLag);

// At least one value, and every value of every chunk equal.
bool isConstantFingerprint(const AudioFingerprintResult& result);

// Total popcount of a[k] XOR b[k] for k < n, with the widest kernel this CPU runs.
std::uint64_t differingBits(const std::uint32_t* a, const std::uint32_t* b, std::size_t n);
// The name of that kernel ("avx512", "avx2" or "portable"), for benchmarks.
const char* differingBitsKernel();
// The portable kernel alone (tests compare the wide ones against it).
std::uint64_t differingBitsPortable(const std::uint32_t* a, const std::uint32_t* b, std::size_t n);

} // namespace vizeru
