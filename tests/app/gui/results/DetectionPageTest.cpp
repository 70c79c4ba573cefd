// The detection page driven as a person would: the automatic size run on opening, the mode
// cards and their result memory, a hash run started and stopped, the summary, marks, the
// saved report, both languages, and the lazily built group list.
#include "ResultsFixture.h"

#include "audio/AudioMatchDetail.h"
#include "audio/AudioMatchEngine.h"
#include "common/FileSize.h"
#include "detection/DetectionOrchestrator.h"
#include "gui/results/DeleteMarkBox.h"
#include "gui/results/DetectionProgressBar.h"
#include "gui/results/GradientActionButton.h"
#include "gui/results/GroupFileRow.h"
#include "gui/results/GroupHeader.h"
#include "gui/results/GroupListView.h"
#include "gui/results/HoverHelp.h"
#include "gui/results/MatchDetailView.h"
#include "gui/results/ModeCard.h"
#include "gui/results/ModeCardsBox.h"
#include "gui/results/PillLabel.h"
#include "gui/shell/ElidedLabel.h"
#include "gui/shell/ResponsiveBox.h"
#include "gui/shell/SectionCard.h"
#include "perception/VisualMatchDetail.h"
#include "semantic/SemanticMatchDetail.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// Three size groups, of which two are also hash groups, and one file of its own size.
const QList<std::pair<QString, QByteArray>> kLibrary = {
    {"a1.mp4", QByteArray(3000, 'a')}, {"a2.mp4", QByteArray(3000, 'a')}, {"a3.mkv", QByteArray(3000, 'a')},
    {"b1.mp4", QByteArray(2000, 'b')}, {"b2.mp4", QByteArray(2000, 'c')}, {"c1.mp4", QByteArray(1000, 'x')},
    {"d1.mp4", QByteArray(500, 'd')},  {"d2.mov", QByteArray(500, 'd')},
};

// Adds short ways to reach the page's widgets by object name. Lookups also find hidden widgets, so
// a test that cares whether something is shown has to ask isVisible() itself.
class DetectionPageTest : public ResultsFixture
{
protected:
    QString summary() const { return page->findChild<QLabel*>("summaryLabel")->text(); }
    QPushButton* button(const char* name) const { return page->findChild<QPushButton*>(name); }
    QLabel* emptyLabel() const { return page->findChild<QLabel*>("emptyGroupsLabel"); }
    // Leaves out hidden cards, which makes the result a check of which sections are shown. The
    // summary section, for one, is absent from it while there are no groups.
    QStringList sectionTitles() const
    {
        QStringList titles;
        for (SectionCard* card : page->findChildren<SectionCard*>())
            if (card->isVisible())
                titles << card->title();
        return titles;
    }
    // Goes through the card as a person would, so a disabled card ignores it. Calling
    // page->chooseMode() directly gets past the card and tests the page's own refusal.
    void chooseMode(DuplicateMode mode) { h.click(page->modeCard(mode)); }
};

} // namespace

