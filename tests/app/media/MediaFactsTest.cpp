// Each file's facts are found once: the headers where they give the length, else one prober
// run, remembered for the session and in the cache for later ones; a length nobody found is
// asked for again.
#include "TestEnv.h"

#include "cache/AnalysisCache.h"
#include "media/MediaFacts.h"
#include "tools/ToolLocator.h"
#include "tools/ToolRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace std::chrono_literals;

namespace {

// A clip of the given length made by the real encoder in the container its name picks.
QString makeClip(ToolLocator& tools, const QTemporaryDir& dir, const char* name, int seconds)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    const ToolRunResult made =
        runTool(tools.mediaProcPath(),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:rate=10:duration=%1").arg(seconds),
                 QStringLiteral("-y"), path},
                120s);
    EXPECT_EQ(made.exitCode, 0) << made.stdErr.toStdString();
    return path;
}

qint64 sizeOf(const QString& path)
{
    return QFileInfo(path).size();
}

} // namespace

TEST(MediaFacts, FoundOnceAndKeptForLaterRuns)
{
    QTemporaryDir dir, cacheDir;
    ASSERT_TRUE(dir.isValid() && cacheDir.isValid());
    ToolLocator tools({vizeru::test::binDir()});
    AnalysisCache cache(nullptr, cacheDir.path());
    // The MP4's movie header gives its length; a transport stream has none to give.
    const QString mp4 = makeClip(tools, dir, "headers.mp4", 2);
    const QString ts = makeClip(tools, dir, "stream.ts", 3);

    MediaFactsStore store(cache, tools);
    const MediaFacts fromHeaders = store.factsOf(mp4, sizeOf(mp4), 1000);
    EXPECT_EQ(fromHeaders.durationMs, 2000);
    EXPECT_TRUE(fromHeaders.videoTrack);
    EXPECT_EQ(store.probeRuns(), 0) << "the headers sufficed";

    EXPECT_EQ(store.knownFacts(ts, sizeOf(ts), 1000).durationMs, std::nullopt) << "no prober asked";
    const MediaFacts probed = store.factsOf(ts, sizeOf(ts), 1000);
    ASSERT_TRUE(probed.durationMs);
    EXPECT_NEAR(double(*probed.durationMs), 3000.0, 150.0);
    EXPECT_EQ(store.probeRuns(), 1);
    EXPECT_EQ(store.factsOf(ts, sizeOf(ts), 1000), probed);
    EXPECT_EQ(store.knownFacts(ts, sizeOf(ts), 1000), probed);
    EXPECT_EQ(store.probeRuns(), 1) << "found once";

    // A later run (a new store over the same cache) reads both from the cache.
    MediaFactsStore later(cache, tools);
    EXPECT_EQ(later.factsOf(ts, sizeOf(ts), 1000), probed);
    EXPECT_EQ(later.factsOf(mp4, sizeOf(mp4), 1000), fromHeaders);
    EXPECT_EQ(later.probeRuns(), 0);

    // A file that changed since (another modification time) is asked again.
    EXPECT_EQ(later.factsOf(ts, sizeOf(ts), 2000).durationMs, probed.durationMs);
    EXPECT_EQ(later.probeRuns(), 1);

    // Facts another finder found (the thumbnails' shared decoder run) are everyone's.
    MediaFactsStore third(cache, tools);
    third.remember(ts, sizeOf(ts), 3000, {4321, true});
    EXPECT_EQ(MediaFactsStore(cache, tools).factsOf(ts, sizeOf(ts), 3000).durationMs, 4321);
}

TEST(MediaFacts, ALengthNobodyFoundIsAskedForAgain)
{
    QTemporaryDir dir, cacheDir, noTools;
    ASSERT_TRUE(dir.isValid() && cacheDir.isValid() && noTools.isValid());
    ToolLocator tools({vizeru::test::binDir()});
    AnalysisCache cache(nullptr, cacheDir.path());
    const QString ts = makeClip(tools, dir, "stream.ts", 2);

    // Without a prober the length stays unknown, and that is not kept.
    ToolLocator missing({noTools.path()});
    MediaFactsStore without(cache, missing);
    EXPECT_EQ(without.factsOf(ts, sizeOf(ts), 1000).durationMs, std::nullopt);
    EXPECT_EQ(without.probeRuns(), 1);
    EXPECT_EQ(without.factsOf(ts, sizeOf(ts), 1000).durationMs, std::nullopt);
    EXPECT_EQ(without.probeRuns(), 2) << "asked again in the same session";

    MediaFactsStore with(cache, tools);
    const std::optional<qint64> found = with.factsOf(ts, sizeOf(ts), 1000).durationMs;
    ASSERT_TRUE(found);
    EXPECT_NEAR(double(*found), 2000.0, 150.0);

    // A damaged entry counts as none: the facts are found again and the entry rewritten.
    const QString folder = cache.familyFolder(CacheFamily::mediaFacts);
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(entries.size(), 1);
    vizeru::test::writeFile(folder + QLatin1Char('/') + entries.first(), "not gzip");
    MediaFactsStore fresh(cache, tools);
    EXPECT_EQ(fresh.factsOf(ts, sizeOf(ts), 1000).durationMs, found);
    EXPECT_EQ(fresh.probeRuns(), 1);
    EXPECT_EQ(MediaFactsStore(cache, tools).factsOf(ts, sizeOf(ts), 1000).durationMs, found);
}

