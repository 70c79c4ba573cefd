#pragma once

#include "TmkTypes.h"

namespace tmk {

// Folds per-frame PDQF features into the temporal match kernel features of one video.
// Sums are kept in double so that hour-long videos lose nothing to float round-off; the
// finished features are float32 like the file format.
class TmkAccumulator
{
public:
    TmkAccumulator();

    // feature: kFeatureDim floats of frame t = frameCount().
    void addFrame(const float* feature);
    int64_t frameCount() const { return frames_; }

    // Average, then every cosine/sine vector scaled to length sqrt(a_j). With no frame
    // everything stays zero.
    TmkFeatures finish() const;

private:
    int64_t frames_ = 0;
    std::vector<double> sum_;
    std::vector<double> cos_;
    std::vector<double> sin_;
};

} // namespace tmk
