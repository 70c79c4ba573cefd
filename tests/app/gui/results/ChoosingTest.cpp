// Choosing what to keep on the detection page, over real files: "Not Duplicates" that lasts
// through a restart and a new run until it is forgotten, "Undo" after a deletion (the freedesktop
// Trash of the private home, nothing ever overwritten), and two files side by side.
#include "ResultsFixture.h"

#include "detection/NotDuplicates.h"
#include "gui/results/CompareDialog.h"
#include "gui/results/GroupFileRow.h"
#include "gui/results/GroupHeader.h"
#include "gui/results/GroupListView.h"
#include "gui/results/ModeCard.h"
#include "gui/results/NotDuplicatesBox.h"
#include "gui/shell/RootView.h"
#include "media/MediaFacts.h"
#include "perception/VisualMatchDetail.h"
#include "thumbnails/ThumbnailPool.h"
#include "tools/ToolLocator.h"
#include "tools/ToolRunner.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vizeru;
using namespace vizeru::test;

namespace {

class ChoosingTest : public ResultsFixture
{
protected:
    void SetUp() override
    {
        // Hash groups: a1 = a2 = a3, b1 = b2; c stands alone.
        writeVideos({{"a1.mp4", QByteArray(3000, 'a')},
                     {"a2.mp4", QByteArray(3000, 'a')},
                     {"a3.mp4", QByteArray(3000, 'a')},
                     {"b1.mp4", QByteArray(2000, 'b')},
                     {"b2.mp4", QByteArray(2000, 'b')},
                     {"c.mp4", QByteArray(1000, 'c')}});
    }

    void openOnHash()
    {
        openPage();
        h.click(page->modeCard(DuplicateMode::hashMatch));
        runDetection();
    }

    GroupHeader* headerOf(int group) { return page->groupList()->showGroup(group); }
    GroupFileRow* rowOf(const QString& name)
    {
        const DuplicateGroupList& groups = *page->state().groups;
        for (int g = 0; g < groups.size(); ++g)
            for (const VideoFile& f : groups[g].files)
                if (f.name == name)
                    return page->groupList()->showFile(g, f.path);
        return nullptr;
    }
    QString trashInfo(const QString& name) const
    {
        return h.home() + QStringLiteral("/.local/share/Trash/info/") + name + QStringLiteral(".trashinfo");
    }
    bool onDisk(const QString& name) const { return QFileInfo::exists(path(name)); }
    bool inTrash(const QString& name) const { return QFileInfo::exists(trashPath(name)); }
    QPushButton* undoButton() { return h.root()->messageAction(); }
};

} // namespace

