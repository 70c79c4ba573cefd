// The .tmk reader and writer against the reference files, hostile variants of them, and the
// list-file parser.

#include "TmkFile.h"
#include "ListFile.h"
#include "TmkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tmk {
namespace {

std::vector<uint8_t> bytesOf(const std::string& path)
{
    const std::string s = test::readFile(path);
    return {s.begin(), s.end()};
}

TEST(TmkFile, LayoutSizes)
{
    // The prefix is a 48-byte header, 32 float weights (128 bytes, offsets 48 to 175) and 256
    // average floats (1024 bytes), which makes 1200. The remaining 262144 bytes hold the cosines
    // and then the sines. The offsets in kBadFiles depend on these numbers.
    EXPECT_EQ(kTmkPrefixSize, 1200u);
    EXPECT_EQ(kTmkFileSize, 263344u);
}

// Decoding and re-encoding every reference file gives it back byte for byte.
TEST(TmkFile, ReferenceFilesRoundTripExactly)
{
    for (const char* name : {"chair-19-sd-bar", "doorknob-hd-no-bar", "pattern-longer-no-bar"}) {
        const std::string path = test::sampleHash(name);
        const std::vector<uint8_t> original = bytesOf(path);
        const TmkFeatures f = readTmkFeatures(path);
        EXPECT_EQ(f.summary.framesPerSecond, 15);
        EXPECT_GT(f.summary.frameCount, 0);
        EXPECT_EQ(f.summary.periods, kPeriods);
        EXPECT_TRUE(encodeTmk(f) == original) << name;
        // The summary encoder must give exactly the first kTmkPrefixSize bytes of the full
        // encoding, so the two encoders cannot drift apart in layout.
        const std::vector<uint8_t> prefix(original.begin(), original.begin() + kTmkPrefixSize);
        EXPECT_TRUE(encodeTmkSummary(f.summary) == prefix) << name;

        // The prefix-only reader takes its own path through the file, so its fields are compared
        // with those of the full reader.
        const TmkSummary s = readTmkSummary(path);
        EXPECT_EQ(s.frameCount, f.summary.frameCount);
        EXPECT_EQ(s.average, f.summary.average);
    }
    // A known absolute count is needed as well: a field misread and miswritten in the same way
    // would still survive the round trip.
    EXPECT_EQ(readTmkSummary(test::sampleHash("chair-19-sd-bar")).frameCount, 284);
}

TEST(TmkFile, WrittenFileReadsBack)
{
    test::TempDir dir;
    TmkFeatures f = readTmkFeatures(test::sampleHash("chair-20-sd-bar"));
    // A frame count of our own shows that the writer takes the header from the struct it is given.
    f.summary.frameCount = 12345;
    const std::string path = dir.file("out.tmk");
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // writeTmk works on a descriptor that is already open. Closing it stays with the caller,
        // and here that happens before the file is read back.
        writeTmk(fd, f);
        ::close(fd);
    }
    const TmkFeatures back = readTmkFeatures(path);
    EXPECT_EQ(back.summary.frameCount, 12345);
    EXPECT_EQ(back.cosines, f.cosines);
    EXPECT_EQ(back.sines, f.sines);
}

