/*
 * Turns one 64x64 RGB frame into 256 float DCT coefficients. The constructor fills the cosine
 * table and its transpose once; lumaFromRgb makes the luma plane that compute then multiplies by
 * the table on the left and by the transpose on the right. compute only reads the tables, so one
 * object serves any number of frames.
 */
#include "PdqfFeature.h"

#include <cmath>
#include <numbers>

namespace tmk {

PdqfFeature::PdqfFeature()
{
    const double scale = std::sqrt(2.0 / kFrameSide);
    for (int i = 0; i < kDctSize; ++i) {
        for (int k = 0; k < kFrameSide; ++k) {
            // The factor i + 1 skips the constant row: row 0 is already the first cosine, starting
            // at 0.1768 * cos(pi / 128), about 0.1767.
            const double v = scale * std::cos(std::numbers::pi * (i + 1) * (2 * k + 1) / (2.0 * kFrameSide));
            dct_[i * kFrameSide + k] = float(v);
            dctTransposed_[k * kDctSize + i] = float(v);
        }
    }
}

void PdqfFeature::lumaFromRgb(const uint8_t* rgb, float* luma)
{
    for (int p = 0; p < kFramePixels; ++p) {
        const uint8_t* px = rgb + 3 * p;
        luma[p] = 0.299f * float(px[0]) + 0.587f * float(px[1]) + 0.114f * float(px[2]);
    }
}

// __restrict promises that out does not overlap luma.
void PdqfFeature::compute(const float* __restrict luma, float* __restrict out) const
{
    // T = D A (16 x 64), then B = T D^T (16 x 16). Both inner loops run along contiguous rows so
    // that they vectorise.
    float t[kDctSize * kFrameSide];
    for (int i = 0; i < kDctSize; ++i) {
        float* __restrict row = t + i * kFrameSide;
        for (int c = 0; c < kFrameSide; ++c)
            row[c] = 0.0f;
        for (int r = 0; r < kFrameSide; ++r) {
            const float d = dct_[i * kFrameSide + r];
            const float* __restrict a = luma + r * kFrameSide;
            for (int c = 0; c < kFrameSide; ++c)
                row[c] += d * a[c];
        }
    }
    for (int i = 0; i < kDctSize; ++i) {
        float* __restrict b = out + i * kDctSize;
        for (int j = 0; j < kDctSize; ++j)
            b[j] = 0.0f;
        // B[i][j] sums T[i][c] * D[j][c] over c; the transpose puts the 16 factors for one c side
        // by side.
        for (int c = 0; c < kFrameSide; ++c) {
            const float v = t[i * kFrameSide + c];
            const float* __restrict dt = dctTransposed_.data() + c * kDctSize;
            for (int j = 0; j < kDctSize; ++j)
                b[j] += v * dt[j];
        }
    }
}

} // namespace tmk