TEST(MediaFacts, PicturesAndSoundComeWithTheLengthAndGapsAreFilledOnce)
{
    QTemporaryDir dir, cacheDir;
    ASSERT_TRUE(dir.isValid() && cacheDir.isValid());
    ToolLocator tools({vizeru::test::binDir()});
    AnalysisCache cache(nullptr, cacheDir.path());
    const QString mp4 = makeClip(tools, dir, "headers.mp4", 2);
    const QString ts = makeClip(tools, dir, "stream.ts", 2);

    MediaFactsStore store(cache, tools);
    const MediaFacts headers = store.factsOf(mp4, sizeOf(mp4), 1000);
    EXPECT_EQ(headers.width, 64);
    EXPECT_EQ(headers.height, 48);
    EXPECT_EQ(headers.videoCodec, QStringLiteral("h264"));
    EXPECT_NEAR(headers.frameRate, 10.0, 0.01);
    EXPECT_FALSE(headers.audioTrack);
    EXPECT_EQ(store.probeRuns(), 0);

    // A transport stream has no headers of that kind: the prober gives all of it.
    const MediaFacts probed = store.factsOf(ts, sizeOf(ts), 1000);
    EXPECT_EQ(probed.width, 64);
    EXPECT_EQ(probed.height, 48);
    EXPECT_EQ(probed.videoCodec, QStringLiteral("mpeg2video"));
    EXPECT_NEAR(probed.frameRate, 10.0, 0.01);
    EXPECT_TRUE(probed.isComplete());
    EXPECT_EQ(store.probeRuns(), 1);

    // A length remembered alone (the thumbnails find only that) is completed once, keeping it.
    MediaFactsStore first(cache, tools);
    first.remember(mp4, sizeOf(mp4), 5000, {1234, true});
    const MediaFacts completed = first.factsOf(mp4, sizeOf(mp4), 5000);
    EXPECT_EQ(completed.durationMs, 1234);
    EXPECT_EQ(completed.width, 64);
    EXPECT_EQ(first.probeRuns(), 1);
    MediaFactsStore later(cache, tools);
    EXPECT_EQ(later.factsOf(mp4, sizeOf(mp4), 5000), completed);
    EXPECT_EQ(later.probeRuns(), 0) << "kept whole in the cache";
}

TEST(MediaFacts, BytesThatBeginNoMediaFileAreNotProbed)
{
    QTemporaryDir dir, cacheDir;
    ASSERT_TRUE(dir.isValid() && cacheDir.isValid());
    ToolLocator tools({vizeru::test::binDir()});
    AnalysisCache cache(nullptr, cacheDir.path());
    const QString text = dir.filePath(QStringLiteral("notes.mp4"));
    vizeru::test::writeFile(text, "a shopping list, not a video");
    MediaFactsStore store(cache, tools);
    EXPECT_EQ(store.factsOf(text, sizeOf(text), 1000), MediaFacts{});
    EXPECT_EQ(store.probeRuns(), 0);
    // A transport stream, which no header reader here knows, is.
    const QString ts = makeClip(tools, dir, "stream.ts", 1);
    EXPECT_TRUE(store.factsOf(ts, sizeOf(ts), 1000).durationMs);
    EXPECT_EQ(store.probeRuns(), 1);
}

TEST(MediaFacts, OverallBitRate)
{
    EXPECT_EQ(overallBitRate(1'000'000, 8000), 1'000'000); // 1 MB over 8 s: 1 Mb/s
    EXPECT_EQ(overallBitRate(1'000'000, std::nullopt), 0);
    EXPECT_EQ(overallBitRate(1'000'000, 0), 0);
    EXPECT_EQ(overallBitRate(0, 8000), 0);
    // A file of 100 GB over 10 hours does not overflow.
    EXPECT_EQ(overallBitRate(100'000'000'000LL, 36'000'000), 22'222'222);
}