// Overwrites four bytes in place, lowest byte first: 255 becomes ff 00 00 00. The caller must make
// sure that at + 3 lies inside the vector, as nothing here checks it.
void putU32(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

struct BadFile
{
    const char* name;
    // Edits a complete, valid file in place, so it may rely on every offset of the layout being
    // there.
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message; // part of the error text
    // True for damage within the prefix and also for a wrong file size, because the summary reader
    // checks the size of the whole file although it decodes only the start.
    bool prefixReaderSeesIt;
};

// Each ordered comparison with NaN is false, so a plain range check can let it through. That is
// why weights, cosines and sines have NaN cases of their own.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Offsets used below: magics in bytes 0 to 7, algorithm tag at 8, frames per second at 12, period
// count at 16, weight count at 20, dimension at 24, frame count at 28, periods from 32 (44 is the
// fourth), weights from 48, average from 176, cosines from kTmkPrefixSize, sines up to the end.
// Counts are signed, so uint32_t(-1) is stored as ff ff ff ff and must be read as negative. Values
// such as 3e30f are finite and still refused, so testing for infinity and NaN alone would not be
// enough.
const BadFile kBadFiles[] = {
    {"empty", [](auto& b) { b.clear(); }, "", true},
    {"header cut short", [](auto& b) { b.resize(20); }, "", true},
    {"prefix only", [](auto& b) { b.resize(kTmkPrefixSize); }, "size", true},
    {"one byte short", [](auto& b) { b.pop_back(); }, "size", true},
    {"one byte over", [](auto& b) { b.push_back(0); }, "size", true},
    {"oversized", [](auto& b) { b.resize(b.size() * 4); }, "size", true},
    {"format magic", [](auto& b) { b[0] = 'X'; }, "magic", true},
    {"kind magic", [](auto& b) { b[7] = 'X'; }, "magic", true},
    {"algorithm tag", [](auto& b) { std::memcpy(b.data() + 8, "PDQ8", 4); }, "PDQF", true},
    {"zero fps", [](auto& b) { putU32(b, 12, 0); }, "frames-per-second", true},
    {"five periods", [](auto& b) { putU32(b, 16, 5); }, "layout", true},
    {"huge period count", [](auto& b) { putU32(b, 16, 0x7fffffff); }, "layout", true},
    {"negative weight count", [](auto& b) { putU32(b, 20, uint32_t(-32)); }, "layout", true},
    {"dimension 255", [](auto& b) { putU32(b, 24, 255); }, "layout", true},
    {"negative frame count", [](auto& b) { putU32(b, 28, uint32_t(-1)); }, "frame count", true},
    {"zero period", [](auto& b) { putU32(b, 32, 0); }, "period", true},
    {"huge period", [](auto& b) { putU32(b, 44, 0x7fffffff); }, "period", true},
    {"NaN weight", [](auto& b) { putU32(b, 48 + 4 * 3, std::bit_cast<uint32_t>(kNaN)); }, "weights", true},
    {"negative weight", [](auto& b) { putU32(b, 48, std::bit_cast<uint32_t>(-0.5f)); }, "weight", true},
    {"weights of another kernel", [](auto& b) { putU32(b, 48 + 4 * 7, std::bit_cast<uint32_t>(0.05f)); },
     "another kernel", true},
    {"zero weights", [](auto& b) { std::fill(b.begin() + 48, b.begin() + 176, 0); }, "another kernel", true},
    {"huge average", [](auto& b) { putU32(b, 176, std::bit_cast<uint32_t>(3e30f)); }, "average", true},
    {"huge cosine", [](auto& b) { putU32(b, kTmkPrefixSize + 8, std::bit_cast<uint32_t>(-1e30f)); }, "cosine",
     false},
    {"infinite average",
     [](auto& b) { putU32(b, 176 + 4 * 9, std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity())); },
     "average", true},
    {"NaN cosine", [](auto& b) { putU32(b, kTmkPrefixSize + 4000, std::bit_cast<uint32_t>(kNaN)); }, "cosine",
     false},
    {"NaN sine", [](auto& b) { putU32(b, kTmkFileSize - 4, std::bit_cast<uint32_t>(kNaN)); }, "sine", false},
};

TEST(TmkFile, DamagedFilesAreRejected)
{
    const std::vector<uint8_t> good = bytesOf(test::sampleHash("chair-19-sd-bar"));
    test::TempDir dir;
    for (const BadFile& bad : kBadFiles) {
        SCOPED_TRACE(bad.name);
        // Each case starts from a fresh copy, so an error can only come from its own damage.
        std::vector<uint8_t> bytes = good;
        bad.damage(bytes);
        // EXPECT_THROW would not show the text, and the text tells whether the intended check
        // fired. ADD_FAILURE only records a failure and throws nothing, so it does not end up in
        // the catch block.
        try {
            decodeTmk(bytes);
            ADD_FAILURE() << "decoded";
        } catch (const TmkError& e) {
            EXPECT_NE(std::string(e.what()).find(bad.message), std::string::npos) << e.what();
        }
        // The same path serves every case. This works because writeText truncates: the tail of the
        // four times larger "oversized" file must not remain behind the next one.
        const std::string path = dir.file("bad.tmk");
        test::writeText(path, std::string(bytes.begin(), bytes.end()));
        EXPECT_THROW(readTmkFeatures(path), TmkError);
        // Level 1 reads the prefix only, so damage behind it goes unnoticed there.
        if (bad.prefixReaderSeesIt)
            EXPECT_THROW(readTmkSummary(path), TmkError);
        else
            EXPECT_NO_THROW(readTmkSummary(path));
    }
}

TEST(TmkFile, UnreadablePathsAreRejected)
{
    test::TempDir dir;
    // The second path is the folder itself. POSIX lets a folder be opened for reading, so a
    // successful open is not enough to accept a path.
    for (const std::string& path : {dir.file("missing.tmk"), dir.path()}) {
        EXPECT_THROW(readTmkFeatures(path), TmkError) << path;
        EXPECT_THROW(readTmkSummary(path), TmkError) << path;
    }
}

TEST(TmkFile, CompatibilityNeedsSameFpsPeriodsAndWeights)
{
    const TmkSummary base = readTmkSummary(test::sampleHash("chair-19-sd-bar"));
    struct Case
    {
        const char* name;
        std::function<void(TmkSummary&)> change;
        bool compatible;
    };
    // The weight factors are relative changes. 5e-7 is about four float steps above 1, so it is
    // not rounded away in the factor, yet it stays below 1e-6; 1e-5 is ten times that bound.
    const Case cases[] = {
        {"same", [](TmkSummary&) {}, true},
        {"other frame count and average", [](TmkSummary& s) { s.frameCount = 1, s.average[0] = 7.0f; }, true},
        {"weight within 1e-6", [](TmkSummary& s) { s.weights[5] *= 1.0f + 5e-7f; }, true},
        {"weight off by 1e-5", [](TmkSummary& s) { s.weights[5] *= 1.0f + 1e-5f; }, false},
        {"fps", [](TmkSummary& s) { s.framesPerSecond = 4; }, false},
        {"period", [](TmkSummary& s) { s.periods[3] = 14657; }, false},
    };
    for (const Case& c : cases) {
        TmkSummary other = base;
        c.change(other);
        // Both argument orders are checked, since a tolerance measured against only one side could
        // give different answers.
        EXPECT_EQ(compatible(base, other), c.compatible) << c.name;
        EXPECT_EQ(compatible(other, base), c.compatible) << c.name;
    }
}