// Follows one session through both methods and back. For the summary, two of the three 3000-byte
// files, one of 2000 and one of 500 could go: 8500 / 1024 = 8.30, shown as 8.3 KB. The elapsed
// time varies from run to run, so a pattern accepts either milliseconds or seconds.
TEST_F(DetectionPageTest, OpensOnSizeGroupsAndKeepsEachModesResultsAndMarks)
{
    writeVideos(kLibrary);
    openPage();
    EXPECT_EQ(page->state().mode, DuplicateMode::sizeMatch);
    EXPECT_TRUE(page->modeCard(DuplicateMode::sizeMatch)->radio()->isChecked());
    // b1 and b2 are listed although their bytes differ, because this method compares sizes alone.
    // c1 has no partner of its size and is absent.
    EXPECT_EQ(sortedGroupNames(), (QStringList{"a1.mp4 a2.mp4 a3.mkv", "b1.mp4 b2.mp4", "d1.mp4 d2.mov"}));

    // What the person reads: the summary, the first card's head and rows, the marks.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^Found 3 duplicate group\\(s\\) \\| Save 8\\.3 KB by deleting \\| Scan "
                                   "time: (\\d{1,3} ms|\\d+\\.\\d\\d s)$"))
                    .match(summary())
                    .hasMatch())
        << summary().toStdString();
    EXPECT_EQ(button("deleteMarkedButton")->text(), QStringLiteral("Delete 0 Files"));
    EXPECT_TRUE(button("saveResultsButton")->isEnabled());
    GroupListView* list = page->groupList();
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(emptyLabel()->isVisible());
    const QList<GroupHeader*> headers = list->visibleHeaders();
    ASSERT_FALSE(headers.isEmpty());
    EXPECT_EQ(headers.first()->titleText(), QStringLiteral("Duplicate Group 1"));
    // The head gives the sum of all files in the group, 9000 / 1024 = 8.79, while each row below
    // gives the size of one file, 3000 / 1024 = 2.93.
    EXPECT_EQ(headers.first()->countText(), QStringLiteral("(3 files, 8.8 KB total)"));
    const DuplicateGroup first = page->state().groups->first();
    const QList<GroupFileRow*> rows = list->visibleRows();
    // The loop below indexes the first three rows, so the window must show at least the whole
    // first card.
    ASSERT_GE(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->file(), first.files[i]);
        EXPECT_EQ(rows[i]->nameLabel()->text(), first.files[i].name);
        EXPECT_EQ(rows[i]->pathLabel()->text(), first.files[i].path);
        EXPECT_EQ(rows[i]->sizeLabel()->text(), QStringLiteral("2.9 KB"));
        EXPECT_FALSE(rows[i]->markBox()->isChecked()) << "equal size alone marks nothing";
        EXPECT_TRUE(rows[i]->keepLabel()->isVisible());
        EXPECT_TRUE(rows[i]->detailViews().isEmpty()) << "size groups have no match details";
    }
    EXPECT_EQ(rows[0]->keepLabel()->text(), QStringLiteral("Keep"));

    // The person marks the second file.
    const QString second = first.files[1].path;
    // The row is asked for again at each use instead of being kept, since the list may bind a row
    // widget to another file when it updates.
    h.click(list->showFile(0, second)->markBox());
    EXPECT_TRUE(page->state().deletionSelection->contains(second));
    EXPECT_FALSE(list->showFile(0, second)->keepLabel()->isVisible());
    EXPECT_EQ(button("deleteMarkedButton")->text(), QStringLiteral("Delete 1 Files"));
    // Keeps the shared pointers, not copies. The later comparisons then show that coming back to
    // the method brings up the same objects, not equal ones that were calculated again.
    const SharedGroups sizeGroups = page->state().groups;
    const SharedSelection sizeMarks = page->state().deletionSelection;

    // Hash Match has not run yet: an invitation, no summary.
    chooseMode(DuplicateMode::hashMatch);
    EXPECT_TRUE(page->modeCard(DuplicateMode::hashMatch)->radio()->isChecked());
    EXPECT_FALSE(page->modeCard(DuplicateMode::sizeMatch)->radio()->isChecked());
    EXPECT_TRUE(page->state().groups->isEmpty());
    EXPECT_TRUE(emptyLabel()->isVisible());
    EXPECT_EQ(emptyLabel()->text(), QStringLiteral("Click \"Start Detection\" to begin"));
    EXPECT_EQ(sectionTitles(), (QStringList{"Duplicate Detection", "Duplicate Groups"}));

    // While the hash run goes, the cards are inert and the progress row stands in place of
    // the start button.
    const int runsBefore = finishedRuns;
    h.click(button("startDetectionButton"));
    EXPECT_TRUE(page->state().isDetecting);
    EXPECT_FALSE(button("startDetectionButton")->isVisible());
    EXPECT_TRUE(button("stopButton")->isVisible());
    EXPECT_TRUE(page->findChild<DetectionProgressBar*>()->isVisible());
    EXPECT_EQ(emptyLabel()->text(), QStringLiteral("Detecting..."));
    for (ModeCard* card : page->modeCards()->cards()) {
        EXPECT_FALSE(card->isEnabled());
        EXPECT_FALSE(card->radio()->isEnabled());
    }
    // The inert cards cannot be clicked, so the page is called directly to show that it refuses
    // the switch by itself.
    page->chooseMode(DuplicateMode::sizeMatch);
    EXPECT_EQ(page->state().mode, DuplicateMode::hashMatch) << "no mode switch during a run";
    waitForRuns(runsBefore + 1);
    EXPECT_EQ(sortedGroupNames(), (QStringList{"a1.mp4 a2.mp4 a3.mkv", "d1.mp4 d2.mov"}));
    EXPECT_TRUE(button("startDetectionButton")->isVisible());
    EXPECT_TRUE(page->modeCard(DuplicateMode::sizeMatch)->isEnabled());
    // All but one file of each group is marked: two of the three a files and one of the two d
    // files.
    EXPECT_EQ(markedNames().size(), 3);
    const SharedGroups hashGroups = page->state().groups;
    const auto hashElapsed = page->state().elapsed;
    ASSERT_TRUE(hashElapsed.has_value());

    // Back to Size Match: the groups of the automatic run with the marks as left.
    chooseMode(DuplicateMode::sizeMatch);
    // Pointer equality: the switch put the stored list back and built no new one.
    EXPECT_EQ(page->state().groups, sizeGroups);
    EXPECT_EQ(page->state().deletionSelection, sizeMarks);
    EXPECT_EQ(*sizeMarks, PathSet{second});
    EXPECT_EQ(button("deleteMarkedButton")->text(), QStringLiteral("Delete 1 Files"));
    EXPECT_TRUE(page->groupList()->showFile(0, second)->markBox()->isChecked());

    // And Hash Match again, without a new run.
    chooseMode(DuplicateMode::hashMatch);
    EXPECT_EQ(page->state().groups, hashGroups);
    EXPECT_EQ(page->state().elapsed, hashElapsed);
    // A run started by the switch would end during this pause and raise the counter checked next.
    settle();
    EXPECT_EQ(finishedRuns, runsBefore + 1);
}

// Stops a hash run while it is reading, then shows that the stop leaves nothing behind that would
// hinder the next run.
TEST_F(DetectionPageTest, StopDuringAHashRunLeavesNoGroups)
{
    writeVideos(kLibrary);
    // A pair that takes the engine far longer to read than the click on Stop takes to come.
    makeFile(path(QStringLiteral("e1.mp4")), qint64(256) << 20);
    // Two files of 256 MiB each, equal in size and content, so the hash run has to read both and
    // the stop comes while that goes on.
    makeFile(path(QStringLiteral("e2.mp4")), qint64(256) << 20);
    openPage();
    chooseMode(DuplicateMode::hashMatch);
    h.click(button("startDetectionButton"));
    h.click(button("stopButton"));
    EXPECT_TRUE(page->state().stopRequested);
    // The automatic size run is the first, the stopped hash run the second: a stopped run counts
    // as finished too.
    waitForRuns(2);
    // Nine of the ten files are to be hashed: seven from the library's size groups and the large
    // pair. c1 is left out because no other file has its size.
    EXPECT_EQ(page->state().totalCount, 9);
    EXPECT_LT(page->state().processedCount, 9) << "the large pair was never read whole";
    EXPECT_TRUE(page->state().groups->isEmpty());
    // After a stop the page says that nothing was found instead of inviting to start, so the
    // stopped run is treated as one that has taken place.
    EXPECT_EQ(emptyLabel()->text(), QStringLiteral("No duplicates found"));
    EXPECT_TRUE(emptyLabel()->isVisible());
    EXPECT_FALSE(page->findChild<SectionCard*>() == nullptr);
    EXPECT_EQ(sectionTitles(), (QStringList{"Duplicate Detection", "Duplicate Groups"}));

    // A new run after the stop starts afresh and finds the groups.
    runDetection();
    EXPECT_FALSE(page->state().stopRequested);
    EXPECT_EQ(page->state().processedCount, 9);
    // The new pair comes first because the groups are ordered from the largest files to the
    // smallest.
    EXPECT_EQ(sortedGroupNames(), (QStringList{"e1.mp4 e2.mp4", "a1.mp4 a2.mp4 a3.mkv", "d1.mp4 d2.mov"}));
}

