/*
 * Condenses per-frame features into a hash, a mirrored hash and a quality byte per second, and
 * converts that sequence to and from its file form. FrameSequenceBuilder sums features until a
 * second is full, then hashes their mean; finish() adds a last part-second if it is long enough.
 * hashCountFor() ties the number of hashes to the number of frames for builder, encoder and
 * decoder alike, so a change there affects all three. decodeSequence() checks every header field
 * before it reads the arrays.
 */
#include "FrameSequence.h"

#include "FileIo.h"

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

constexpr char kMagic[4] = {'T', 'M', 'K', 'S'};

void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Lowest byte first, whatever the host's own order: 0x01020304 is stored as 04 03 02 01, and
    // getU32() reverses it.
    for (int s = 0; s < 32; s += 8)
        out.push_back(uint8_t(v >> s));
}

uint32_t getU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Hashes a short file keeps: a last part-second counts from half a second on.
std::size_t hashCountFor(int64_t frames)
{
    // The half is rounded up. With 15 frames per second, for example, it is 8: 22 frames give one
    // hash and 23 give two.
    return std::size_t(frames / kFramesPerSecond + (frames % kFramesPerSecond >= (kFramesPerSecond + 1) / 2));
}

} // namespace

int hammingDistance(FrameHash a, FrameHash b)
{
    // The exclusive or leaves a 1 where the hashes differ: 1100 and 1010 give 0110, a distance of
    // 2.
    return std::popcount(a ^ b);
}

namespace {

FrameHash binariseBlock(const float* feature, bool mirrored)
{
    std::array<float, kHashBits> block;
    for (int i = 0; i < kHashSide; ++i)
        for (int j = 0; j < kHashSide; ++j) {
            // Rows of the feature are 16 values apart; only the first kHashSide columns of the
            // first kHashSide rows count. The mirrored form negates columns 0, 2, 4 and so on
            // before the median is taken, so its threshold comes from the changed values.
            const float v = feature[16 * i + j];
            block[std::size_t(kHashSide * i + j)] = mirrored && j % 2 == 0 ? -v : v;
        }
    // nth_element reorders its input, so it works on a copy; block must keep its positions, which
    // become bit numbers.
    std::array<float, kHashBits> sorted = block;
    const auto middle = sorted.begin() + kHashBits / 2;
    std::nth_element(sorted.begin(), middle, sorted.end());
    const float median = *middle;
    FrameHash h = 0;
    // The comparison is strict, so values equal to the median give 0 bits. Of 1, 2, 3, 4 the
    // element at the middle index is 3, and only 4 sets its bit; a block of equal values hashes to
    // 0.
    for (int k = 0; k < kHashBits; ++k)
        if (block[std::size_t(k)] > median)
            h |= FrameHash(1) << k;
    return h;
}

} // namespace

FrameHash binarise(const float* feature)
{
    return binariseBlock(feature, false);
}

FrameHash binariseMirrored(const float* feature)
{
    return binariseBlock(feature, true);
}

uint8_t featureQuality(const float* feature)
{
    double norm2 = 0;
    for (int k = 0; k < kFeatureDim; ++k)
        norm2 += double(feature[k]) * double(feature[k]);
    const double q = std::sqrt(norm2) / kQualityUnit;
    // Capped before the cast so that it fits a byte: a quotient of 3.7 gives 3, and 300 gives 255.
    return uint8_t(std::min(255.0, std::floor(q)));
}

void FrameSequenceBuilder::addFrame(const float* feature)
{
    for (int k = 0; k < kFeatureDim; ++k)
        sum_[std::size_t(k)] += feature[k];
    ++done_.frameCount;
    if (++inSecond_ == kFramesPerSecond) {
        closeSecond(done_, inSecond_);
        sum_.fill(0.0);
        inSecond_ = 0;
    }
}

// Appends to all three arrays together, which keeps them equally long. The divisor is the number
// of frames actually summed, so a part-second gets a true mean; it must not be 0.
void FrameSequenceBuilder::closeSecond(FrameSequence& into, int frames) const
{
    std::array<float, kFeatureDim> mean;
    for (int k = 0; k < kFeatureDim; ++k)
        mean[std::size_t(k)] = float(sum_[std::size_t(k)] / frames);
    into.hashes.push_back(binarise(mean.data()));
    into.mirrored.push_back(binariseMirrored(mean.data()));
    into.quality.push_back(featureQuality(mean.data()));
}

