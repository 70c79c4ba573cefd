/*
 * Converts finished features to and from the binary hash format, in memory and on disk. Writer and
 * Reader handle the little-endian primitives; writeSummary and readSummary share one field order
 * for the prefix and must change together. The full encoding appends the cosine and sine blocks to
 * that prefix. Reading goes through readSummary in each case, so a summary read alone passes the
 * same checks as one read with its blocks, and failed checks surface as TmkError.
 */
#include "TmkFile.h"

#include "FileIo.h"
#include "TmkWeights.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tmk {

namespace {

constexpr char kMagicFormat[4] = {'T', 'M', 'K', '1'};
constexpr char kMagicKind[4] = {'F', 'V', 'E', 'C'};
constexpr char kMagicAlgorithm[4] = {'P', 'D', 'Q', 'F'};
// Far beyond any real period (14,653 frames is the longest), yet small enough that the level-2
// tables built from a hostile value stay bounded.
constexpr int32_t kMaxPeriod = 1'000'000;
// Bounds that real features never reach, so that no score computed from a file can overflow:
// a PDQF coefficient of 64x64 luma stays below 64 * 64 * 255 * 2 / 64 = 32,640, and every
// cosine/sine vector has length sqrt(a_j) < 1.
constexpr float kMaxAverage = 1e6f;
constexpr float kMaxTrig = 1.0f;

// Appends to a vector it does not own, which must outlive it.
class Writer
{
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    void bytes(const char (&b)[4]) { out_.insert(out_.end(), b, b + 4); }
    void u32(uint32_t v)
    {
        // Low byte first, whatever the host's byte order: 2731 (0x0AAB) becomes AB 0A 00 00.
        for (int s = 0; s < 32; s += 8)
            out_.push_back(uint8_t(v >> s));
    }
    void i32(int32_t v) { u32(uint32_t(v)); }
    // Copies the bit pattern, so a float survives a round trip exactly.
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    void floats(const float* v, std::size_t n)
    {
        for (std::size_t k = 0; k < n; ++k)
            f32(v[k]);
    }

private:
    std::vector<uint8_t>& out_;
};

// Cursor over bytes it does not own. Reads call need() before touching the data, so a short input
// throws instead of running past the end.
class Reader
{
public:
    explicit Reader(std::span<const uint8_t> in) : in_(in) {}
    std::size_t position() const { return pos_; }
    // Moves past the four bytes even on a mismatch, so a caller cannot retry the same position
    // with another tag.
    bool magic(const char (&b)[4])
    {
        need(4);
        const bool ok = std::memcmp(in_.data() + pos_, b, 4) == 0;
        pos_ += 4;
        return ok;
    }
    uint32_t u32()
    {
        need(4);
        const uint8_t* p = in_.data() + pos_;
        pos_ += 4;
        // Each byte is widened before its shift: a bare uint8_t would promote to signed int, and a
        // top byte of 0x80 or more would reach the sign bit.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    int32_t i32() { return int32_t(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
    void boundedFloats(float* out, std::size_t n, float bound, const char* what)
    {
        // Checks the whole block first, so truncated input throws before anything is written to
        // out.
        need(4 * n);
        for (std::size_t k = 0; k < n; ++k) {
            out[k] = f32();
            // This test must stay separate from the range test: a NaN compares false with any
            // bound and would pass there.
            if (!std::isfinite(out[k]))
                throw TmkError(std::string("non-finite value in ") + what);
            if (std::fabs(out[k]) > bound)
                throw TmkError(std::string("value out of range in ") + what);
        }
    }

private:
    void need(std::size_t n) const
    {
        // pos_ never exceeds the size, so the subtraction cannot wrap, whereas pos_ + n could for
        // a huge n.
        if (in_.size() - pos_ < n)
            throw TmkError("truncated file");
    }
    std::span<const uint8_t> in_;
    std::size_t pos_ = 0;
};

// Reads and checks the prefix, leaving the reader at the first cosine value. fileSize is passed
// separately because the reader may hold only the prefix.
TmkSummary readSummary(Reader& r, std::size_t fileSize)
{
    if (!r.magic(kMagicFormat) || !r.magic(kMagicKind))
        throw TmkError("not a TMK feature-vector file (bad magic)");
    if (!r.magic(kMagicAlgorithm))
        throw TmkError("unsupported frame-feature algorithm (expected PDQF)");
    TmkSummary s;
    s.framesPerSecond = r.i32();
    const int32_t periodCount = r.i32();
    const int32_t weightCount = r.i32();
    const int32_t dim = r.i32();
    s.frameCount = r.i32();
    if (s.framesPerSecond <= 0)
        throw TmkError("bad frames-per-second " + std::to_string(s.framesPerSecond));
    // The arrays have fixed sizes, so these counts must equal the constants; they are checked,
    // never used to size anything.
    if (periodCount != kPeriodCount || weightCount != kWeightCount || dim != kFeatureDim)
        throw TmkError("unsupported layout: " + std::to_string(periodCount) + " periods, " +
                       std::to_string(weightCount) + " weights, dimension " + std::to_string(dim));
    if (s.frameCount < 0)
        throw TmkError("negative frame count");
    // Tested after the layout, so a file with other counts is reported as an unsupported layout
    // rather than a wrong size. The match is exact: trailing bytes are refused too.
    if (fileSize != kTmkFileSize)
        throw TmkError("file size " + std::to_string(fileSize) + ", expected " +
                       std::to_string(kTmkFileSize));
    // Any period from 1 to kMaxPeriod passes, not just those in kPeriods; compatible() settles
    // whether two files go together.
    for (int32_t& period : s.periods) {
        period = r.i32();
        if (period <= 0 || period > kMaxPeriod)
            throw TmkError("period out of range: " + std::to_string(period));
    }
    r.boundedFloats(s.weights.data(), s.weights.size(), 1.0f, "weights");
    // Scores assume the kernel these weights come from; anything else is not a hash we can compare.
    const auto& kernel = kernelWeights();
    // The tolerance is relative, so small weights are held as tightly as large ones: a weight of
    // 0.01 may be off by 1e-8. Rounding to float, about 6e-8 relative, fits within it.
    for (int j = 0; j < kWeightCount; ++j)
        if (std::fabs(s.weights[j] - kernel[j]) > 1e-6 * kernel[j])
            throw TmkError("weights of another kernel");
    r.boundedFloats(s.average.data(), s.average.size(), kMaxAverage, "average");
    return s;
}

} // namespace

// Frame count and average play no part, so videos of different lengths can be compared. Frame rate
// and periods must match exactly, since together they fix what an angle means in time.
bool compatible(const TmkSummary& a, const TmkSummary& b)
{
    if (a.framesPerSecond != b.framesPerSecond || a.periods != b.periods)
        return false;
    for (int j = 0; j < kWeightCount; ++j) {
        const double x = a.weights[j];
        const double y = b.weights[j];
        // Measured against the larger weight, so the order of a and b does not matter. Two zero
        // weights give 0 > 0, which is false, and count as equal.
        if (std::fabs(x - y) > 1e-6 * std::max(std::fabs(x), std::fabs(y)))
            return false;
    }
    return true;
}

namespace {

// The counts come from the constants, matching the fixed array sizes. The total is 12 bytes of
// tags, 20 of integers, 16 of periods, 128 of weights and 1,024 of average: 1,200.
void writeSummary(Writer& w, const TmkSummary& s)
{
    w.bytes(kMagicFormat);
    w.bytes(kMagicKind);
    w.bytes(kMagicAlgorithm);
    w.i32(s.framesPerSecond);
    w.i32(kPeriodCount);
    w.i32(kWeightCount);
    w.i32(kFeatureDim);
    w.i32(s.frameCount);
    for (int32_t p : s.periods)
        w.i32(p);
    w.floats(s.weights.data(), s.weights.size());
    w.floats(s.average.data(), s.average.size());
}

} // namespace

std::vector<uint8_t> encodeTmkSummary(const TmkSummary& summary)
{
    std::vector<uint8_t> out;
    out.reserve(kTmkPrefixSize);
    Writer w(out);
    writeSummary(w, summary);
    return out;
}

std::vector<uint8_t> encodeTmk(const TmkFeatures& f)
{
    // The format stores no block lengths, so a block of another size would shift the data after it
    // or give a file that the decoders refuse.
    if (f.cosines.size() != kTrigFeatureCount || f.sines.size() != kTrigFeatureCount)
        throw TmkError("incomplete features");
    std::vector<uint8_t> out;
    out.reserve(kTmkFileSize);
    Writer w(out);
    writeSummary(w, f.summary);
    w.floats(f.cosines.data(), f.cosines.size());
    w.floats(f.sines.data(), f.sines.size());
    return out;
}

TmkSummary decodeTmkSummary(std::span<const uint8_t> bytes, std::size_t fileSize)
{
    Reader r(bytes);
    return readSummary(r, fileSize);
}

TmkFeatures decodeTmk(std::span<const uint8_t> bytes)
{
    Reader r(bytes);
    TmkFeatures f;
    // Passing this also proves that the span is exactly kTmkFileSize long, so the two blocks below
    // use up all that remains. They are allocated only after that.
    f.summary = readSummary(r, bytes.size());
    f.cosines.resize(kTrigFeatureCount);
    f.sines.resize(kTrigFeatureCount);
    r.boundedFloats(f.cosines.data(), f.cosines.size(), kMaxTrig, "cosine features");
    r.boundedFloats(f.sines.data(), f.sines.size(), kMaxTrig, "sine features");
    return f;
}

TmkSummary readTmkSummary(const std::string& path)
{
    return readTmkSummaryAt(AT_FDCWD, path.c_str());
}

TmkSummary readTmkSummaryAt(int folder, const char* path)
{
    Fd f;
    const std::size_t size = openForRead(f, folder, path);
    // Only too short a file is refused here, before the read; too long a one is caught by
    // readSummary through size.
    if (size < kTmkPrefixSize)
        throw TmkError("file size " + std::to_string(size) + ", expected " + std::to_string(kTmkFileSize));
    // Only the first page is wanted; default read-ahead fetches 16 KiB per file on a cold cache
    // (twice the bytes from disk for the same answer).
    ::posix_fadvise(f.fd, 0, 0, POSIX_FADV_RANDOM);
    uint8_t buf[kTmkPrefixSize];
    readFully(f.fd, buf, sizeof buf);
    return decodeTmkSummary(std::span<const uint8_t>(buf, sizeof buf), size);
}

TmkFeatures readTmkFeatures(const std::string& path)
{
    Fd f;
    const std::size_t size = openForRead(f, AT_FDCWD, path.c_str());
    // The exact size is known before anything is read or allocated for the blocks.
    if (size != kTmkFileSize)
        throw TmkError("file size " + std::to_string(size) + ", expected " + std::to_string(kTmkFileSize));
    uint8_t prefix[kTmkPrefixSize];
    readFully(f.fd, prefix, sizeof prefix);
    TmkFeatures out;
    out.summary = decodeTmkSummary(std::span<const uint8_t>(prefix, sizeof prefix), size);
    // The cosine and sine blocks are read straight into their vectors and decoded in place (each
    // value is read before it is overwritten), rather than through a second file-sized buffer.
    std::size_t offset = kTmkPrefixSize;
    for (auto [block, what] :
         {std::pair{&out.cosines, "cosine features"}, std::pair{&out.sines, "sine features"}}) {
        block->resize(kTrigFeatureCount);
        auto* bytes = reinterpret_cast<uint8_t*>(block->data());
        const std::size_t n = kTrigFeatureCount * sizeof(float);
        // Each block is 32,768 floats or 131,072 bytes, so the cosines start at byte 1,200 and the
        // sines at 132,272.
        readFully(f.fd, bytes, n, offset);
        offset += n;
        Reader r(std::span<const uint8_t>(bytes, n));
        r.boundedFloats(block->data(), kTrigFeatureCount, kMaxTrig, what);
    }
    return out;
}

// The encoding is complete before the first write, so incomplete features throw with the
// descriptor untouched.
void writeTmk(int fd, const TmkFeatures& features)
{
    writeFully(fd, encodeTmk(features));
}

} // namespace tmk