// Opening runs Size Match by itself, so an empty result is an answer and not a missing start. With
// no groups the summary section with its buttons and the same-size note stay hidden.
TEST_F(DetectionPageTest, NoEqualSizesSaysNoDuplicatesRatherThanInviting)
{
    writeVideos({{"one.mp4", QByteArray(10, 'x')}, {"two.mp4", QByteArray(20, 'x')}});
    openPage();
    EXPECT_TRUE(page->state().groups->isEmpty());
    EXPECT_EQ(emptyLabel()->text(), QStringLiteral("No duplicates found"));
    EXPECT_EQ(sectionTitles(), (QStringList{"Duplicate Detection", "Duplicate Groups"}));
    EXPECT_EQ(button("deleteMarkedButton")->isVisible(), false);
    EXPECT_FALSE(page->findChild<QWidget*>("sizeOnlyNote")->isVisible());
}

// "Reset" brings back what the current method proposes: nothing for Size Match, all but the first
// file of each group for Hash Match. The delete button's text, enabled state and drawn opacity
// must follow each change of the marks.
TEST_F(DetectionPageTest, DeselectAllAndResetSelectionFollowTheMethod)
{
    writeVideos(kLibrary);
    openPage();
    // Fetched under its own class because drawnOpacity() is not part of QPushButton.
    auto* deleteMarked = page->findChild<GradientActionButton*>("deleteMarkedButton");
    // Size Match proposes nothing: its reset clears what the person marked.
    EXPECT_TRUE(page->state().deletionSelection->isEmpty());
    EXPECT_FALSE(deleteMarked->isEnabled());
    EXPECT_DOUBLE_EQ(deleteMarked->drawnOpacity(), 0.45);
    // Marks through the page instead of the check box; the button's text must follow on this path
    // as well.
    page->setMarked(page->state().groups->first().files.last().path, true);
    EXPECT_EQ(deleteMarked->text(), QStringLiteral("Delete 1 Files"));
    h.click(button("resetSelectionButton"));
    EXPECT_TRUE(page->state().deletionSelection->isEmpty());
    EXPECT_EQ(deleteMarked->text(), QStringLiteral("Delete 0 Files"));

    // Hash Match marked all but the first file of each group.
    chooseMode(DuplicateMode::hashMatch);
    runDetection();
    EXPECT_DOUBLE_EQ(deleteMarked->drawnOpacity(), 1.0);
    // A copy by value, so that it still holds the proposal after "Deselect all" and can be
    // compared with what the reset brings back.
    const PathSet marked = *page->state().deletionSelection;
    EXPECT_EQ(marked.size(), 3);
    for (const DuplicateGroup& group : *page->state().groups)
        EXPECT_FALSE(marked.contains(group.files.first().path)) << group.files.first().name.toStdString();

    h.click(button("deselectAllButton"));
    EXPECT_TRUE(page->state().deletionSelection->isEmpty());
    EXPECT_EQ(deleteMarked->text(), QStringLiteral("Delete 0 Files"));
    EXPECT_FALSE(deleteMarked->isEnabled());
    EXPECT_DOUBLE_EQ(deleteMarked->drawnOpacity(), 0.45);
    for (GroupFileRow* row : page->groupList()->visibleRows()) {
        EXPECT_FALSE(row->markBox()->isChecked());
        EXPECT_TRUE(row->keepLabel()->isVisible());
    }
    // Deleting with nothing marked does nothing, not even ask.
    page->deleteMarkedFiles();
    EXPECT_TRUE(h.confirmDialog.asked.isEmpty());

    h.click(button("resetSelectionButton"));
    EXPECT_EQ(*page->state().deletionSelection, marked);
    EXPECT_EQ(deleteMarked->text(), QStringLiteral("Delete 3 Files"));
    EXPECT_TRUE(deleteMarked->isEnabled());
    EXPECT_DOUBLE_EQ(deleteMarked->drawnOpacity(), 1.0);
    // The result memory holds the same set.
    chooseMode(DuplicateMode::sizeMatch);
    // Looked up while the other method is shown, so the set has to come from the memory and not
    // from the current selection. An unknown key would yield a null pointer, hence the assertion
    // before it is read.
    const SharedSelection filed = page->state().savedSelections.value(resultKey(DuplicateMode::hashMatch));
    ASSERT_TRUE(filed);
    EXPECT_EQ(*filed, marked);
}

// Follows the way from candidates to proven copies: the note explains why nothing is marked, the
// button hashes the listed files, and the result appears under Hash Match with its marks. The size
// results must come out of this unchanged.
TEST_F(DetectionPageTest, SizeGroupsSayTheyAreCandidatesAndCheckContentsHashesTheirFiles)
{
    writeVideos(kLibrary);
    openPage();
    auto* note = page->findChild<QWidget*>("sizeOnlyNote");
    auto* check = button("checkContentsButton");
    ASSERT_TRUE(note && check);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(page->findChild<QLabel*>("sizeOnlyNoteLabel")->text(),
              QStringLiteral("Same size only: contents may differ, so no file is pre-marked for deletion."));
    EXPECT_EQ(check->text(), QStringLiteral("Check contents"));
    EXPECT_TRUE(check->isEnabled());
    EXPECT_TRUE(page->state().deletionSelection->isEmpty());

    // A copy made after the scan: "Check contents" reads the files of the groups shown, and
    // does not scan again.
    writeVideos({{"z1.mp4", QByteArray(700, 'z')}, {"z2.mp4", QByteArray(700, 'z')}});
    h.click(check);
    EXPECT_EQ(page->state().mode, DuplicateMode::hashMatch);
    EXPECT_TRUE(page->modeCard(DuplicateMode::hashMatch)->radio()->isChecked());
    waitForRuns(2);
    settle();
    EXPECT_EQ(sortedGroupNames(), (QStringList{"a1.mp4 a2.mp4 a3.mkv", "d1.mp4 d2.mov"}));
    // 3 + 2 + 2 files from the three size groups; c1 and the two z files are not among them.
    EXPECT_EQ(page->state().totalCount, 7) << "the seven files of the size groups";
    // Equal content marks every copy but the first (in the scan's order) of each group.
    PathSet copies;
    for (const DuplicateGroup& group : *page->state().groups)
        for (qsizetype i = 1; i < group.files.size(); ++i)
            copies.insert(group.files[i].path);
    EXPECT_EQ(copies.size(), 3);
    EXPECT_EQ(*page->state().deletionSelection, copies);
    EXPECT_FALSE(note->isVisible());
    // The run is filed as a finished Hash Match run, the same as one begun with the start button.
    EXPECT_TRUE(page->state().completedKeys.value(resultKey(DuplicateMode::hashMatch)));

    // Size Match again: its groups, still unmarked, still say so.
    chooseMode(DuplicateMode::sizeMatch);
    EXPECT_EQ(page->state().groups->size(), 3);
    EXPECT_TRUE(page->state().deletionSelection->isEmpty());
    EXPECT_TRUE(note->isVisible());
    // Switched while the note is visible, so its label, button and tool tip have to change in
    // place.
    setChinese(true);
    EXPECT_EQ(page->findChild<QLabel*>("sizeOnlyNoteLabel")->text(),
              QStringLiteral("仅大小相同：内容可能不同，因此不预先标记任何待删除文件。"));
    EXPECT_EQ(check->text(), QStringLiteral("检查内容"));
    EXPECT_EQ(check->toolTip(), QStringLiteral("使用哈希匹配逐字节比较这些文件"));
}

