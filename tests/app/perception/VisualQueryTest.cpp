/*
 * Checks the in-process steps around a video similarity query; no query program is started.
 * Thresholds become text, durations decide which videos are worth comparing with a batch, output
 * lines become scored pairs of paths, and the pairs are then limited per video. The paths are
 * mostly plain strings with no file behind them, so the tests depend on text handling and order
 * rather than on real videos. The parser tests share a fixture holding the table of paths that the
 * parser may accept.
 */
#include "perception/VisualQuery.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace vizeru {
namespace {

// Only strings are built, nothing is read or hashed: /v/a10.mp4 gets /cache/a10.mp4.tmk. The
// duration is the one input that the duration filter's tests vary.
TmkPdqfHashResult hashOf(const QString& video, std::optional<qint64> durationMs)
{
    TmkPdqfHashResult h;
    h.videoPath = video;
    h.tmkPath = QStringLiteral("/cache/") + QFileInfo(video).fileName() + QStringLiteral(".tmk");
    h.status = TmkPdqfHashStatus::ok;
    TmkMetadata m;
    m.durationMs = durationMs;
    h.metadata = m;
    return h;
}

// Comparing the paths as a list checks the order as well as the selection.
QStringList videosOf(const QList<TmkPdqfHashResult>& hashes)
{
    QStringList out;
    for (const auto& h : hashes)
        out << h.videoPath;
    return out;
}

TEST(ThresholdText, SixDecimalsNaNAndHugeValues)
{
    EXPECT_EQ(thresholdText(0.7), QStringLiteral("0.700000"));
    EXPECT_EQ(thresholdText(0.95), QStringLiteral("0.950000"));
    // The seventh decimal is rounded away, not cut: 0.1234567 ends in 57, not 56.
    EXPECT_EQ(thresholdText(0.1234567), QStringLiteral("0.123457"));
    EXPECT_EQ(thresholdText(-1), QStringLiteral("-1.000000"));
    EXPECT_EQ(thresholdText(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NaN"));
    // A value this large switches to exponent form, while 123456.5 below still gets its six
    // decimals.
    EXPECT_EQ(thresholdText(1e21), QStringLiteral("1e+21"));
    EXPECT_EQ(thresholdText(123456.5), QStringLiteral("123456.500000"));
}

TEST(DurationGate, ToleranceIsTheLargerOfSecondsAndShareOfTheLongerVideo)
{
    struct Case
    {
        std::optional<qint64> a, b;
        bool compatible;
    };
    const Case cases[] = {
        {100'000, 119'000, true},     // 19 s apart, tolerance 23.8 s
        {100'000, 125'000, true},     // 25 s apart, tolerance 20 % of 125 s: equal passes
        {10'000, 20'000, false},      // 10 s apart, tolerance 5 s
        {10'000, 15'000, true},       // exactly 5 s
        {std::nullopt, 20'000, true}, // unknown never excludes
        {0, 20'000, true},            // nor does a zero duration
        {-5, 20'000, true},
    };
    for (const Case& c : cases) {
        // The -1 stands for an unknown duration in the failure message only; the call below gets
        // the real optional.
        SCOPED_TRACE(testing::Message() << c.a.value_or(-1) << " vs " << c.b.value_or(-1));
        EXPECT_EQ(durationsCompatible(c.a, c.b, 0.2, 5.0), c.compatible);
        // Swapping the arguments must not matter, because the tolerance comes from the longer
        // video whichever side it is on.
        EXPECT_EQ(durationsCompatible(c.b, c.a, 0.2, 5.0), c.compatible);
    }
    // Just past the limit: the difference is 25,001 ms and 20 % of 125,001 ms is 25,000.2 ms.
    EXPECT_FALSE(durationsCompatible(100'000, 125'001, 0.2, 5.0));
    // With a share of 0 only the seconds count, and a difference of exactly 60 s still passes.
    EXPECT_TRUE(durationsCompatible(10'000, 70'000, 0.0, 60.0));
}

TEST(HaystackFor, WholeSetUnfilteredOtherwiseCompatibleWithSomeNeedleInHashOrder)
{
    // b300 is far from every known duration: even e100 is 200 s away against a tolerance of 60 s.
    // Its absence from the filtered results shows that the filter ran.
    const QList<TmkPdqfHashResult> hashes{
        hashOf(QStringLiteral("/v/a10.mp4"), 10'000), hashOf(QStringLiteral("/v/b300.mp4"), 300'000),
        hashOf(QStringLiteral("/v/c12.mp4"), 12'000), hashOf(QStringLiteral("/v/d.mp4"), std::nullopt),
        hashOf(QStringLiteral("/v/e100.mp4"), 100'000)};
    // The whole set: everything, even an incompatible pair.
    EXPECT_EQ(videosOf(haystackFor(hashes, hashes, 0.2, 5.0)), videosOf(hashes));
    // A batch of a10 only: itself, c12 (2 s apart) and d (unknown duration).
    EXPECT_EQ(videosOf(haystackFor({hashes[0]}, hashes, 0.2, 5.0)),
              (QStringList{QStringLiteral("/v/a10.mp4"), QStringLiteral("/v/c12.mp4"),
                           QStringLiteral("/v/d.mp4")}));
    // Two needles: the union, still in the order of hashes.
    EXPECT_EQ(videosOf(haystackFor({hashes[4], hashes[0]}, hashes, 0.2, 5.0)),
              (QStringList{QStringLiteral("/v/a10.mp4"), QStringLiteral("/v/c12.mp4"),
                           QStringLiteral("/v/d.mp4"), QStringLiteral("/v/e100.mp4")}));
    // A needle without a duration is compatible with all.
    EXPECT_EQ(haystackFor({hashes[3]}, hashes, 0.2, 5.0).size(), hashes.size());
}

// Each path is entered under itself, and the files are never created, so a line is accepted by
// lookup in this table and not by looking at the disk.
class ParseQueryOutput : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        base = dir.path();
        // Some names hold spaces, so splitting a line at blanks does not tell where the first path
        // ends; the known paths have to settle it.
        for (const QString& name : {QStringLiteral("with space.tmk"), QStringLiteral("b.tmk"),
                                    QStringLiteral("c d e.tmk"), QStringLiteral("f.tmk")})
            known.insert(base + QLatin1Char('/') + name, base + QLatin1Char('/') + name);
    }
    QString path(const char* name) const { return base + QLatin1Char('/') + QLatin1String(name); }

    QTemporaryDir dir;
    QString base;
    QHash<QString, QString> known;
};

TEST_F(ParseQueryOutput, ScoresAndPathsThatHoldSpaces)
{
    // Covers both line endings, repeated blanks and blanks at either end. The five paths are
    // filled in by one arg call, and %4 is used twice.
    const QString text =
        QStringLiteral("0.91 0.88 %1 %2\n"
                       "0.9 %3 %4\r\n"
                       "  0.800000   0.750000   %4   %5  \n")
            .arg(path("with space.tmk"), path("b.tmk"), path("f.tmk"), path("c d e.tmk"), path("b.tmk"));
    const QList<QueryLine> lines = parseQueryOutput(text, known);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], (QueryLine{0.91, 0.88, path("with space.tmk"), path("b.tmk")}));
    // A line with a single score uses it for both: 0.9 is read as 0.9 and 0.9.
    EXPECT_EQ(lines[1], (QueryLine{0.9, 0.9, path("f.tmk"), path("c d e.tmk")}));
    EXPECT_EQ(lines[2], (QueryLine{0.8, 0.75, path("c d e.tmk"), path("b.tmk")}));
}

TEST_F(ParseQueryOutput, QuotedAndUnnormalisedPathsMapToTheRunsOwnForm)
{
    // The folder sub does not exist, so ./sub/../ can only be resolved as text, without asking the
    // file system.
    const QString text = QStringLiteral("0.99 0.98 \"%1\" '%2'\n0.97 0.96 %3/./sub/../b.tmk %3//f.tmk\n")
                             .arg(path("with space.tmk"), path("c d e.tmk"), base);
    const QList<QueryLine> lines = parseQueryOutput(text, known);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].first, path("with space.tmk"));
    EXPECT_EQ(lines[0].second, path("c d e.tmk"));
    EXPECT_EQ(lines[1].first, path("b.tmk"));
    EXPECT_EQ(lines[1].second, path("f.tmk"));
}

TEST_F(ParseQueryOutput, RelativePathsResolveAgainstTheWorkingFolder)
{
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(base));
    const QList<QueryLine> lines = parseQueryOutput(QStringLiteral("0.8 0.8 b.tmk ./f.tmk"), known);
    // The working folder belongs to the whole process, so it is restored before the assertions,
    // which may leave the test early.
    QDir::setCurrent(old);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].first, path("b.tmk"));
}

