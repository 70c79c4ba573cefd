// Frames of the videos in the group cards: made for the rows in view with the real decoder,
// shown on their rows, read back from the cache the next time, never retried for a file the
// decoder cannot read, and not made at all for rows that scrolled away before their turn.
#include "../../thumbnails/DecoderTree.h"
#include "GuiHarness.h"
#include "ResultsFixture.h"

#include "cache/AnalysisCache.h"
#include "gui/results/GroupFileRow.h"
#include "gui/results/GroupListView.h"
#include "gui/results/ThumbnailLoader.h"
#include "thumbnails/ThumbnailMaker.h"
#include "tools/ToolLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace vizeru;
using namespace vizeru::test;

namespace {

VideoFile scanned(const QString& path)
{
    const QFileInfo info(path);
    return makeVideoFile(path, info.size(), info.lastModified().toMSecsSinceEpoch() * 1000);
}

const QSize kBox(GroupFileRow::kFrameWidth, GroupFileRow::kFrameHeight);

// The colour in the middle of what a row shows in place of the tile.
QColor middleOf(GroupFileRow* row)
{
    const QImage image = row->frameLabel()->pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

class ThumbnailListTest : public ::testing::Test
{
protected:
    ThumbnailListTest()
        : groups(std::make_shared<DuplicateGroupList>()), selection(std::make_shared<PathSet>())
    {
        list.resize(900, 480);
    }

    // Groups of two files each, in order.
    void setGroups(const QList<VideoFile>& files)
    {
        groups->clear();
        for (qsizetype i = 0; i + 1 < files.size(); i += 2) {
            DuplicateGroup group;
            group.files = {files.at(i), files.at(i + 1)};
            group.fileSize = files.at(i).size;
            groups->append(group);
        }
        list.setData(groups, selection);
        list.show();
    }

    GroupFileRow* rowOf(const QString& path)
    {
        for (GroupFileRow* row : list.visibleRows())
            if (row->file().path == path)
                return row;
        return nullptr;
    }
    bool framed(const QString& path)
    {
        GroupFileRow* row = rowOf(path);
        return row && row->hasFrame();
    }

    ScopedHome home;
    QTemporaryDir videos;
    AnalysisCache cache{nullptr, home.cacheRoot()};
    SharedGroups groups;
    SharedSelection selection;
    GroupListView list;
};

} // namespace

TEST_F(ThumbnailListTest, RowsShowTheFrameAtTenPercentAndADamagedFileKeepsTheTile)
{
    DecoderTree tree;
    ToolLocator tools(tree.bases());
    ThumbnailPool pool(tools, cache, 2);
    ThumbnailLoader loader(pool, kBox);
    list.setThumbnailLoader(&loader);
    const QString longClip = videos.filePath(QStringLiteral("long.mp4"));
    const QString shortClip = videos.filePath(QStringLiteral("short.mp4"));
    const QString damaged = videos.filePath(QStringLiteral("damaged.mp4"));
    makeColourClip(longClip, 10);
    makeColourClip(shortClip, 1.5);
    writeFile(damaged, QByteArray("no video in here ").repeated(300));
    setGroups({scanned(longClip), scanned(shortClip), scanned(damaged), scanned(longClip)});

    ASSERT_TRUE(waitUntil([&] { return loader.pendingCount() == 0 && loader.hasFailed(scanned(damaged)); }));
    GroupFileRow* longRow = rowOf(longClip);
    GroupFileRow* shortRow = rowOf(shortClip);
    GroupFileRow* damagedRow = rowOf(damaged);
    ASSERT_TRUE(longRow && shortRow && damagedRow);
    ASSERT_TRUE(longRow->hasFrame());
    ASSERT_TRUE(shortRow->hasFrame());
    // The long clip is red from half a second on, so its frame at 10 % is red; the short one
    // is taken at its blue start.
    const QColor red = middleOf(longRow);
    const QColor blue = middleOf(shortRow);
    EXPECT_GT(red.red(), 180);
    EXPECT_LT(red.blue(), 80);
    EXPECT_GT(blue.blue(), 180);
    EXPECT_LT(blue.red(), 80);
    EXPECT_LE(longRow->frameLabel()->pixmap().width(), GroupFileRow::kFrameWidth * 2);
    EXPECT_EQ(longRow->frameLabel()->accessibleName(), QStringLiteral("Video frame"));

    EXPECT_FALSE(damagedRow->hasFrame());
    EXPECT_EQ(damagedRow->frameLabel()->accessibleName(), QStringLiteral("Video"));
    EXPECT_FALSE(damagedRow->frameLabel()->pixmap().isNull()) << "the generic tile";
    // The same file twice in view was made once; the damaged file was tried once (refused
    // when its run opened it, or by a run of its own).
    EXPECT_EQ(tree.runsNaming(longClip, true), 1);
    EXPECT_EQ(tree.runsNaming(shortClip, true), 1);
    EXPECT_EQ(tree.runsNaming(damaged), 1);
    const int runs = tree.decoderRuns();

    // Laid out again (as after a deletion), the rows ask for nothing new: frames come from
    // memory and the damaged file is not tried again.
    list.rebuild();
    EXPECT_EQ(loader.pendingCount(), 0);
    EXPECT_TRUE(rowOf(longClip)->hasFrame());
    EXPECT_FALSE(rowOf(damaged)->hasFrame());
    EXPECT_EQ(tree.decoderRuns(), runs);
}

TEST_F(ThumbnailListTest, ASecondShowingReadsTheStoredFrames)
{
    DecoderTree tree;
    ToolLocator tools(tree.bases());
    const QString a = videos.filePath(QStringLiteral("a.mp4"));
    const QString b = videos.filePath(QStringLiteral("b.mp4"));
    makeColourClip(a, 3);
    makeColourClip(b, 4);
    const QList<VideoFile> files{scanned(a), scanned(b)};
    // Both showings are clients of one pool, as the pages of a window are.
    ThumbnailPool pool(tools, cache, 2);
    {
        ThumbnailLoader first(pool, kBox);
        list.setThumbnailLoader(&first);
        setGroups(files);
        ASSERT_TRUE(waitUntil([&] { return framed(a) && framed(b); }));
        list.setThumbnailLoader(nullptr);
    }
    ASSERT_EQ(tree.decoderRuns(), 2);
    EXPECT_FALSE(rowOf(a)->hasFrame()) << "without a loader the tile is back";
    const QString entry = cache.entryFile(CacheFamily::thumbnails, ThumbnailMaker::key(files.first()));
    const QDateTime written = QFileInfo(entry).lastModified();

    ThumbnailLoader second(pool, kBox);
    list.setThumbnailLoader(&second);
    ASSERT_TRUE(waitUntil([&] { return framed(a) && framed(b); }));
    EXPECT_EQ(tree.decoderRuns(), 2) << "no decoder run for stored frames";
    EXPECT_EQ(QFileInfo(entry).lastModified(), written);

    // A file touched since (new modification time) is another entry: made anew.
    const VideoFile touched = makeVideoFile(a, files.first().size, files.first().modifiedUs + 5'000'000);
    setGroups({touched, files.last()});
    ASSERT_TRUE(waitUntil([&] { return framed(a) && second.pendingCount() == 0; }));
    EXPECT_EQ(tree.decoderRuns(), 3);
}

TEST_F(ThumbnailListTest, RowsScrolledPastBeforeTheirTurnCostNoDecoderRun)
{
    DecoderTree tree(true); // every decoder run waits for the gate
    ToolLocator tools(tree.bases());
    ThumbnailPool pool(tools, cache, 1);
    ThumbnailLoader loader(pool, kBox);
    list.setThumbnailLoader(&loader);
    const QString clip = videos.filePath(QStringLiteral("clip.mp4"));
    makeColourClip(clip, 1);
    QList<VideoFile> files;
    for (int i = 0; i < 60; ++i) {
        const QString copy = videos.filePath(QStringLiteral("copy %1.mp4").arg(i));
        ASSERT_TRUE(QFile::copy(clip, copy));
        files.append(scanned(copy));
    }
    // Taller than usual: more rows in view than one decoder run takes, so that some of them
    // still wait when the list jumps away.
    list.resize(900, 1200);
    setGroups(files);
    QStringList top; // rows are widgets rebound as the list scrolls: keep the paths
    for (GroupFileRow* row : list.visibleRows())
        top << row->file().path;
    ASSERT_GT(top.size(), ThumbnailMaker::kMaxBatch);
    // The first frames are being made when the list jumps to its end.
    ASSERT_TRUE(waitUntil([&] { return tree.decoderRuns() == 1; }));
    const QString firstRun = tree.runArguments().first();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    QStringList bottom;
    for (GroupFileRow* row : list.visibleRows())
        bottom << row->file().path;
    for (const QString& path : top)
        ASSERT_FALSE(bottom.contains(path));
    tree.openGate();

    ASSERT_TRUE(waitUntil([&] {
        const QList<GroupFileRow*> rows = list.visibleRows();
        return std::all_of(rows.begin(), rows.end(), [](GroupFileRow* row) { return row->hasFrame(); }) &&
               loader.pendingCount() == 0;
    }));
    // The rows at the top that were still waiting cost no run at all; each row at the bottom
    // was made once.
    int passedBy = 0;
    for (const QString& path : top) {
        if (DecoderTree::names(firstRun, path))
            continue;
        ++passedBy;
        EXPECT_EQ(tree.runsNaming(path), 0) << path.toStdString();
    }
    EXPECT_GT(passedBy, 0);
    for (const QString& path : bottom)
        EXPECT_EQ(tree.runsNaming(path, true), 1) << path.toStdString();

    // Back at the top, a row passed by asks again and gets its frame.
    list.verticalScrollBar()->setValue(0);
    ASSERT_TRUE(waitUntil([&] { return list.visibleRows().at(1)->hasFrame(); }));
}

// The page as a person opens it: two copies of a clip form a size group whose rows show their
// frames; the next opening reads them from the cache, and "Clear Cache" removes them.
class ThumbnailPageTest : public ResultsFixture
{
};

TEST_F(ThumbnailPageTest, PageShowsFramesAndClearingTheCacheRemovesThem)
{
    QTemporaryDir scratch;
    const QString clip = scratch.filePath(QStringLiteral("clip.mp4"));
    makeColourClip(clip, 4);
    const QByteArray bytes = readFile(clip);
    writeVideos({{QStringLiteral("first.mp4"), bytes}, {QStringLiteral("second.mp4"), bytes}});
    openPage();
    ASSERT_TRUE(page->thumbnails());
    auto allFramed = [&] {
        const QList<GroupFileRow*> rows = page->groupList()->visibleRows();
        return rows.size() == 2 &&
               std::all_of(rows.begin(), rows.end(), [](GroupFileRow* row) { return row->hasFrame(); });
    };
    ASSERT_TRUE(waitUntil(allFramed));
    const QString family = h.app().cache().familyFolder(CacheFamily::thumbnails);
    const QFileInfoList entries = QDir(family).entryInfoList(QDir::Files);
    ASSERT_EQ(entries.size(), 2);
    const QDateTime written = entries.first().lastModified();

    // Back to the results and in again: a new page, frames from the stored files.
    h.click(page->findChild<QPushButton*>(QStringLiteral("backButton")));
    ASSERT_TRUE(waitUntil([&] { return h.resultsPage() != nullptr; }));
    h.click(h.find<QPushButton>(QStringLiteral("detectDuplicatesButton")));
    page = qobject_cast<DetectionPage*>(h.currentPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->groupList()->groupCount() == 1; }));
    page->groupList()->showGroup(0);
    ASSERT_TRUE(waitUntil(allFramed));
    EXPECT_EQ(QFileInfo(entries.first().filePath()).lastModified(), written);
    EXPECT_EQ(QDir(family).entryInfoList(QDir::Files).size(), 2);

    // The cache size counts them; clearing removes them.
    const qint64 frames = entries.first().size() + entries.last().size();
    EXPECT_EQ(h.app().cache().familyByteTotal(CacheFamily::thumbnails), frames);
    EXPECT_GE(h.app().cache().wholeCacheSize(), frames);
    std::optional<bool> cleared;
    h.app().clearCache([&](bool completed) { cleared = completed; });
    ASSERT_TRUE(waitUntil([&] { return cleared.has_value(); }));
    EXPECT_TRUE(*cleared);
    EXPECT_FALSE(QFileInfo::exists(h.home() + QStringLiteral("/.local/share/VantrelVizeruCache/thumbnails")));
    EXPECT_TRUE(allFramed()) << "frames already shown stay";

    setChinese(true);
    EXPECT_EQ(page->groupList()->visibleRows().first()->frameLabel()->accessibleName(),
              QStringLiteral("视频画面"));
}