// The report is compared byte for byte with one put together here from the state, then saved again
// under a changed language, a name without extension, and a folder that does not exist.
TEST_F(DetectionPageTest, SaveResultsWritesTheReportThroughTheSaveDialog)
{
    writeVideos(kLibrary);
    openPage();
    const DetectionState& s = page->state();
    ASSERT_TRUE(s.elapsed.has_value());

    // Cancelled: nothing is written and nothing said.
    h.saveDialog.answer = std::nullopt;
    // No answer from the dialog means the person cancelled. The title, the suggested name and the
    // filter were still handed to the dialog and can be checked.
    h.click(button("saveResultsButton"));
    EXPECT_EQ(h.saveDialog.lastTitle, QStringLiteral("Save Duplicate Results"));
    EXPECT_EQ(h.saveDialog.lastName, QStringLiteral("Duplicates_Result_2026_03_05.txt"));
    EXPECT_EQ(h.saveDialog.lastFilter, QStringLiteral("txt"));
    EXPECT_TRUE(h.message().isEmpty());

    // The elapsed time differs with each run, so it is taken from the state. The count is divided
    // by 1000 and cut to whole milliseconds, without rounding.
    QByteArray expected =
        "Vantrel Scanner - Duplicate Detection Results\n" + QByteArray(50, '=') +
        "\nDetection Mode: Size Match\nTotal duplicate groups: 3\nPotential savings: 8.3 KB\n"
        "Detection time: " +
        QByteArray::number(qint64(s.elapsed->count() / 1000)) + " ms\n\n";
    // One entry per group, in the order of the groups from large to small: 3000 / 1024 = 2.93,
    // 2000 / 1024 = 1.95, and 500, which is below 1024 and stays in bytes.
    const QByteArray eachSize[] = {"2.9 KB", "2.0 KB", "500.0 B"};
    for (qsizetype g = 0; g < s.groups->size(); ++g) {
        const DuplicateGroup& group = s.groups->at(g);
        expected += "--- Duplicate Group " + QByteArray::number(g + 1) + " (" +
                    QByteArray::number(group.files.size()) + " files, " + eachSize[g] + " each) ---\n";
        // Each file says what the page's marks would do with it; equal sizes mark nothing.
        for (const VideoFile& f : group.files)
            expected += "  " + f.name.toUtf8() + "\n    Path: " + f.path.toUtf8() + "\n    Decision: " +
                        (s.deletionSelection->contains(f.path) ? "marked for deletion" : "keep") + "\n";
        expected += "\n";
    }
    // With no marks each decision above reads "keep", so this report does not exercise the "marked
    // for deletion" wording.
    ASSERT_TRUE(s.deletionSelection->isEmpty());
    const QString target = path(QStringLiteral("out/report.txt"));
    // The target already exists with other content, so the comparison below fails if the report
    // were appended or the old file kept.
    writeFile(target, "an older report that is replaced");
    h.saveDialog.answer = target;
    h.click(button("saveResultsButton"));
    EXPECT_EQ(h.message(), QStringLiteral("Results saved to: ") + target);
    EXPECT_EQ(readFile(target), expected);

    // In Chinese only the method's name and the messages change.
    setChinese(true);
    h.click(button("saveResultsButton"));
    EXPECT_EQ(h.message(), QStringLiteral("结果已保存到: ") + target);
    // Works on a copy, because replace() changes the array it is called on. The headings and sizes
    // of the report stay English whatever the language of the page.
    EXPECT_EQ(readFile(target), QByteArray(expected).replace("Size Match", "大小匹配"));

    // A name typed without an extension is saved as a text file.
    h.saveDialog.answer = path(QStringLiteral("out/typed"));
    h.click(button("saveResultsButton"));
    EXPECT_EQ(h.message(), QStringLiteral("结果已保存到: ") + path(QStringLiteral("out/typed.txt")));
    EXPECT_EQ(readFile(path(QStringLiteral("out/typed.txt"))), readFile(target));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out/typed"))));

    // A folder that is not there.
    h.saveDialog.answer = path(QStringLiteral("missing/folder/report.txt"));
    h.click(button("saveResultsButton"));
    EXPECT_TRUE(h.message().startsWith(QStringLiteral("保存出错: "))) << h.message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(*h.saveDialog.answer));
}