TEST_F(ParseQueryOutput, LinesThatDoNotParseOrNameUnknownFilesAreSkipped)
{
    const QStringList ignored{
        QStringLiteral(""),
        QStringLiteral("   "),
        QStringLiteral("garbage %1 %2").arg(path("b.tmk"), path("f.tmk")),
        QStringLiteral("0.9 %1").arg(path("b.tmk")),
        QStringLiteral("0.9 0.8 %1").arg(path("b.tmk")),
        QStringLiteral("0.9 0.8 %1 /elsewhere/x.tmk").arg(path("b.tmk")),
        QStringLiteral("0.9 0.8 /elsewhere/x.tmk /elsewhere/y.tmk"),
        QStringLiteral("Query 1 name: %1").arg(path("b.tmk")),
        QStringLiteral("hash-query: something went wrong"),
        // Scores that are not real numbers cannot order the matches of a video.
        QStringLiteral("nan 0.8 %1 %2").arg(path("b.tmk"), path("f.tmk")),
        QStringLiteral("0.9 nan %1 %2").arg(path("b.tmk"), path("f.tmk")),
        QStringLiteral("inf %1 %2").arg(path("b.tmk"), path("f.tmk")),
        QStringLiteral("0.9 -inf %1 %2").arg(path("b.tmk"), path("f.tmk")),
    };
    // Each line is parsed alone first, so a failure names the line that was wrongly accepted.
    for (const QString& line : ignored) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(parseQueryOutput(line, known).isEmpty());
    }
    // One good line among them still counts.
    const QString mixed = ignored.join(QLatin1Char('\n')) +
                          QStringLiteral("\n0.7 0.7 %1 %2\n").arg(path("b.tmk"), path("f.tmk"));
    // The 13 rejected lines neither stop the parser nor swallow the good line after them.
    EXPECT_EQ(parseQueryOutput(mixed, known).size(), 1);
}

