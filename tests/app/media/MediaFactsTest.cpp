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
