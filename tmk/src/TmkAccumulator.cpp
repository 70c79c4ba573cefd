/*
 * Reduces a video of any length to fixed-size sums, then to its finished features. addFrame adds
 * the raw feature to a plain sum and the unit-length feature, turned by an angle that depends on
 * the frame's index, to cosine and sine sums per period and coefficient. Frames must therefore
 * come in playing order. finish leaves the sums untouched, so it may be called midway and more
 * frames added after it.
 */
#include "TmkAccumulator.h"

#include "TmkWeights.h"

#include <cmath>
#include <numbers>

namespace tmk {

TmkAccumulator::TmkAccumulator() : sum_(kFeatureDim), cos_(kTrigFeatureCount), sin_(kTrigFeatureCount) {}

void TmkAccumulator::addFrame(const float* feature)
{
    double y[kFeatureDim];
    double norm2 = 0.0;
    for (int k = 0; k < kFeatureDim; ++k) {
        const double v = feature[k];
        sum_[k] += v;
        y[k] = v;
        norm2 += v * v;
    }
    // A frame with no texture (e.g. black) only moves the clock.
    if (norm2 == 0.0) {
        ++frames_;
        return;
    }
    // Unit length gives textured frames equal weight in the cosine and sine sums, whatever their
    // contrast; sum_ has already taken the raw values.
    const double inv = 1.0 / std::sqrt(norm2);
    for (double& v : y)
        v *= inv;

    const int64_t t = frames_;
    for (int p = 0; p < kPeriodCount; ++p) {
        const int64_t period = kPeriods[p];
        // Coefficient 0 has angle 0 at any time, so the cosine is 1 and y is added as it is, while
        // the sine sum stays zero.
        double* __restrict c0 = cos_.data() + TmkFeatures::offset(p, 0);
        for (int k = 0; k < kFeatureDim; ++k)
            c0[k] += y[k];
        // For period 2731, j = 2 and t = 1400, the product 2800 reduces to 69.
        for (int j = 1; j < kWeightCount; ++j) {
            // Reduce j*t modulo the period first: exact in integers, so the angle stays precise
            // however long the video runs.
            const double angle = 2.0 * std::numbers::pi * double((j * t) % period) / double(period);
            const double cs = std::cos(angle);
            const double sn = std::sin(angle);
            double* __restrict c = cos_.data() + TmkFeatures::offset(p, j);
            double* __restrict s = sin_.data() + TmkFeatures::offset(p, j);
            for (int k = 0; k < kFeatureDim; ++k) {
                c[k] += cs * y[k];
                s[k] += sn * y[k];
            }
        }
    }
    ++frames_;
}

namespace {

// Scales one kFeatureDim vector to the given length. A zero vector has no direction and stays
// zero, which also avoids dividing by zero; the sine vectors of coefficient 0 take this path.
void scaleTo(const double* in, float* out, double length)
{
    double norm2 = 0.0;
    for (int k = 0; k < kFeatureDim; ++k)
        norm2 += in[k] * in[k];
    if (norm2 == 0.0) {
        for (int k = 0; k < kFeatureDim; ++k)
            out[k] = 0.0f;
        return;
    }
    const double scale = length / std::sqrt(norm2);
    for (int k = 0; k < kFeatureDim; ++k)
        out[k] = float(in[k] * scale);
}

} // namespace

TmkFeatures TmkAccumulator::finish() const
{
    TmkFeatures f;
    const auto& a = kernelWeights();
    f.summary.frameCount = int32_t(frames_);
    for (int j = 0; j < kWeightCount; ++j)
        f.summary.weights[j] = float(a[j]);
    // Sized before the early return, because encodeTmk rejects blocks of any other size, even for
    // a video without frames.
    f.cosines.assign(kTrigFeatureCount, 0.0f);
    f.sines.assign(kTrigFeatureCount, 0.0f);
    if (frames_ == 0)
        return f;

    // Divides by the full frame count, so black frames pull the average towards zero.
    for (int k = 0; k < kFeatureDim; ++k)
        f.summary.average[k] = float(sum_[k] / double(frames_));
    for (int p = 0; p < kPeriodCount; ++p) {
        for (int j = 0; j < kWeightCount; ++j) {
            const std::size_t o = TmkFeatures::offset(p, j);
            const double length = std::sqrt(a[j]);
            scaleTo(cos_.data() + o, f.cosines.data() + o, length);
            scaleTo(sin_.data() + o, f.sines.data() + o, length);
        }
    }
    return f;
}

} // namespace tmk