// Both scores get the same value, so these tests do not depend on which of the two ranks the
// pairs.
VisualMatch match(const char* a, const char* b, double c2)
{
    return {QLatin1String(a), QLatin1String(b), c2, c2, std::nullopt};
}

// A pair counts against its first video only. With a limit of 1, a retains 0.95 and b retains
// 0.90; with 2, a adds 0.85 and b adds 0.70, and only (a, b) at 0.80 drops out.
TEST(LimitPerVideo, KeepsTheBestPairsOfEachFirstVideoInIncomingOrder)
{
    const QList<VisualMatch> matches{match("/a", "/b", 0.80), match("/a", "/c", 0.95),
                                     match("/b", "/c", 0.90), match("/a", "/d", 0.85),
                                     match("/b", "/d", 0.70)};
    EXPECT_EQ(limitPerVideo(matches, 1), (QList<VisualMatch>{matches[1], matches[2]}));
    EXPECT_EQ(limitPerVideo(matches, 2),
              (QList<VisualMatch>{matches[1], matches[2], matches[3], matches[4]}));
    // The 0.80 pair stays ahead of the 0.95 one, so the result is filtered but not sorted.
    EXPECT_EQ(limitPerVideo(matches, 5), matches);
    EXPECT_TRUE(limitPerVideo({}, 1).isEmpty());
}

TEST(LimitPerVideo, APairRetainedByOneVideoSurvivesForTheOtherToo)
{
    // (b, a) is outside b's best one but the same pair as (a, b), which a retains.
    const QList<VisualMatch> matches{match("/a", "/b", 0.80), match("/b", "/c", 0.95),
                                     match("/b", "/a", 0.80)};
    // A video can therefore end up above the limit: b is first in two of the three pairs although
    // the limit is 1.
    EXPECT_EQ(limitPerVideo(matches, 1), matches);
}

} // namespace
} // namespace vizeru