TEST_F(ChoosingTest, NotDuplicatesLastsThroughARestartAndANewRunUntilForgotten)
{
    openOnHash();
    ASSERT_EQ(sortedGroupNames(), (QStringList{"a1.mp4 a2.mp4 a3.mp4", "b1.mp4 b2.mp4"}));
    // The scan lists files in the folder's order, and each group keeps it.
    const QString pairNames = QString(groupNames().at(1)).replace(QLatin1Char(' '), QStringLiteral(", "));
    GroupHeader* header = headerOf(1);
    ASSERT_TRUE(header);
    QPushButton* dismiss = header->dismissButton();
    EXPECT_EQ(dismiss->text(), QStringLiteral("Not Duplicates"));
    h.click(dismiss);
    settle();
    EXPECT_EQ(sortedGroupNames(), QStringList{"a1.mp4 a2.mp4 a3.mp4"});
    EXPECT_FALSE(page->state().deletionSelection->contains(path("b1.mp4")) ||
                 page->state().deletionSelection->contains(path("b2.mp4")))
        << "no mark on a hidden file";
    EXPECT_EQ(h.message(), QStringLiteral("These files will not be grouped as duplicates again"));
    EXPECT_TRUE(onDisk("b1.mp4"));
    EXPECT_TRUE(onDisk("b2.mp4"));
    // The size results filed earlier lose the group too: the same files, another method.
    const SharedGroups sizeResults = page->state().savedGroups.value(resultKey(DuplicateMode::sizeMatch));
    ASSERT_TRUE(sizeResults);
    EXPECT_EQ(groupNames(*sizeResults).filter(QStringLiteral("b1.mp4")), QStringList());

    // The settings of the groups list the decision.
    NotDuplicatesBox* box = page->notDuplicatesBox();
    EXPECT_EQ(box->summaryLabel()->text(), QStringLiteral("1 decision(s) remembered"));
    h.click(box->toggleButton());
    ASSERT_EQ(box->forgetButtons().size(), 1);
    EXPECT_EQ(box->forgetButtons().first()->accessibleName(),
              QStringLiteral("Forget the decision about %1").arg(pairNames));
    EXPECT_TRUE(QFileInfo::exists(h.app().notDuplicates().filePath()));

    // A restart and a new run of every method: still apart, and the summary says one is hidden.
    h.restart();
    h.find<QLineEdit>("pathLineEdit")->setText(dir.path());
    h.click(h.find<QPushButton>("startScanButton"));
    ASSERT_TRUE(waitUntil([this] { return h.resultsPage() != nullptr; }));
    settle();
    finishedRuns = 0;
    page.clear();
    h.click(h.find<QPushButton>("detectDuplicatesButton"));
    page = qobject_cast<DetectionPage*>(h.currentPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([this] {
        return page->state().completedKeys.contains(resultKey(DuplicateMode::sizeMatch)) &&
               !page->state().isDetecting && !page->state().groups->isEmpty();
    }));
    settle();
    EXPECT_EQ(sortedGroupNames(), QStringList{"a1.mp4 a2.mp4 a3.mp4"}) << "size run after the restart";
    h.click(page->modeCard(DuplicateMode::hashMatch));
    h.click(page->findChild<QPushButton*>("startDetectionButton"));
    ASSERT_TRUE(
        waitUntil([this] { return !page->state().isDetecting && page->state().elapsed.has_value(); }));
    settle();
    EXPECT_EQ(sortedGroupNames(), QStringList{"a1.mp4 a2.mp4 a3.mp4"});
    EXPECT_EQ(page->state().dismissedCount, 1);
    EXPECT_TRUE(page->findChild<QLabel*>("summaryLabel")
                    ->text()
                    .endsWith(QStringLiteral("| 1 group(s) hidden as not duplicates")))
        << page->findChild<QLabel*>("summaryLabel")->text().toStdString();

    // Forgotten: the next run groups them again.
    box = page->notDuplicatesBox();
    h.click(box->toggleButton());
    ASSERT_EQ(box->forgetButtons().size(), 1);
    h.click(box->forgetButtons().first());
    settle();
    EXPECT_EQ(box->summaryLabel()->text(), QStringLiteral("no decision remembered"));
    EXPECT_TRUE(NotDuplicateStore(h.app().notDuplicates().filePath()).isEmpty());
    h.click(page->findChild<QPushButton*>("startDetectionButton"));
    ASSERT_TRUE(
        waitUntil([this] { return !page->state().isDetecting && page->state().groups->size() == 2; }));
    EXPECT_EQ(page->state().dismissedCount, 0);
}

TEST_F(ChoosingTest, UndoPutsTheFilesTheGroupsAndTheMarksBack)
{
    openOnHash();
    recordTrashCalls();
    const QStringList groupsBefore = sortedGroupNames();
    // The first file of each group (in the folder's order) is kept.
    const QStringList marksBefore = markedNames();
    ASSERT_EQ(marksBefore.size(), 3);
    const QString b = marksBefore.last(); // the marked one of the pair

    // One file with its row's button.
    h.confirmDialog.answer = true;
    h.click(rowOf(b)->deleteButton());
    ASSERT_TRUE(waitUntil([this] { return !h.message().isEmpty(); }));
    EXPECT_EQ(h.message(), QStringLiteral("File moved to Trash"));
    EXPECT_TRUE(inTrash(b));
    EXPECT_TRUE(QFileInfo::exists(trashInfo(b)));
    EXPECT_EQ(sortedGroupNames(), QStringList{"a1.mp4 a2.mp4 a3.mp4"});
    ASSERT_TRUE(undoButton()->isVisible());
    EXPECT_EQ(undoButton()->text(), QStringLiteral("Undo"));
    EXPECT_EQ(h.root()->messageTimer().interval(), DetectionPage::kUndoMessageMs);
    h.click(undoButton());
    settle();
    EXPECT_TRUE(onDisk(b));
    EXPECT_EQ(readFile(path(b)), QByteArray(2000, 'b'));
    EXPECT_FALSE(inTrash(b));
    EXPECT_FALSE(QFileInfo::exists(trashInfo(b))) << "the Trash entry is emptied";
    EXPECT_EQ(sortedGroupNames(), groupsBefore);
    EXPECT_EQ(markedNames(), marksBefore);
    EXPECT_EQ(h.message(), QStringLiteral("Restored 1 file(s) from the Trash"));
    EXPECT_FALSE(undoButton()->isVisible()) << "the next message offers nothing to undo";

    // Every marked file at once; one of them comes back only if its place is still free.
    QSignalSpy finished(page.data(), &DetectionPage::bulkDeletionFinished);
    h.click(page->findChild<QPushButton*>("deleteMarkedButton"));
    ASSERT_TRUE(finished.wait(10000));
    for (const QString& name : marksBefore)
        EXPECT_TRUE(inTrash(name)) << name.toStdString();
    EXPECT_EQ(groupNames(), QStringList());
    const QString taken = marksBefore.first();
    const QString free = marksBefore.at(1);
    writeFile(path(taken), "a new file in the old place");
    ASSERT_TRUE(undoButton()->isVisible());
    h.click(undoButton());
    settle();
    EXPECT_EQ(readFile(path(taken)), QByteArray("a new file in the old place")) << "never overwritten";
    EXPECT_TRUE(inTrash(taken));
    EXPECT_TRUE(QFileInfo::exists(trashInfo(taken)));
    EXPECT_EQ(readFile(path(free)), QByteArray(3000, 'a'));
    EXPECT_EQ(readFile(path(b)), QByteArray(2000, 'b'));
    EXPECT_FALSE(inTrash(free));
    EXPECT_EQ(
        h.message(),
        QStringLiteral("Restored 2 file(s) from the Trash | Left in the Trash, its place is taken now: %1")
            .arg(taken));
    // The groups as they were, less the file that stays in the Trash.
    QStringList threeLeft = groupsBefore.first().split(QLatin1Char(' '));
    threeLeft.removeAll(taken);
    EXPECT_EQ(sortedGroupNames(), (QStringList{threeLeft.join(QLatin1Char(' ')), groupsBefore.last()}));
    EXPECT_EQ(markedNames(), (QStringList{free, b}));
}