// Switches the language while the page is open, so the labels, cards, headers and rows that
// already exist must take on the new texts, and go back again afterwards.
TEST_F(DetectionPageTest, EveryTextFollowsTheLanguage)
{
    writeVideos(kLibrary);
    openPage();
    setChinese(true);
    EXPECT_EQ(sectionTitles(), (QStringList{"重复检测", "检测摘要", "重复分组"}));
    EXPECT_EQ(page->findChild<QLabel*>("detectionModeLabel")->text(), QStringLiteral("检测模式"));
    EXPECT_EQ(button("startDetectionButton")->text(), QStringLiteral("开始检测"));
    EXPECT_EQ(button("stopButton")->text(), QStringLiteral("停止"));
    EXPECT_EQ(button("saveResultsButton")->text(), QStringLiteral("保存结果"));
    EXPECT_EQ(button("deleteMarkedButton")->text(), QStringLiteral("删除 0 个文件"));
    EXPECT_EQ(button("deselectAllButton")->text(), QStringLiteral("取消全选"));
    EXPECT_EQ(button("resetSelectionButton")->text(), QStringLiteral("重置选择"));
    // Only the start is compared because the elapsed time at the end varies.
    EXPECT_TRUE(summary().startsWith(QStringLiteral("发现 3 组重复| 删除可节省 8.3 KB | 扫描共耗时 ")))
        << summary().toStdString();
    EXPECT_EQ(page->modeCard(DuplicateMode::clipMatch)->labelText(), QStringLiteral("视觉语义匹配 (实验性)"));
    EXPECT_EQ(page->modeCard(DuplicateMode::hashMatch)->tagLineText(), QStringLiteral("字节完全一致"));
    const QList<GroupHeader*> headers = page->groupList()->visibleHeaders();
    ASSERT_FALSE(headers.isEmpty());
    EXPECT_EQ(headers.first()->titleText(), QStringLiteral("重复组1"));
    EXPECT_EQ(headers.first()->countText(), QStringLiteral("(3 个文件, 共 8.8 KB)"));
    GroupFileRow* row = page->groupList()->visibleRows().first();
    EXPECT_EQ(row->keepLabel()->text(), QStringLiteral("保留"));
    EXPECT_EQ(row->deleteButton()->accessibleName(), QStringLiteral("删除"));
    EXPECT_EQ(row->openButton()->accessibleName(), QStringLiteral("打开视频"));
    EXPECT_EQ(row->folderButton()->accessibleName(), QStringLiteral("打开文件夹"));
    // An unrun method shows the invitation, a text that depends on the state as well as on the
    // language. It has to change when the language is switched back while it stands there.
    chooseMode(DuplicateMode::hashMatch);
    EXPECT_EQ(emptyLabel()->text(), QStringLiteral("点击\"开始检测\"以开始"));

    setChinese(false);
    EXPECT_EQ(emptyLabel()->text(), QStringLiteral("Click \"Start Detection\" to begin"));
    EXPECT_EQ(page->modeCard(DuplicateMode::clipMatch)->labelText(),
              QStringLiteral("Visual Semantic Match (Experimental)"));
    EXPECT_EQ(button("startDetectionButton")->text(), QStringLiteral("Start Detection"));
}

// The similarity engines are not run. Their results are put into the state by hand, which tests
// how the rows present each kind of detail apart from how the numbers come about.
TEST_F(DetectionPageTest, MatchDetailsOfEachKindShowInTheirRows)
{
    writeVideos(kLibrary);
    openPage();
    // What the three similarity engines publish, over files of this scan.
    auto file = [this](const char* name) {
        for (const DuplicateGroup& g : *page->state().groups)
            for (const VideoFile& f : g.files)
                if (f.name == QLatin1String(name))
                    return f;
        return makeVideoFile(path(QString::fromLatin1(name)), 1000, 0);
    };
    DuplicateGroupList groups(3);
    groups[0].files = {file("a1.mp4"), file("a2.mp4")};
    groups[0].fileSize = 3000;
    // Audio similarity is given in percent, 94.6 being shown as 95%, while the visual and semantic
    // scores below are fractions of 1. The flag is what makes the row show its warning.
    groups[0].details = {{file("a1.mp4").path, std::make_shared<AudioMatchDetail>(94.6, true)},
                         {file("a2.mp4").path, std::make_shared<AudioMatchDetail>(99.0, false)}};
    groups[1].files = {file("b1.mp4"), file("b2.mp4")};
    groups[1].fileSize = 2000;
    // Each of these has one high and one low score. Neither is lifted to a high level by the
    // better one: 0.99 with 0.7 reads "Partially Similar", 0.5 with 0.98 "Low Match".
    groups[1].details = {{file("b1.mp4").path, std::make_shared<VisualMatchDetail>(0.99, 0.7)},
                         {file("b2.mp4").path, std::make_shared<VisualMatchDetail>(0.5, 0.98)}};
    groups[2].files = {file("d1.mp4"), file("d2.mov")};
    groups[2].fileSize = 500;
    // 0.8567 is rounded to 86%, not cut to 85%.
    groups[2].details = {{file("d1.mp4").path, std::make_shared<SemanticMatchDetail>(0.8567)},
                         {file("d2.mov").path, std::make_shared<SemanticMatchDetail>(0.97)}};
    // Groups and marks are replaced in one update, because marks kept from the size groups would
    // not belong to the list now shown.
    page->state().update([&](DetectionState& s) {
        s.groups = std::make_shared<DuplicateGroupList>(groups);
        s.deletionSelection = std::make_shared<PathSet>(defaultDeletionSelection(groups));
    });

    // What one row must show. bars holds the texts in display order: one for audio and semantic
    // details, two for visual ones.
    struct Expected
    {
        int group;
        const char* name;
        const char* level;
        QStringList bars;
        bool warning;
    };
    const Expected cases[] = {
        {0, "a1.mp4", "Very Similar", {"Similarity 95%"}, true},
        {0, "a2.mp4", "Exact Match", {"Similarity 99%"}, false},
        {1, "b1.mp4", "Partially Similar", {"Visual 99%", "Temporal 70%"}, false},
        {1, "b2.mp4", "Low Match", {"Visual 50%", "Temporal 98%"}, false},
        {2, "d1.mp4", "Likely Match", {"Semantic 86%"}, false},
        {2, "d2.mov", "Exact Match", {"Semantic 97%"}, false},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.name);
        GroupFileRow* row = page->groupList()->showFile(c.group, file(c.name).path);
        ASSERT_TRUE(row);
        const QList<MatchDetailView*> details = row->detailViews();
        ASSERT_EQ(details.size(), 1);
        EXPECT_TRUE(details.first()->isVisible());
        EXPECT_EQ(details.first()->levelText(), QString::fromUtf8(c.level));
        EXPECT_EQ(details.first()->barTexts(), c.bars);
        EXPECT_EQ(details.first()->hasWarning(), c.warning);
        if (c.warning) {
            EXPECT_EQ(details.first()->warningText(),
                      QStringLiteral("Constant/low-information audio fingerprint. Verify manually."));
        }
        // heightFor() works from the group and the path alone, without a row widget. The row that
        // was built must agree with it, or the details would not fit the place reserved for them.
        EXPECT_EQ(row->height(), GroupFileRow::heightFor(groups[c.group], file(c.name).path));
        EXPECT_GT(row->height(), GroupFileRow::kMainHeight);
    }

    setChinese(true);
    // Asked for again after the language change; the loop above left the list scrolled to the last
    // group.
    GroupFileRow* row = page->groupList()->showFile(0, file("a1.mp4").path);
    MatchDetailView* detail = row->detailViews().first();
    EXPECT_EQ(detail->levelText(), QStringLiteral("高度相似"));
    EXPECT_EQ(detail->barTexts(), QStringList{"相似度 95%"});
    EXPECT_EQ(detail->warningText(), QStringLiteral("音频指纹信息量很低或近乎恒定，请手动核对。"));
    row = page->groupList()->showFile(2, file("d1.mp4").path);
    EXPECT_EQ(row->detailViews().first()->levelText(), QStringLiteral("较高相似"));
    EXPECT_EQ(row->detailViews().first()->barTexts(), QStringList{"语义 86%"});
}

