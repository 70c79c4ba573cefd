// The window's thumbnail workers as a service: answers go to the client that asked, a client
// that closes in the middle of a decoder run ends that run and hears nothing more, and a
// shutdown during a run stops and joins the workers, after which nothing is delivered.
#include "DecoderTree.h"
#include "TestEnv.h"

#include "cache/AnalysisCache.h"
#include "scan/VideoFile.h"
#include "thumbnails/ThumbnailPool.h"
#include "tools/ToolLocator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

struct Answer
{
    QString id;
    ThumbnailPool::Outcome outcome;
    qsizetype bytes;
};

class ThumbnailPoolTest : public ::testing::Test
{
protected:
    ScopedHome home;
    AnalysisCache cache{nullptr, home.cacheRoot()};
    QTemporaryDir videos;

    VideoFile clip(const QString& name, double seconds = 2)
    {
        const QString path = videos.filePath(name);
        makeColourClip(path, seconds);
        const QFileInfo info(path);
        return makeVideoFile(path, info.size(), info.lastModified().toMSecsSinceEpoch() * 1000);
    }

    // A client that records what reaches it; the prepared value is the JPEG's length.
    static int openRecording(ThumbnailPool& pool, QList<Answer>& answers)
    {
        return pool.open([](const QByteArray& jpeg) { return QVariant(jpeg.size()); },
                         [&answers](const VideoFile&, const QString& id, ThumbnailPool::Outcome outcome,
                                    const QVariant& value) {
                             answers.append({id, outcome, value.toLongLong()});
                         });
    }

    static void ask(ThumbnailPool& pool, int client, const VideoFile& file)
    {
        pool.want(client, file.path);
        pool.request(client, file, file.path);
    }
};

} // namespace

TEST_F(ThumbnailPoolTest, AnswersGoToTheClientThatAsked)
{
    DecoderTree tree;
    ToolLocator tools(tree.bases());
    ThumbnailPool pool(tools, cache, 2);
    QList<Answer> first, second;
    const int a = openRecording(pool, first);
    const int b = openRecording(pool, second);
    const VideoFile x = clip(QStringLiteral("x.mp4"));
    const VideoFile y = clip(QStringLiteral("y.mp4"));
    ask(pool, a, x);
    ask(pool, b, y);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.size() == 1 && second.size() == 1; }, 60000));
    EXPECT_EQ(first.first().id, x.path);
    EXPECT_EQ(first.first().outcome, ThumbnailPool::Outcome::frame);
    EXPECT_GT(first.first().bytes, 0) << "prepared on the worker from the JPEG";
    EXPECT_EQ(second.first().id, y.path);
    EXPECT_EQ(second.first().outcome, ThumbnailPool::Outcome::frame);
}

TEST_F(ThumbnailPoolTest, AClientClosedDuringItsRunEndsTheRunAndHearsNothing)
{
    DecoderTree tree(true); // every decoder run waits for the gate
    ToolLocator tools(tree.bases());
    ThumbnailPool pool(tools, cache, 1);
    QList<Answer> closed, other;
    const int a = openRecording(pool, closed);
    const int b = openRecording(pool, other);
    ask(pool, a, clip(QStringLiteral("held.mp4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.decoderRuns() == 1; }, 60000));
    pool.close(a);
    // The only worker is free again only once the held run has ended: the other client's
    // frame (its run waits for the gate too) shows that it did.
    const VideoFile later = clip(QStringLiteral("later.mp4"));
    ask(pool, b, later);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.decoderRuns() == 2; }, 60000));
    tree.openGate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.size() == 1; }, 60000));
    EXPECT_EQ(other.first().outcome, ThumbnailPool::Outcome::frame);
    QTest::qWait(200);
    EXPECT_TRUE(closed.isEmpty());
}

TEST_F(ThumbnailPoolTest, ShutdownDuringARunJoinsTheWorkersAndDeliversNothingMore)
{
    DecoderTree tree(true);
    ToolLocator tools(tree.bases());
    ThumbnailPool pool(tools, cache, 2);
    QList<Answer> answers;
    const int a = openRecording(pool, answers);
    for (int i = 0; i < 4; ++i)
        ask(pool, a, clip(QStringLiteral("clip %1.mp4").arg(i)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.decoderRuns() >= 1; }, 60000));
    // The gate stays shut: only the stop ends the held runs.
    pool.shutdown();
    const int runs = tree.decoderRuns();
    ask(pool, a, clip(QStringLiteral("after.mp4")));
    QTest::qWait(300);
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_EQ(tree.decoderRuns(), runs) << "no worker is left to start a run";
}
