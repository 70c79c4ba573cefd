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

// Steady sound (silence, a held tone, a hum) gives the same value frame after frame, and a
// steady stretch agrees with every other steady stretch: two different videos that are mostly
// silent score over 0.9. A value is steady when it equals a neighbour; 1 marks it.
std::vector<std::uint8_t> steadyValues(const std::vector<std::uint32_t>& flat);
// The values that are not steady.
std::size_t informativeValueCount(const std::vector<std::uint8_t>& steady);

// A fingerprint with fewer informative values than this is not compared at all: it says too
// little about its sound to tell a copy from a different video. Measured with fpcalc 1.5 on
// 20 s clips: silence (anullsrc), 440 Hz and 1 kHz sines, loud or at 1 % volume or under faint
// hiss, all give one value repeated (0 informative); silence with one 50 ms click gives 11 of
// 140; noise gives about 111 of 140; changing tones and the recorded sound of the sample clips
// (ambient room sound) give 97–100 % of their values, e.g. 128 of 130. 16 values are about two
// seconds of changing sound.
inline constexpr std::size_t kMinInformativeValues = 16;

struct AlignedMatch
{
    double similarity = 0;   // the score over the informative positions of the best shift
    std::size_t overlap = 0; // values compared at that shift, steady ones included
    bool operator==(const AlignedMatch&) const = default;
};

// The alignment score with steady stretches left out: as alignedSimilarity, but at each shift
// only the positions where at least one side is informative count, and a shift needs more
// than 8 of them. Measured on 60 s clips: two different 10 s sounds followed by 50 s of silence
// score 0.925 plainly and 0.59 here; a re-encode scores 0.998, a copy trimmed by 2 s 0.97.
// Without steady values it equals alignedSimilarity.
AlignedMatch informativeSimilarity(const std::uint32_t* a, const std::uint8_t* steadyA, std::size_t na,
                                   const std::uint32_t* b, const std::uint8_t* steadyB, std::size_t nb,
                                   int maxLag);

// Total popcount of a[k] XOR b[k] for k < n, with the widest kernel this CPU runs.
std::uint64_t differingBits(const std::uint32_t* a, const std::uint32_t* b, std::size_t n);
// The name of that kernel ("avx512", "avx2" or "portable"), for benchmarks.
const char* differingBitsKernel();
// The portable kernel alone (tests compare the wide ones against it).
std::uint64_t differingBitsPortable(const std::uint32_t* a, const std::uint32_t* b, std::size_t n);

} // namespace vizeru