// 400 groups would need 400 headers and 800 rows. The test holds the list to fewer than 40
// widgets, at the top and again after a jump to the end.
TEST_F(DetectionPageTest, ManyGroupsAreBuiltOnlyWhereTheyAreSeen)
{
    // 400 groups of two files; different sizes per group.
    for (int i = 0; i < 400; ++i) {
        // Numbers are padded to three digits. Sizes grow with i and the list puts large files
        // first, so g399 is in the first group and g000 in the last.
        makeFile(path(QStringLiteral("g%1a.mp4").arg(i, 3, 10, QLatin1Char('0'))), 10000 + i);
        makeFile(path(QStringLiteral("g%1b.mp4").arg(i, 3, 10, QLatin1Char('0'))), 10000 + i);
    }
    openPage();
    GroupListView* list = page->groupList();
    ASSERT_EQ(list->groupCount(), 400);
    // One scroll: the list is as tall as its cards and the page's bar moves it.
    EXPECT_TRUE(list->isGrown());
    // At its full height the list has nothing left to scroll, so its own bar has the range 0 and
    // scrollBar() hands out the page's bar.
    EXPECT_EQ(list->height(), list->contentHeight());
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(list->scrollBar(), page->scrollArea()->verticalScrollBar());
    EXPECT_LT(list->createdWidgetCount(), 40);
    EXPECT_EQ(list->visibleHeaders().first()->titleText(), QStringLiteral("Duplicate Group 1"));

    // showGroup() scrolls to the group and returns its header, which did not exist before because
    // the group was far out of view. The index counts from 0, the title from 1.
    GroupHeader* last = list->showGroup(399);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->titleText(), QStringLiteral("Duplicate Group 400"));
    // The last group has the smallest files, 2 × 10000 bytes: 20000 / 1024 = 19.53.
    EXPECT_EQ(last->countText(), QStringLiteral("(2 files, 19.5 KB total)"));
    EXPECT_GT(page->scrollArea()->verticalScrollBar()->value(), list->contentHeight() / 2);
    // The same limit after the jump: widgets that scrolled out of view are reused or dropped, not
    // piled up.
    EXPECT_LT(list->createdWidgetCount(), 40);
    for (GroupFileRow* row : list->visibleRows())
        EXPECT_TRUE(row->file().name.startsWith(QStringLiteral("g00")) ||
                    row->file().name.startsWith(QStringLiteral("g01")))
            << "largest first: the last groups hold the smallest files, " << row->file().name.toStdString();

    // Rows in view act on their own file after rebinding.
    GroupFileRow* row = list->visibleRows().last();
    // Copied before the click, so the comparison holds even if the row is bound to another file
    // afterwards.
    const VideoFile shown = row->file();
    h.click(row->openButton());
    EXPECT_EQ(h.launched.last(), (QStringList{"xdg-open", shown.path}));
}