FrameSequence FrameSequenceBuilder::finish() const
{
    // Works on a copy, so the builder is unchanged and can take more frames. Right after a full
    // second the counts already agree, so closeSecond() is never called here with 0 frames.
    FrameSequence out = done_;
    if (out.hashes.size() < hashCountFor(out.frameCount))
        closeSecond(out, inSecond_);
    return out;
}

std::size_t sequenceFileSize(std::size_t hashCount)
{
    return kSequenceHeaderSize + hashCount * (2 * sizeof(FrameHash) + 1);
}

std::vector<uint8_t> encodeSequence(const FrameSequence& s)
{
    // The file stores a single count for all three arrays, so unequal lengths could not be read
    // back.
    if (s.quality.size() != s.hashes.size() || s.mirrored.size() != s.hashes.size() ||
        s.hashes.size() != hashCountFor(s.frameCount) || s.hashes.size() > kMaxSequenceLength)
        throw TmkError("inconsistent frame sequence");
    std::vector<uint8_t> out;
    out.reserve(sequenceFileSize(s.size()));
    out.insert(out.end(), kMagic, kMagic + 4);
    putU32(out, kSequenceVersion);
    putU32(out, uint32_t(kFramesPerSecond));
    putU32(out, uint32_t(kFramesPerSecond));
    putU32(out, uint32_t(s.size()));
    putU32(out, uint32_t(s.frameCount));
    // All plain hashes come first, then all mirrored ones, then the quality bytes;
    // decodeSequence() walks the same order.
    for (const auto* block : {&s.hashes, &s.mirrored})
        for (const FrameHash h : *block) {
            putU32(out, uint32_t(h));
            putU32(out, uint32_t(h >> 32));
        }
    out.insert(out.end(), s.quality.begin(), s.quality.end());
    return out;
}

FrameSequence decodeSequence(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kSequenceHeaderSize)
        throw TmkError("truncated frame sequence");
    const uint8_t* p = bytes.data();
    if (std::memcmp(p, kMagic, 4) != 0)
        throw TmkError("not a frame sequence file (bad magic)");
    if (const uint32_t version = getU32(p + 4); version != kSequenceVersion)
        throw TmkError("frame sequence version " + std::to_string(version) + ", expected " +
                       std::to_string(kSequenceVersion));
    if (getU32(p + 8) != uint32_t(kFramesPerSecond) || getU32(p + 12) != uint32_t(kFramesPerSecond))
        throw TmkError("frame sequence of another frame rate");
    const uint32_t count = getU32(p + 16);
    const uint32_t frames = getU32(p + 20);
    // Bounds the count before anything is allocated from it, and keeps frames within what the
    // int32_t cast below can hold.
    if (count > kMaxSequenceLength || frames > uint32_t(INT32_MAX) || hashCountFor(frames) != count)
        throw TmkError("frame sequence counts out of range");
    // An exact match refuses trailing bytes and lets the loops below advance through the arrays
    // without further bounds checks.
    if (bytes.size() != sequenceFileSize(count))
        throw TmkError("frame sequence size " + std::to_string(bytes.size()) + ", expected " +
                       std::to_string(sequenceFileSize(count)));
    FrameSequence s;
    s.frameCount = int32_t(frames);
    s.hashes.resize(count);
    s.mirrored.resize(count);
    p += kSequenceHeaderSize;
    for (auto* block : {&s.hashes, &s.mirrored})
        for (FrameHash& h : *block) {
            h = FrameHash(getU32(p)) | FrameHash(getU32(p + 4)) << 32;
            p += 8;
        }
    s.quality.assign(p, p + count);
    return s;
}

FrameSequence readSequence(const std::string& path)
{
    Fd f;
    const std::size_t size = openForRead(f, AT_FDCWD, path.c_str());
    // Refuses an oversized file before its buffer is allocated.
    if (size < kSequenceHeaderSize || size > sequenceFileSize(kMaxSequenceLength))
        throw TmkError("frame sequence size " + std::to_string(size) + " out of range");
    std::vector<uint8_t> bytes(size);
    readFully(f.fd, bytes.data(), size, 0, "truncated frame sequence");
    return decodeSequence(bytes);
}

void writeSequence(int fd, const FrameSequence& sequence)
{
    writeFully(fd, encodeSequence(sequence));
}

} // namespace tmk
