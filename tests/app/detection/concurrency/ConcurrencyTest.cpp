// Engine threads against the GUI thread: run under ThreadSanitizer (label "concurrency").
#include "DetectionHarness.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// 500 small files in 250 identical pairs, each pair of its own size.
VideoFileList fiveHundredFiles(DetectionHarness& h)
{
    VideoFileList files;
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < 250; ++i)
            files.append(h.addFile(QStringLiteral("c%1/f%2.mp4").arg(copy).arg(i, 3, 10, QLatin1Char('0')),
                                   QByteArray(100 + i, char('a' + i % 26))));
    return files;
}

// The same pairs as sparse files of about `kibibytes` KiB each (zeros, no disk space): above
// 128 KiB each is read whole, so the run lasts long after its first hundred files.
VideoFileList fiveHundredLargeFiles(DetectionHarness& h, int kibibytes)
{
    VideoFileList files;
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < 250; ++i)
            files.append(
                h.addSparseFile(QStringLiteral("c%1/f%2.mp4").arg(copy).arg(i, 3, 10, QLatin1Char('0')),
                                (qint64(kibibytes) << 10) + i));
    return files;
}

bool waitUntil(const bool& flag)
{
    return QTest::qWaitFor([&] { return flag; }, 120000);
}

} // namespace

TEST(DetectionConcurrency, StopPressedMidwayOverFiveHundredFiles)
{
    DetectionHarness h(2);
    // 1 GiB to read: the 400 files left after the stop take seconds, the stop a moment.
    h.setScan(fiveHundredLargeFiles(h, 2048));
    DetectionState state;
    state.mode = DuplicateMode::hashMatch;
    qint64 countAtStop = -1;
    QObject::connect(&state, &DetectionState::changed, [&] {
        if (state.isDetecting && state.processedCount >= 100 && !state.stopRequested) {
            countAtStop = state.processedCount;
            state.requestStop();
        }
    });
    bool done = false;
    h.orchestrator.startDetection(state, false, [&](const DetectionOutcome&) { done = true; });
    ASSERT_TRUE(waitUntil(done));
    EXPECT_GE(countAtStop, 100);
    EXPECT_TRUE(state.stopRequested);
    EXPECT_FALSE(state.isDetecting);
    EXPECT_TRUE(state.groups->isEmpty());
    EXPECT_GE(state.processedCount, countAtStop);
    EXPECT_LT(state.processedCount, 500) << "the files still queued were skipped";
    EXPECT_EQ(h.hashEntries().size(), state.processedCount) << "each counted digest is cached, no other";
}

TEST(DetectionConcurrency, PageClosedMidwayGetsNoFurtherUpdates)
{
    DetectionHarness h(2);
    // 128 MiB to read: the page closes long before the end.
    h.setScan(fiveHundredLargeFiles(h, 256));
    auto* state = new DetectionState;
    state->mode = DuplicateMode::hashMatch;
    bool gone = false;
    qint64 droppedAtClose = -1;
    QObject::connect(state, &QObject::destroyed, [&] {
        gone = true;
        droppedAtClose = h.orchestrator.droppedUpdates();
    });
    QObject::connect(state, &DetectionState::changed, [state] {
        // Closed from the event loop, as a page is, once a fifth of the work is done.
        if (state->processedCount >= 100)
            QTimer::singleShot(0, state, [state] { delete state; });
    });
    bool done = false;
    DetectionOutcome outcome;
    h.orchestrator.startDetection(*state, false, [&](const DetectionOutcome& o) {
        outcome = o;
        done = true;
    });
    ASSERT_TRUE(waitUntil(done));
    ASSERT_TRUE(gone);
    EXPECT_EQ(droppedAtClose, 0) << "every update before the close reached the page";
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.elapsed) << "the run went on to its end";
    EXPECT_EQ(h.hashEntries().size(), 500);
    // Applied to a page that is gone, they would have been a use after free, not a count.
    EXPECT_GE(h.orchestrator.droppedUpdates(), 2) << "at least the final count and the groups were dropped";
    EXPECT_EQ(h.orchestrator.activeRuns(), 0);
}

TEST(DetectionConcurrency, TwoPagesHashTheSameFilesAtOnce)
{
    DetectionHarness h(2);
    h.setScan(fiveHundredFiles(h));
    DetectionState first;
    DetectionState second;
    first.mode = second.mode = DuplicateMode::hashMatch;
    bool doneFirst = false;
    bool doneSecond = false;
    h.orchestrator.startDetection(first, false, [&](const DetectionOutcome&) { doneFirst = true; });
    h.orchestrator.startDetection(second, false, [&](const DetectionOutcome&) { doneSecond = true; });
    EXPECT_EQ(h.orchestrator.activeRuns(), 2);
    ASSERT_TRUE(waitUntil(doneFirst));
    ASSERT_TRUE(waitUntil(doneSecond));
    ASSERT_EQ(first.groups->size(), 250);
    EXPECT_EQ(groupPaths(*first.groups), groupPaths(*second.groups));
    EXPECT_EQ((*first.groups)[0].fileSize, 349) << "largest first";
    EXPECT_EQ(first.processedCount, 500);
    EXPECT_EQ(second.processedCount, 500);
    EXPECT_EQ(h.hashEntries().size(), 500);
}