// Changing the method replaces the list under a scroll position that may lie beyond the end of the
// new one. The test jumps between 40, 0 and 10 groups from the bottom each time, and checks that
// no header or row of the former list stays on screen.
TEST_F(DetectionPageTest, SwitchingMethodWithTheListScrolledDownShowsTheOtherMethodsGroups)
{
    // 40 size groups of two files; in every fourth the two files are equal in content too.
    for (int i = 0; i < 40; ++i) {
        const QString stem = QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0'));
        writeFile(path(stem + QStringLiteral("a.mp4")), QByteArray(1000 + i, 'a'));
        // i % 4 == 0 holds for 0, 4, ... 36, which gives ten pairs of equal content. The other
        // thirty pairs match in size alone, so Hash Match finds 10 groups and Size Match 40.
        writeFile(path(stem + QStringLiteral("b.mp4")), QByteArray(1000 + i, i % 4 == 0 ? 'a' : 'b'));
    }
    openPage();
    GroupListView* list = page->groupList();
    ASSERT_EQ(list->groupCount(), 40);
    // The list's own bar, or the page's while the list stands at its full height in the page.
    auto scrollToEnd = [&] {
        QScrollBar* bar = list->scrollBar();
        bar->setValue(bar->maximum());
        settle();
        ASSERT_GT(bar->value(), 0);
    };
    // Every header and row in view shows a group of the list now shown, each row one file of
    // the group whose header stands above it.
    auto expectShownMatchesState = [&](int groups) {
        const DuplicateGroupList& state = *page->state().groups;
        ASSERT_EQ(state.size(), groups);
        ASSERT_EQ(list->groupCount(), groups);
        QList<QWidget*> pieces;
        for (GroupHeader* header : list->visibleHeaders())
            pieces << header;
        for (GroupFileRow* row : list->visibleRows())
            pieces << row;
        ASSERT_FALSE(pieces.isEmpty());
        // The two lists come separately and in no common order. Sorting by vertical position puts
        // each row behind its header, which the walk below relies on.
        std::sort(pieces.begin(), pieces.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        int group = -1;
        for (QWidget* piece : pieces) {
            if (auto* header = qobject_cast<GroupHeader*>(piece)) {
                group = header->groupIndex();
                ASSERT_GE(group, 0);
                ASSERT_LT(group, groups);
                EXPECT_EQ(header->titleText(), QStringLiteral("Duplicate Group %1").arg(group + 1));
                EXPECT_EQ(
                    header->countText(),
                    QStringLiteral("(2 files, %1 total)").arg(formatFileSize(groupTotalSize(state[group]))));
                continue;
            }
            // Only headers and rows were collected, and headers are dealt with above, so the cast
            // fits whatever is left.
            const VideoFile& file = static_cast<GroupFileRow*>(piece)->file();
            if (group < 0) // the header of the top group is scrolled out of view
                group = int(std::find_if(state.begin(), state.end(),
                                         [&](const DuplicateGroup& g) { return g.files.contains(file); }) -
                            state.begin());
            // If the file is in no group, the search ends at end() and gives an index equal to the
            // number of groups, which this assertion catches before the index is used.
            ASSERT_LT(group, groups) << file.name.toStdString();
            EXPECT_TRUE(state[group].files.contains(file)) << file.name.toStdString();
        }
    };

    // Scrolled to the end of the size groups, the person picks Hash Match, not yet run.
    scrollToEnd();
    ASSERT_FALSE(list->visibleHeaders().isEmpty());
    EXPECT_EQ(list->visibleHeaders().last()->titleText(), QStringLiteral("Duplicate Group 40"));
    // The hardest step for the list: it stands at its end and becomes empty at once, then fills
    // again with fewer groups when the run is done.
    chooseMode(DuplicateMode::hashMatch);
    EXPECT_TRUE(page->state().groups->isEmpty());
    EXPECT_TRUE(emptyLabel()->isVisible());
    runDetection();
    expectShownMatchesState(10);

    // From the end of the hash groups back to the size groups, and again from the end of those.
    scrollToEnd();
    chooseMode(DuplicateMode::sizeMatch);
    expectShownMatchesState(40);
    // A second check at the other end of the same list, where a different set of rows has been
    // bound.
    scrollToEnd();
    expectShownMatchesState(40);
    chooseMode(DuplicateMode::hashMatch);
    // From the bottom of 40 groups to a list of 10: the old scroll position does not exist in the
    // shorter list and must be brought back into range.
    expectShownMatchesState(10);
}

// Counts only groups that can be seen in full, so a taller row or header that pushes the fourth
// group over the edge fails here.
TEST_F(DetectionPageTest, TheDefaultWindowShowsFourGroupsOfTwoAndOneBarScrollsThem)
{
    // Eight pairs of 1000 to 1007 bytes: each pair has its own size and so forms its own group.
    for (int i = 0; i < 8; ++i) {
        writeFile(path(QStringLiteral("p%1a.mp4").arg(i)), QByteArray(1000 + i, 'p'));
        writeFile(path(QStringLiteral("p%1b.mp4").arg(i)), QByteArray(1000 + i, 'p'));
    }
    openPage();
    h.resizeWindow(1050, 860);
    settle();
    GroupListView* list = page->groupList();
    ASSERT_EQ(list->groupCount(), 8);
    // Brings the first group into view, so the count starts from a known place and not from
    // wherever the page opened.
    list->showGroup(0);
    QWidget* port = page->scrollArea()->viewport();
    const QRect window(QPoint(0, 0), port->size());
    // Maps the widget into the page's viewport and requires its whole rectangle to be inside; one
    // that is cut off at the edge does not count.
    auto inWindow = [&](QWidget* w) {
        return window.contains(QRect(w->mapTo(port, QPoint(0, 0)), w->size()));
    };
    int whole = 0; // groups whose header and both rows are in the window
    for (int g = 0; g < list->groupCount(); ++g) {
        const QString title = QStringLiteral("Duplicate Group %1").arg(g + 1);
        bool header = false;
        // Inside this loop h is a header and hides the fixture's h.
        for (GroupHeader* h : list->visibleHeaders())
            header = header || (h->titleText() == title && inWindow(h));
        int rows = 0;
        for (GroupFileRow* row : list->visibleRows())
            if (page->state().groups->at(g).files.contains(row->file()) && inWindow(row))
                ++rows;
        if (header && rows == 2)
            ++whole;
    }
    EXPECT_GE(whole, 4);

    // The wheel over the cards moves the page, and the list never scrolls by itself.
    QScrollBar* pageBar = page->scrollArea()->verticalScrollBar();
    const int before = pageBar->value();
    // The middle of the page's viewport in the list's own coordinates, so the wheel event lands on
    // a spot that is really in view.
    const QPoint at = list->viewport()->mapFrom(port, port->rect().center());
    // Upwards: the page may already stand at its end.
    QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    settle();
    // This needs the page to be scrolled down already; at value 0 the bar could not go any lower.
    EXPECT_LT(pageBar->value(), before);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    // Scrolled there by the page, the last group is built and shown.
    pageBar->setValue(pageBar->maximum());
    settle();
    ASSERT_FALSE(list->visibleHeaders().isEmpty());
    EXPECT_EQ(list->visibleHeaders().last()->titleText(), QStringLiteral("Duplicate Group 8"));
}

// A narrow row drops the captions of its buttons. The name must then remain as accessible name and
// tool tip, or an icon would be all that is left to tell the actions apart.
TEST_F(DetectionPageTest, RowActionsShowOnlyIconsWhenNarrowAndKeepTheirNames)
{
    writeVideos(kLibrary);
    openPage();
    h.resizeWindow(800, 600);
    GroupFileRow* row = page->groupList()->visibleRows().first();
    EXPECT_TRUE(row->isCompact());
    EXPECT_TRUE(row->openButton()->text().isEmpty());
    EXPECT_EQ(row->openButton()->accessibleName(), QStringLiteral("Open Video"));
    EXPECT_EQ(row->openButton()->toolTip(), QStringLiteral("Open Video"));
    EXPECT_EQ(row->deleteButton()->accessibleName(), QStringLiteral("Delete"));

    h.resizeWindow(1050, 860);
    // Fetched again because the new width lays the list out anew.
    row = page->groupList()->visibleRows().first();
    EXPECT_FALSE(row->isCompact());
    EXPECT_EQ(row->openButton()->text(), QStringLiteral("Open Video"));
    EXPECT_EQ(row->folderButton()->text(), QStringLiteral("Open Folder"));
    EXPECT_EQ(row->deleteButton()->text(), QStringLiteral("Delete"));

    // Every control a person can press says what it is.
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
        if (!b->isVisible())
            continue;
        EXPECT_FALSE(b->text().isEmpty() && b->accessibleName().isEmpty()) << b->objectName().toStdString();
    }
}

