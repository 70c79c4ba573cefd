#pragma once

#include "TmkTypes.h"

#include <array>
#include <span>
#include <string>

namespace tmk {

// A 64-bit PDQ-style hash of one second of video: bit 8 i + j is set when PDQF coefficient (i, j)
// of the second's mean feature, i and j below 8 (the lowest frequencies on each axis), lies above
// the median of those 64 coefficients. The lowest frequencies are the ones a logo, a caption or a
// small crop disturbs least (README.md has the measurements against the whole 16 x 16 block).
using FrameHash = uint64_t;
inline constexpr int kHashSide = 8;
inline constexpr int kHashBits = kHashSide * kHashSide;

int hammingDistance(FrameHash a, FrameHash b);

// One hash per second of video (kFramesPerSecond frames each; a last part-second counts when it
// holds at least half a second), and how much picture each second holds: the length of its mean
// feature divided by kQualityUnit, capped at 255. A black or flat grey second scores 0; such
// seconds say nothing about a match.
struct FrameSequence
{
    int32_t frameCount = 0;
    std::vector<FrameHash> hashes;
    std::vector<FrameHash> mirrored; // the same seconds mirrored left to right
    std::vector<uint8_t> quality;

    std::size_t size() const { return hashes.size(); }
    bool operator==(const FrameSequence&) const = default;
};

inline constexpr double kQualityUnit = 16.0;

// Folds frame features into the sequence while the hasher runs; keeps one second's sum only.
class FrameSequenceBuilder
{
public:
    void addFrame(const float* feature);
    FrameSequence finish() const;

private:
    void closeSecond(FrameSequence& into, int frames) const;

    FrameSequence done_;
    std::array<double, kFeatureDim> sum_{};
    int inSecond_ = 0;
};

// The hash and quality of one mean feature. Mirroring the picture's columns turns the cosine of
// horizontal frequency j + 1 into (-1)^(j + 1) times itself, so the mirrored hash is that of the
// feature with the coefficients of even j negated.
FrameHash binarise(const float* feature);
FrameHash binariseMirrored(const float* feature);
uint8_t featureQuality(const float* feature);

// Side file layout, little-endian: "TMKS", version (1), frames per second (15), frames per
// hash (15), hash count n, frame count; then n hashes of 8 bytes, n mirrored hashes of 8 bytes
// and n quality bytes.
inline constexpr std::size_t kSequenceHeaderSize = 24;
inline constexpr uint32_t kSequenceVersion = 1;
// Four weeks of video; a larger count is a damaged file, not a long film.
inline constexpr uint32_t kMaxSequenceLength = 28u * 24 * 3600;

std::size_t sequenceFileSize(std::size_t hashCount);
std::vector<uint8_t> encodeSequence(const FrameSequence& sequence);
// Validates every field and the exact size before allocating; throws TmkError.
FrameSequence decodeSequence(std::span<const uint8_t> bytes);
// Reads a regular file of at most sequenceFileSize(kMaxSequenceLength) bytes; throws TmkError.
FrameSequence readSequence(const std::string& path);
void writeSequence(int fd, const FrameSequence& sequence);

} // namespace tmk
