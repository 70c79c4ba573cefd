// The per-second frame hashes: how they are formed from PDQF features, the side file that holds
// them (round trip and hostile variants) and the mirror relation.

#include "FrameSequence.h"
#include "PdqfFeature.h"
#include "TmkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <functional>
#include <numbers>
#include <sys/stat.h>
#include <unistd.h>

namespace tmk {
namespace {

// A 64x64 luma picture with structure on both axes, and its features.
std::vector<float> picture(int seed, bool mirrored = false)
{
    std::vector<float> luma(kFramePixels);
    for (int r = 0; r < kFrameSide; ++r)
        for (int c = 0; c < kFrameSide; ++c) {
            // The formula is evaluated at the reflected column, so column 0 of the mirrored
            // picture equals column 63 of the plain one exactly.
            const int x = mirrored ? kFrameSide - 1 - c : c;
            luma[std::size_t(r * kFrameSide + c)] =
                float(128 + 60 * std::sin(0.11 * (seed + 1) * x + 0.07 * r) +
                      40 * std::cos(0.05 * r * (seed % 3 + 1)) +
                      30 * std::tanh(0.2 * (x - 20 - 3 * seed)) * (r < 30 ? 1 : 0.3));
        }
    return luma;
}

std::vector<float> featureOf(const std::vector<float>& luma)
{
    // Built once and shared by all calls.
    static const PdqfFeature pdqf;
    std::vector<float> f(kFeatureDim);
    pdqf.compute(luma.data(), f.data());
    return f;
}

FrameSequence sequenceOf(int frames, int seed = 0)
{
    FrameSequenceBuilder b;
    // The seed advances once per second, so the frames within one second are identical while
    // neighbouring seconds differ.
    for (int t = 0; t < frames; ++t)
        b.addFrame(featureOf(picture(seed + t / kFramesPerSecond)).data());
    return b.finish();
}

TEST(FrameSequence, OneHashPerSecondAndALastPartSecondFromHalfASecond)
{
    struct Case
    {
        int frames;
        std::size_t hashes;
    };
    // At 15 frames a second, a remainder of 8 or more frames earns a hash of its own: 22 = 15 + 7
    // gives one, 23 = 15 + 8 gives two, and 284 = 18 * 15 + 14 gives nineteen.
    for (const Case c : {Case{0, 0}, {7, 0}, {8, 1}, {15, 1}, {22, 1}, {23, 2}, {30, 2}, {284, 19}}) {
        const FrameSequence s = sequenceOf(c.frames);
        EXPECT_EQ(s.frameCount, c.frames);
        EXPECT_EQ(s.size(), c.hashes) << c.frames << " frames";
        EXPECT_EQ(s.quality.size(), c.hashes);
    }
}

TEST(FrameSequence, HashIsTheLowBlockAgainstItsMedianAndQualityTheFeatureLength)
{
    // Coefficient (i, j) of the low 8 x 8 block set to 8 i + j: the median is the 33rd value,
    // 32, so bits 33..63 are set; coefficients outside the block play no part.
    std::vector<float> f(kFeatureDim, 1000.0f);
    // Feature rows are 16 wide, hence the stride. The 1000s left outside the block would raise the
    // median if they were counted by mistake.
    for (int i = 0; i < kHashSide; ++i)
        for (int j = 0; j < kHashSide; ++j)
            f[std::size_t(16 * i + j)] = float(kHashSide * i + j);
    EXPECT_EQ(binarise(f.data()), 0xfffffffe00000000ull);

    const std::vector<float> zero(kFeatureDim, 0.0f);
    // Every coefficient equals the median, and only values strictly above it set a bit.
    EXPECT_EQ(binarise(zero.data()), 0u);
    EXPECT_EQ(featureQuality(zero.data()), 0);
    std::vector<float> one(kFeatureDim, 0.0f);
    // With a single non-zero coefficient the feature length is that coefficient, so 10 units give
    // quality 10; the far larger value below must stop at 255 instead of wrapping round.
    one[5] = float(10 * kQualityUnit);
    EXPECT_EQ(featureQuality(one.data()), 10);
    one[5] = 1e6f;
    EXPECT_EQ(featureQuality(one.data()), 255);

    // A black second says nothing; a textured one does.
    FrameSequenceBuilder b;
    for (int t = 0; t < kFramesPerSecond; ++t)
        b.addFrame(zero.data());
    for (int t = 0; t < kFramesPerSecond; ++t)
        b.addFrame(featureOf(picture(3)).data());
    const FrameSequence s = b.finish();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s.quality[0], 0);
    EXPECT_GT(s.quality[1], 20);
}

TEST(FrameSequence, MirroredHashIsTheHashOfTheMirroredPicture)
{
    for (int seed = 0; seed < 6; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<float> f = featureOf(picture(seed));
        const std::vector<float> g = featureOf(picture(seed, true));
        // Without this gap, a binariseMirrored that did no mirroring could pass the two checks
        // below.
        EXPECT_GT(hammingDistance(binarise(f.data()), binarise(g.data())), 16); // mirroring matters
        // Equal but for float round-off at the median.
        EXPECT_LE(hammingDistance(binariseMirrored(f.data()), binarise(g.data())), 2);
        // Mirroring twice gives the original back, so the relation has to hold in both directions.
        EXPECT_LE(hammingDistance(binariseMirrored(g.data()), binarise(f.data())), 2);
    }
}

std::vector<uint8_t> encoded(int frames)
{
    return encodeSequence(sequenceOf(frames, 4));
}

TEST(FrameSequence, EncodingRoundTripsThroughAFile)
{
    test::TempDir dir;
    const FrameSequence s = sequenceOf(100, 2);
    const std::string path = dir.file("a.seq");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    writeSequence(fd, s);
    ::close(fd);
    EXPECT_EQ(test::readFile(path).size(), sequenceFileSize(s.size()));
    EXPECT_EQ(sequenceFileSize(7), kSequenceHeaderSize + 7 * 17);
    EXPECT_EQ(readSequence(path), s);
    // A sequence without hashes is valid and must survive the trip too.
    EXPECT_EQ(decodeSequence(encodeSequence(FrameSequence{})), FrameSequence{});
}

// Overwrites four bytes, lowest first. The caller must make sure that at + 4 does not exceed the
// size.
void putU32(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = uint8_t(v >> (8 * i));
}

TEST(FrameSequence, DamagedFilesAreRefused)
{
    struct Damage
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> apply;
        const char* reason;
    };
    // Each damage is applied to a valid 100-frame sequence, which has 7 hashes (6 * 15 + 10
    // frames). The hash count sits at offset 16 and the frame count at 20, so writing 15 frames
    // there implies one hash and contradicts the 7. The .tmk case overwrites the version field as
    // well, yet the magic has to be the reason given.
    const Damage cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "truncated"},
        {"header cut", [](auto& b) { b.resize(20); }, "truncated"},
        {"bad magic", [](auto& b) { b[0] = 'X'; }, "bad magic"},
        {"a .tmk file", [](auto& b) { std::copy_n("TMK1FVEC", 8, b.begin()); }, "bad magic"},
        {"newer version", [](auto& b) { putU32(b, 4, 2); }, "version 2"},
        {"other frame rate", [](auto& b) { putU32(b, 8, 25); }, "frame rate"},
        {"other frames per hash", [](auto& b) { putU32(b, 12, 30); }, "frame rate"},
        {"count disagrees with frames", [](auto& b) { putU32(b, 20, 15); }, "counts"},
        {"huge count",
         [](auto& b) {
             // At 17 bytes a hash this count would need about 73 GB, so it has to be refused by
             // comparing the counts. Even the largest positive frame count, written next, yields
             // only some 143 million hashes.
             putU32(b, 16, 0xffffffffu);
             putU32(b, 20, 0x7fffffffu);
         },
         "counts"},
        {"frame count negative", [](auto& b) { putU32(b, 20, 0x80000000u); }, "counts"},
        {"one byte short", [](auto& b) { b.pop_back(); }, "size"},
        {"one byte more", [](auto& b) { b.push_back(0); }, "size"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bytes = encoded(100);
        d.apply(bytes);
        try {
            decodeSequence(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const TmkError& e) {
            // Matching the reason catches a file that is refused by the wrong check.
            EXPECT_NE(std::string(e.what()).find(d.reason), std::string::npos) << e.what();
        }
    }
}

TEST(FrameSequence, ReaderRefusesWhatIsNotAWholeRegularFile)
{
    test::TempDir dir;
    const std::vector<uint8_t> bytes = encoded(60);
    test::writeText(dir.file("cut.seq"), std::string(bytes.begin(), bytes.end() - 3));
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did not
    // guard against it would hang here.
    ASSERT_EQ(::mkfifo(dir.file("fifo.seq").c_str(), 0600), 0);
    // The empty name stands for the folder itself.
    for (const std::string name : {"missing.seq", "cut.seq", "fifo.seq", ""}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(readSequence(name.empty() ? dir.path() : dir.file(name)), TmkError);
    }
}

} // namespace
} // namespace tmk