TEST_F(ChoosingTest, UndoInChineseAndNothingToUndoWhenTheTrashRefused)
{
    openOnHash();
    recordTrashCalls();
    setChinese(true);
    refused.insert(path("b1.mp4"));
    h.confirmDialog.answer = true;
    h.click(rowOf(QStringLiteral("b1.mp4"))->deleteButton());
    ASSERT_TRUE(waitUntil([this] { return !h.message().isEmpty(); }));
    EXPECT_EQ(h.message(), QStringLiteral("删除文件出错"));
    EXPECT_FALSE(undoButton()->isVisible());

    h.click(rowOf(QStringLiteral("a3.mp4"))->deleteButton());
    ASSERT_TRUE(waitUntil([this] { return h.message() == QStringLiteral("文件已移动到废纸篓"); }));
    ASSERT_TRUE(undoButton()->isVisible());
    EXPECT_EQ(undoButton()->text(), QStringLiteral("撤销"));
    // Emptied by someone else meanwhile: nothing comes back, and the message says so.
    ASSERT_TRUE(QFile::remove(trashPath("a3.mp4")));
    h.click(undoButton());
    settle();
    EXPECT_FALSE(onDisk("a3.mp4"));
    EXPECT_EQ(h.message(), QStringLiteral("在废纸篓中找不到：a3.mp4"));
}