// Enter and leave events are made by hand, so the test does not depend on where the real pointer
// is.
TEST_F(DetectionPageTest, ModeHelpAppearsAboveTheCardAfterAPause)
{
    writeVideos(kLibrary);
    openPage();
    ModeCard* card = page->modeCard(DuplicateMode::hashMatch);
    EXPECT_EQ(card->help()->delayMs(), 300);
    QEnterEvent enter(QPointF(5, 5), card->mapTo(card->window(), QPointF(5, 5)),
                      card->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(card, &enter);
    // No event loop has run since the event was sent, so the delay timer cannot have fired; a
    // panel shown now would have skipped the pause.
    EXPECT_FALSE(card->help()->isShown()) << "not at once";
    // The limit is far above the 300 ms delay so that a slow machine does not fail the test; the
    // wait ends as soon as the panel is shown.
    ASSERT_TRUE(QTest::qWaitFor([card] { return card->help()->isShown(); }, 30000));
    EXPECT_EQ(card->help()->panel()->text(),
              QStringLiteral("Cryptographic verification using SHA-256 hash.\n\n"
                             "How it works:\n"
                             "• First filters by file size (optimization)\n"
                             "• Computes SHA-256 hash of entire file content\n"
                             "• Files with identical hashes are guaranteed duplicates\n\n"
                             "Best for:\n"
                             "• Finding exact byte-for-byte copies\n"
                             "• Verifying file integrity\n"
                             "• 100% accuracy for identical files\n\n"
                             "Limitations:\n"
                             "• Slower than Size Match (reads entire file)\n"
                             "• Cannot detect re-encoded duplicates\n"
                             "• Any modification creates different hash"));
    // Above the card, unless the screen has no room there.
    const QRect panel = card->help()->panel()->geometry();
    const int cardTop = card->mapToGlobal(QPoint(0, 0)).y();
    const int screenTop = card->screen()->availableGeometry().top();
    // The panel needs its own height plus a gap of 6 pixels above the card. A panel of 300 pixels
    // fits if the card starts at least 306 below the top of the usable screen; otherwise it has to
    // open below the card.
    if (cardTop - panel.height() - 6 >= screenTop)
        EXPECT_LT(panel.bottom(), cardTop);
    else
        EXPECT_GE(panel.top(), cardTop + card->height());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card, &leave);
    EXPECT_FALSE(card->help()->isShown());
}

// Posts made-up states instead of running an engine, which allows moments to be checked that would
// pass too quickly in a real run. Each update must reach the widgets at once, as nothing is waited
// for in between.
TEST_F(DetectionPageTest, ProgressRowAndSummaryRowFollowTheStateAndWidth)
{
    writeVideos(kLibrary);
    openPage();
    // What an audio engine posts while it fingerprints, then while it compares.
    page->state().update([](DetectionState& s) {
        s.isDetecting = true;
        s.mode = DuplicateMode::audioMatch;
        s.phase(kFingerprintPhase) = {3, 10};
        s.phase(kComparisonPhase) = {0, 45};
        s.cacheHits = 2;
        s.newExtractions = 1;
    });
    auto* line = page->findChild<QLabel*>("progressTextLabel");
    auto* detail = page->findChild<QLabel*>("progressDetailLabel");
    auto* bar = page->findChild<DetectionProgressBar*>();
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().contains(
        QRegularExpression(QStringLiteral("<span[^>]*600[^>]*>Fingerprints 3 of 10</span>"))))
        << line->text().toStdString();
    // The phase at work is set off in a span of its own. While fingerprints are being made, the
    // comparison must not be set off in the same way.
    EXPECT_FALSE(line->text().contains(QStringLiteral(">comparing 0 of 45 pairs</span>")));
    EXPECT_EQ(detail->text(), QStringLiteral("Cache 2 • New 1"));
    EXPECT_TRUE(bar->hasPhaseMark());
    // Each of the two phases fills half of the bar: 3 / 10 of the first half is 0.15, and 0 of 45
    // pairs adds nothing.
    EXPECT_DOUBLE_EQ(bar->filledPart(), 0.15);
    // The first half is complete and the second still at 0, so the bar stands at 0.5 and the
    // emphasis moves on to the comparison.
    page->state().update([](DetectionState& s) { s.phase(kFingerprintPhase).done = 10; });
    EXPECT_DOUBLE_EQ(bar->filledPart(), 0.5);
    EXPECT_TRUE(line->text().contains(
        QRegularExpression(QStringLiteral("<span[^>]*>comparing 0 of 45 pairs</span>"))));
    setChinese(true);
    page->state().update([](DetectionState& s) { s.phase(kComparisonPhase).done = 9; });
    EXPECT_TRUE(line->text().contains(QStringLiteral("音频指纹 10 / 10 · ")));
    EXPECT_TRUE(line->text().contains(QStringLiteral(">比较 9 / 45 对</span>")));
    EXPECT_EQ(detail->text(), QStringLiteral("缓存 2 • 新提取 1"));
    // This method is reported through processedCount and totalCount, so the phases set for audio
    // above must no longer influence the line.
    page->state().update([](DetectionState& s) {
        s.mode = DuplicateMode::videoTmkPdqf;
        s.processedCount = 1;
        s.totalCount = 4;
        s.indexAvailable = false;
    });
    EXPECT_EQ(line->text(), QStringLiteral("正在计算视频哈希 1 / 4"));
    EXPECT_FALSE(detail->isVisible()) << "the index is named once the query runs";
    // All 4 videos are hashed while the run is still going, so the line turns to the comparison
    // and the note about the index appears.
    page->state().update([](DetectionState& s) { s.processedCount = 4; });
    EXPECT_EQ(line->text(), QStringLiteral("正在比较视频"));
    EXPECT_EQ(detail->text(), QStringLiteral("FAISS 未开启"));
    EXPECT_FALSE(bar->hasPhaseMark());
    page->state().update([](DetectionState& s) { s.isDetecting = false; });
    EXPECT_FALSE(line->isVisible());

    // The summary: one row from 640 px on, the line above the buttons below.
    auto* summaryRow = page->findChild<ResponsiveBox*>("summaryRow");
    ASSERT_TRUE(summaryRow);
    // Tests both sides of the limit: 639 is still stacked, 640 is already one row. The box is
    // resized directly, without the window, so the exact width does not depend on margins around
    // it.
    for (const auto& [width, wide] : {std::pair{639, false}, std::pair{640, true}}) {
        summaryRow->resize(width, summaryRow->height());
        EXPECT_EQ(summaryRow->isWide(), wide) << width;
    }
}
