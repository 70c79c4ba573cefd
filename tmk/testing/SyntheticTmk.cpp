#include "SyntheticTmk.h"

#include "TmkFile.h"
#include "TmkWeights.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tmk::synthetic {

namespace {

void gaussian(std::mt19937_64& rng, float* out, int n)
{
    std::normal_distribution<float> g;
    for (int k = 0; k < n; ++k)
        out[k] = g(rng);
}

void scaleTo(float* v, int n, double length)
{
    double norm2 = 0.0;
    for (int k = 0; k < n; ++k)
        norm2 += double(v[k]) * v[k];
    const double s = norm2 > 0.0 ? length / std::sqrt(norm2) : 0.0;
    for (int k = 0; k < n; ++k)
        v[k] = float(v[k] * s);
}

double length(const float* v, int n)
{
    double norm2 = 0.0;
    for (int k = 0; k < n; ++k)
        norm2 += double(v[k]) * v[k];
    return std::sqrt(norm2);
}

void perturb(float* v, int n, double noise, std::mt19937_64& rng)
{
    const double len = length(v, n);
    if (len == 0.0)
        return;
    std::normal_distribution<double> g;
    const double sigma = noise * len / std::sqrt(double(n));
    for (int k = 0; k < n; ++k)
        v[k] = float(v[k] + sigma * g(rng));
    scaleTo(v, n, len);
}

} // namespace

TmkFeatures randomFeatures(std::mt19937_64& rng, double shared, uint64_t sharedSeed)
{
    TmkFeatures f;
    const auto& a = kernelWeights();
    for (int j = 0; j < kWeightCount; ++j)
        f.summary.weights[j] = float(a[j]);
    std::uniform_int_distribution<int32_t> frames(15, 15 * 600);
    f.summary.frameCount = frames(rng);

    float own[kFeatureDim];
    gaussian(rng, own, kFeatureDim);
    scaleTo(own, kFeatureDim, 1.0);
    std::mt19937_64 sharedRng(sharedSeed);
    float common[kFeatureDim];
    gaussian(sharedRng, common, kFeatureDim);
    scaleTo(common, kFeatureDim, 1.0);
    // Magnitudes like real PDQF averages (tens to hundreds).
    for (int k = 0; k < kFeatureDim; ++k)
        f.summary.average[k] = float(100.0 * (own[k] + shared * common[k]));

    f.cosines.assign(kTrigFeatureCount, 0.0f);
    f.sines.assign(kTrigFeatureCount, 0.0f);
    for (int p = 0; p < kPeriodCount; ++p) {
        for (int j = 0; j < kWeightCount; ++j) {
            float* c = f.cosines.data() + TmkFeatures::offset(p, j);
            gaussian(rng, c, kFeatureDim);
            scaleTo(c, kFeatureDim, std::sqrt(a[j]));
            if (j > 0) {
                float* s = f.sines.data() + TmkFeatures::offset(p, j);
                gaussian(rng, s, kFeatureDim);
                scaleTo(s, kFeatureDim, std::sqrt(a[j]));
            }
        }
    }
    return f;
}

TmkFeatures nearCopy(const TmkFeatures& f, double noise, std::mt19937_64& rng)
{
    TmkFeatures g = f;
    perturb(g.summary.average.data(), kFeatureDim, noise, rng);
    for (std::size_t o = 0; o < kTrigFeatureCount; o += kFeatureDim) {
        perturb(g.cosines.data() + o, kFeatureDim, noise, rng);
        perturb(g.sines.data() + o, kFeatureDim, noise, rng);
    }
    return g;
}

void writeFile(const std::string& path, const TmkFeatures& f, bool prefixOnly)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw TmkError(path + ": " + std::strerror(errno));
    const std::vector<uint8_t> bytes = encodeTmk(f);
    const std::size_t n = prefixOnly ? kTmkPrefixSize : bytes.size();
    bool ok = ::write(fd, bytes.data(), n) == ssize_t(n);
    if (ok && prefixOnly)
        ok = ::ftruncate(fd, off_t(kTmkFileSize)) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        throw TmkError(path + ": write failed");
}

} // namespace tmk::synthetic