TEST_F(ChoosingTest, CompareShowsTwoCopiesSideBySide)
{
    // Two real clips of one picture at two sizes.
    ToolLocator tools;
    const QString ffmpeg = tools.mediaProcPath();
    for (const auto& [name, size] : {std::pair{"big.mp4", "320x240"}, std::pair{"small.mp4", "160x120"}}) {
        const ToolRunResult made = runToolSync(
            ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=duration=2:size=%1:rate=10").arg(QLatin1String(size)),
                     QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path(QLatin1String(name))});
        ASSERT_EQ(made.exitCode, 0) << made.stdErr.toStdString();
    }
    openOnHash();
    MediaFactsStore media(h.app().cache(), h.app().tools());
    DuplicateGroup group;
    for (const char* name : {"big.mp4", "small.mp4"}) {
        const QFileInfo info(path(QLatin1String(name)));
        const VideoFile f =
            makeVideoFile(info.filePath(), info.size(), info.lastModified().toMSecsSinceEpoch() * 1000);
        group.files.append(f);
        group.facts.insert(f.path, media.factsOf(f));
    }
    group.fileSize = group.files.last().size;
    page->state().update([&](DetectionState& s) {
        s.groups = std::make_shared<DuplicateGroupList>(DuplicateGroupList{group});
        s.deletionSelection = std::make_shared<PathSet>();
    });
    settle();
    h.click(headerOf(0)->compareButton());
    CompareDialog* view = page->compareDialog();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->picker(0)->currentText(), QStringLiteral("big.mp4"));
    EXPECT_EQ(view->picker(1)->currentText(), QStringLiteral("small.mp4"));
    EXPECT_EQ(view->picker(0)->accessibleName(), QStringLiteral("Left file"));

    // Each fact side by side; the ones that differ are marked, the length is the same.
    QHash<QString, int> rowOfFact;
    for (int r = 0; r < view->factRows(); ++r)
        rowOfFact.insert(view->factName(r)->text(), r);
    const int resolution = rowOfFact.value(QStringLiteral("Resolution"), -1);
    const int length = rowOfFact.value(QStringLiteral("Length"), -1);
    ASSERT_GE(resolution, 0);
    ASSERT_GE(length, 0);
    EXPECT_EQ(view->valueLabel(resolution, 0)->text(), QStringLiteral("320×240"));
    EXPECT_EQ(view->valueLabel(resolution, 1)->text(), QStringLiteral("160×120"));
    EXPECT_EQ(view->differsLabel(resolution)->text(), QStringLiteral("≠"));
    EXPECT_TRUE(view->valueLabel(resolution, 0)->accessibleName().endsWith(QStringLiteral("(differs)")));
    EXPECT_EQ(view->valueLabel(length, 0)->text(), view->valueLabel(length, 1)->text());
    EXPECT_EQ(view->differsLabel(length)->text(), QString());

    // Frames at the same four moments across the shorter file, start-aligned (no offset known).
    const std::optional<qint64> bigMs = group.facts.value(path("big.mp4")).durationMs;
    const std::optional<qint64> smallMs = group.facts.value(path("small.mp4")).durationMs;
    ASSERT_TRUE(bigMs && smallMs);
    const qint64 shorter = std::min(*bigMs, *smallMs);
    EXPECT_FALSE(view->alignedByMatch());
    EXPECT_EQ(view->momentsOf(0),
              (QList<qint64>{shorter / 8, shorter * 3 / 8, shorter * 5 / 8, shorter * 7 / 8}));
    EXPECT_EQ(view->momentsOf(1), view->momentsOf(0));
    ASSERT_TRUE(waitUntil([view] { return view->framesSettled() == 2 * CompareDialog::kMoments; }, 60000));
    for (int m = 0; m < CompareDialog::kMoments; ++m)
        for (int side = 0; side < 2; ++side) {
            const QPixmap frame = view->frameLabel(m, side)->pixmap();
            ASSERT_FALSE(frame.isNull()) << m << " " << side;
            // Both at one size, so that the smaller picture's loss shows.
            EXPECT_EQ(frame.size(), QSize(320, 240));
        }

    // Mark one from here; the page's marks follow, and the button says what a click does next.
    EXPECT_EQ(view->markButton(1)->text(), QStringLiteral("Mark for Deletion"));
    h.click(view->markButton(1));
    EXPECT_TRUE(page->state().deletionSelection->contains(path("small.mp4")));
    EXPECT_EQ(view->markButton(1)->text(), QStringLiteral("Unmark"));
    EXPECT_EQ(view->markButton(1)->accessibleName(), QStringLiteral("Unmark small.mp4"));
    h.click(view->openButton(0));
    ASSERT_FALSE(h.launched.isEmpty());
    EXPECT_EQ(h.launched.last().last(), path("big.mp4"));

    // The same files with the offset a visual match measured: the right file's moments follow it.
    VisualMatchDetail detail(0.9, 0.9, FrameAgreement{0, 1.5, 0.5, false});
    detail.partnerPath = path("small.mp4");
    group.details.insert(path("big.mp4"), std::make_shared<const VisualMatchDetail>(detail));
    page->state().update([&](DetectionState& s) {
        s.groups = std::make_shared<DuplicateGroupList>(DuplicateGroupList{group});
    });
    settle();
    h.click(headerOf(0)->compareButton());
    view = page->compareDialog();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->alignedByMatch());
    // Both show the left file's time up to 0.5 s before the right one ends: the moments spread
    // over that stretch.
    const QList<qint64> left = view->momentsOf(0);
    const QList<qint64> right = view->momentsOf(1);
    const qint64 common = std::min(*bigMs, *smallMs - 500);
    EXPECT_EQ(left, (QList<qint64>{common / 8, common * 3 / 8, common * 5 / 8, common * 7 / 8}));
    for (int m = 0; m < CompareDialog::kMoments; ++m)
        EXPECT_EQ(right[m], left[m] + 500);
    EXPECT_TRUE(view->alignmentLabel()->text().contains(QStringLiteral("0.5 s later")));

    // The other way round (small on the left): the offset turns over.
    view->choose(1, 0);
    EXPECT_EQ(view->momentsOf(0), right);
    EXPECT_EQ(view->momentsOf(1), left);
    EXPECT_TRUE(view->alignmentLabel()->text().contains(QStringLiteral("0.5 s earlier")));
    view->close();
}
