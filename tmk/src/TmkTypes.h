#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tmk {

// Frames arrive from ffmpeg already squashed to 64x64 RGB at a constant 15 fps.
inline constexpr int kFrameSide = 64;
inline constexpr int kFramePixels = kFrameSide * kFrameSide;
inline constexpr std::size_t kFrameBytes = kFramePixels * 3;
inline constexpr int32_t kFramesPerSecond = 15;

inline constexpr int kPeriodCount = 4;
inline constexpr int kWeightCount = 32;
inline constexpr int kFeatureDim = 256;
// Periods in frames; all prime so that no two share a harmonic.
inline constexpr std::array<int32_t, kPeriodCount> kPeriods{2731, 4391, 9767, 14653};

// Number of floats in the cosine (or sine) block: period, then coefficient, then dimension.
inline constexpr std::size_t kTrigFeatureCount = std::size_t(kPeriodCount) * kWeightCount * kFeatureDim;

// Unreadable, malformed or mutually incompatible hash files.
class TmkError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Everything level 1 needs: the header fields and the pure average. This is the file's prefix.
struct TmkSummary
{
    int32_t framesPerSecond = kFramesPerSecond;
    int32_t frameCount = 0;
    std::array<int32_t, kPeriodCount> periods = kPeriods;
    std::array<float, kWeightCount> weights{};
    std::array<float, kFeatureDim> average{}; // un-normalised mean of the frame features
};

struct TmkFeatures
{
    TmkSummary summary;
    std::vector<float> cosines; // kTrigFeatureCount
    std::vector<float> sines;   // kTrigFeatureCount; the coefficient-0 blocks stay zero

    static constexpr std::size_t offset(int period, int coefficient)
    {
        return (std::size_t(period) * kWeightCount + std::size_t(coefficient)) * kFeatureDim;
    }
    const float* cosine(int period, int coefficient) const
    {
        return cosines.data() + offset(period, coefficient);
    }
    const float* sine(int period, int coefficient) const
    {
        return sines.data() + offset(period, coefficient);
    }
};

// Two hashes can only be compared when they were made with the same parameters.
bool compatible(const TmkSummary& a, const TmkSummary& b);

} // namespace tmk
