#pragma once

#include "TmkTypes.h"

namespace tmk {

// PDQF frame feature: the 16x16 low-frequency DCT block (DC row and column left out) of a
// 64x64 float luma plane, unquantised. No downscaling, since frames already arrive at 64x64.
class PdqfFeature
{
public:
    static constexpr int kDctSize = 16;

    PdqfFeature();

    // Y = 0.299 R + 0.587 G + 0.114 B in float32, no rounding. rgb holds kFrameBytes bytes.
    static void lumaFromRgb(const uint8_t* rgb, float* luma);

    // luma: kFramePixels floats, row-major. out: kFeatureDim floats, out[16 i + j] = (D A D^T)[i][j].
    void compute(const float* luma, float* out) const;

    // D[i][k] = sqrt(2/64) cos(pi (i+1) (2k+1) / 128).
    float dct(int i, int k) const { return dct_[i * kFrameSide + k]; }

private:
    std::array<float, kDctSize * kFrameSide> dct_;           // D, 16 x 64
    std::array<float, kFrameSide * kDctSize> dctTransposed_; // D^T, 64 x 16
};

} // namespace tmk
