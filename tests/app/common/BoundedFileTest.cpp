/*
 * Plants one kind of directory entry per table row and checks what readBoundedFile makes of it.
 * Each row holds a planting function, a byte limit and the expected status; the single
 * parameterized test runs the function in a fresh folder, reads the path and compares status,
 * content and error text. A separate test covers file names given as raw bytes instead of a
 * QString.
 */
#include "common/BoundedFile.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vizeru;
using Status = BoundedRead::Status;
using vizeru::test::writeFile;

namespace {

struct Case
{
    const char* name;
    // Plants whatever sits at `path` inside a fresh folder.
    std::function<void(const QString& dir, const QString& path)> plant;
    // Largest accepted size in bytes, inclusive: with 5, "12345" is read and "123456" is tooLarge.
    qint64 limit;
    Status expected;
    QByteArray content; // checked with ok
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct, so it has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The target is stored as given. A relative one such as "real" is resolved from the link's own
// folder, which is where the rows put their files.
void symlinkTo(const QByteArray& target, const QString& path)
{
    ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(path).constData()), 0);
}

void makeFifo(const QString& path)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

// Rows that are refused carry empty content. The Missing row plants nothing, and DanglingLink
// expects the same status, so a link to nowhere counts as an absent file.
const Case kCases[] = {
    {"Regular", [](auto&, auto& p) { writeFile(p, "{\"a\":1}"); }, 100, Status::ok, "{\"a\":1}"},
    {"Empty", [](auto&, auto& p) { writeFile(p, ""); }, 100, Status::ok, ""},
    {"ExactlyAtLimit", [](auto&, auto& p) { writeFile(p, "12345"); }, 5, Status::ok, "12345"},
    {"OneByteOverLimit", [](auto&, auto& p) { writeFile(p, "123456"); }, 5, Status::tooLarge, {}},
    {"Missing", [](auto&, auto&) {}, 100, Status::missing, {}},
    {"LinkToRegular",
     [](auto& d, auto& p) {
         writeFile(d + QStringLiteral("/real"), "target");
         symlinkTo("real", p);
     },
     100, Status::ok, "target"},
    {"DanglingLink", [](auto&, auto& p) { symlinkTo("nowhere", p); }, 100, Status::missing, {}},
    {"Fifo", [](auto&, auto& p) { makeFifo(p); }, 100, Status::notRegular, {}},
    {"LinkToFifo",
     [](auto& d, auto& p) {
         makeFifo(d + QStringLiteral("/pipe"));
         symlinkTo("pipe", p);
     },
     100,
     Status::notRegular,
     {}},
    {"LinkToDevZero", [](auto&, auto& p) { symlinkTo("/dev/zero", p); }, 100, Status::notRegular, {}},
    {"LinkToDevNull", [](auto&, auto& p) { symlinkTo("/dev/null", p); }, 100, Status::notRegular, {}},
    {"Folder",
     [](auto&, auto& p) { QDir().mkpath(p + QStringLiteral("/inner")); },
     100,
     Status::notRegular,
     {}},
    // /proc files claim size 0 yet hold content: the limit must hold on what is read.
    {"LinkToProcFileClaimingZeroSize",
     [](auto&, auto& p) { symlinkTo("/proc/self/maps", p); },
     8,
     Status::tooLarge,
     {}},
};

class BoundedFileRead : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(BoundedFileRead, RefusesAnythingButASmallRegularFile)
{
    const Case& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/entry.json");
    c.plant(dir.path(), path);

    // Several rows would never finish with a careless read: a pipe without a writer blocks on
    // open, and /dev/zero has no end.
    const BoundedRead r = readBoundedFile(path, c.limit);
    EXPECT_EQ(r.status, c.expected) << r.error.toStdString();
    if (c.expected == Status::ok) {
        EXPECT_EQ(r.content, c.content);
        EXPECT_TRUE(r.error.isEmpty());
    } else {
        // A refusal hands over no partial data: for OneByteOverLimit the first five bytes must not
        // appear in the content.
        EXPECT_TRUE(r.content.isEmpty());
        EXPECT_TRUE(r.error.contains(path)) << r.error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BoundedFileRead, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BoundedFileReadBytes, ReadsANameThatIsNotUtf8ByItsExactBytes)
{
    QTemporaryDir dir;
    // Paths are built as QByteArray from here on, because 0xff and 0xfe do not occur in valid
    // UTF-8 and would not survive conversion to QString.
    const QByteArray base = QFile::encodeName(dir.path());
    // Two names that only differ in an invalid byte: a lossy decode would merge them.
    for (const auto& [suffix, body] : {std::pair{QByteArray("/a\xff"), QByteArray("ff")},
                                       std::pair{QByteArray("/a\xfe"), QByteArray("fe")}}) {
        const QByteArray native = base + suffix;
        // Created through the C library, which takes the name's bytes unchanged.
        FILE* out = std::fopen(native.constData(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(body.constData(), 1, size_t(body.size()), out);
        std::fclose(out);
    }
    // Each file's content spells its own last byte, so reading the wrong one of the two shows at
    // once.
    EXPECT_EQ(readBoundedFile(base + "/a\xff", 10).content, QByteArray("ff"));
    EXPECT_EQ(readBoundedFile(base + "/a\xfe", 10).content, QByteArray("fe"));
}
