// Choosing what to keep on the detection page, over real files: "Not Duplicates" that lasts
// through a restart and a new run until it is forgotten, "Undo" after a deletion (the freedesktop
// Trash of the private home, nothing ever overwritten), and two files side by side.
#include "ResultsFixture.h"

#include "detection/NotDuplicates.h"
#include "gui/results/GroupFileRow.h"
#include "gui/results/GroupHeader.h"
#include "gui/results/GroupListView.h"
#include "gui/results/ModeCard.h"
#include "gui/results/NotDuplicatesBox.h"
#include "gui/shell/RootView.h"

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