TEST(ListFile, ParsesOnePathPerLineVerbatim)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> paths;
    };
    // A carriage return goes only when a line feed follows it directly: "a.tmk\r\n" gives "a.tmk",
    // but "a.tmk\r" at the end of the text keeps it. Duplicates keep the place of their first
    // appearance, so b, a, b, c, a becomes b, a, c. A path of exactly kMaxListLine bytes is still
    // accepted; the next test refuses one byte more.
    const Case cases[] = {
        {"nothing", "", {}},
        {"one", "a.tmk\n", {"a.tmk"}},
        {"no final line feed", "a.tmk\nb.tmk", {"a.tmk", "b.tmk"}},
        {"spaces kept", " my video.tmk \n/x y/z.tmk\n", {" my video.tmk ", "/x y/z.tmk"}},
        {"CRLF endings removed", "a.tmk\r\nb.tmk\r\n", {"a.tmk", "b.tmk"}},
        {"carriage return inside a name kept", "a\r.tmk\n", {"a\r.tmk"}},
        {"carriage return ending the file kept", "a.tmk\r", {"a.tmk\r"}},
        {"duplicates collapse", "b\na\nb\nc\na\n", {"b", "a", "c"}},
        {"longest path", std::string(kMaxListLine, 'p') + "\n", {std::string(kMaxListLine, 'p')}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseListFile(c.text), c.paths) << c.name;
}

TEST(ListFile, RejectsLinesNoPathCanHave)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"empty line", "a\n\nb\n", "line 2: empty"},
        {"blank file line", "\n", "line 1: empty"},
        {"trailing empty line", "a\n\n", "line 2: empty"},
        {"NUL byte", std::string("a\0b\n", 4), "NUL"},
        {"over-long", "a\n" + std::string(kMaxListLine + 1, 'p') + "\n", "line 2: path longer"},
    };
    for (const Case& c : cases) {
        try {
            parseListFile(c.text);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const TmkError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(ListFile, ReadsFilesAndReportsUnreadableOnes)
{
    test::TempDir dir;
    test::writeText(dir.file("list.txt"), "one two.tmk\nthree.tmk\n");
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // macro argument separators.
    EXPECT_EQ(readListFile(dir.file("list.txt")), (std::vector<std::string>{"one two.tmk", "three.tmk"}));
    EXPECT_THROW(readListFile(dir.file("missing.txt")), TmkError);
    EXPECT_THROW(readListFile(dir.path()), TmkError);
}

// Whatever stands where a list or hash file is expected: each case ends at once with an error,
// never waiting on a FIFO nor reading a device without end.
TEST(HostileFiles, ListAndHashReadersRefuseSpecialFiles)
{
    test::TempDir dir;
    // A blocking open of a FIFO for reading waits for a writer, and none ever comes here, so a
    // reader without protection would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(dir.file("fifo").c_str(), dir.file("link-to-fifo").c_str()), 0);
    // Reading /dev/zero never reaches an end, so a reader must decide by file type before it tries
    // to load everything.
    ASSERT_EQ(::symlink("/dev/zero", dir.file("link-to-zero").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    // A list far beyond the limit that costs nothing on disk.
    {
        const int fd = ::open(dir.file("huge.txt").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // The file is one byte longer than kMaxListFileBytes. The cast comes before the addition,
        // so the sum is made in off_t.
        ASSERT_EQ(::ftruncate(fd, off_t(kMaxListFileBytes) + 1), 0);
        ::close(fd);
    }
    struct Case
    {
        const char* name;
        std::string file;
        const char* message;
    };
    const Case cases[] = {
        {"FIFO", dir.file("fifo"), "not a regular file"},
        {"link to a FIFO", dir.file("link-to-fifo"), "not a regular file"},
        {"link to /dev/zero", dir.file("link-to-zero"), "not a regular file"},
        {"folder", dir.file("folder"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wrapping the calls as functions without arguments lets the three readers, whose return
        // types differ, share one check.
        for (const auto& reader : std::initializer_list<std::function<void()>>{
                 [&] { readListFile(c.file); }, [&] { readTmkFeatures(c.file); },
                 [&] { readTmkSummary(c.file); }}) {
            try {
                reader();
                ADD_FAILURE() << "accepted";
            } catch (const TmkError& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
    }
    try {
        readListFile(dir.file("huge.txt"));
        ADD_FAILURE() << "an over-large list was accepted";
    } catch (const TmkError& e) {
        EXPECT_NE(std::string(e.what()).find("larger than"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace tmk
