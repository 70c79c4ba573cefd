// Deleting from the detection page: nothing leaves the disk without a yes, a refused Trash
// request keeps the file listed, the bulk deletion goes on past a failing file in the order
// of marking, and the groups shrink in place for the result memory too.
#include "ResultsFixture.h"

#include "audio/AudioMatchDetail.h"
#include "detection/GroupEditing.h"
#include "gui/results/DeleteMarkBox.h"
#include "gui/results/GroupFileRow.h"
#include "gui/results/GroupListView.h"
#include "gui/results/ModeCard.h"
#include "gui/shell/RootView.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// Every test here starts on an opened page whose size run has already published the groups [a1 a2
// a3] and [b1 b2]. Actions go through the real buttons and check boxes, answers come from the
// scripted confirm dialog, and the outcome is read in three places: the recorded Trash calls, the
// files on disk, and the page's state.
class DeletionTest : public ResultsFixture
{
protected:
    // b1 and b2 share a size but not a byte, so Size Match pairs them while Hash Match does not;
    // the test that switches methods depends on that difference.
    void SetUp() override
    {
        // Two size groups: three equal files, and a pair.
        writeVideos({{"a1.mp4", QByteArray(3000, 'a')},
                     {"a2.mp4", QByteArray(3000, 'a')},
                     {"a3.mp4", QByteArray(3000, 'a')},
                     {"b1.mp4", QByteArray(2000, 'b')},
                     {"b2.mp4", QByteArray(2000, 'c')}});
        // The files have to be on disk before this call, because opening the page is what scans
        // them and runs the first detection.
        openPage();
        recordTrashCalls();
    }

    // Looks the name up in the current groups and asks the list for the row by group index and
    // path. Ask again after each change rather than keeping the pointer, since the list builds and
    // rebinds its rows as it goes. A file listed in two groups yields the row of the first one; a
    // name in no group yields nullptr, so callers that click the result must name a listed file.
    GroupFileRow* rowOf(const QString& name)
    {
        const DuplicateGroupList& groups = *page->state().groups;
        for (int g = 0; g < groups.size(); ++g)
            for (const VideoFile& f : groups[g].files)
                if (f.name == name)
                    return page->groupList()->showFile(g, f.path);
        return nullptr;
    }
    // Marks exactly these files, one after another, with their check boxes.
    void markInOrder(const QStringList& names)
    {
        // Starting from no marks matters twice: a click on a box that is already checked would
        // take the mark away, and the order of the clicks below has to be the whole marking order,
        // which the bulk deletion follows.
        h.click(page->findChild<QPushButton*>("deselectAllButton"));
        for (const QString& name : names)
            h.click(rowOf(name)->markBox());
    }
    void pressDeleteMarked() { h.click(page->findChild<QPushButton*>("deleteMarkedButton")); }
    bool onDisk(const QString& name) const { return QFileInfo::exists(path(name)); }
    bool inTrash(const QString& name) const { return QFileInfo::exists(trashPath(name)); }
};

} // namespace

// Runs the same click twice, first answered with no and then with yes, so that the two outcomes
// differ by the answer alone.
TEST_F(DeletionTest, SingleDeletionAsksFirstThenTakesTheFileOutOfItsGroups)
{
    // "Cancel": the Trash is not even asked.
    h.confirmDialog.answer = false;
    h.click(rowOf("b2.mp4")->deleteButton());
    ASSERT_EQ(h.confirmDialog.asked.size(), 1);
    EXPECT_EQ(h.confirmDialog.asked.first(),
              (QStringList{"Confirm Delete", "Move this file to Trash?\n\nb2.mp4", "Delete", "Cancel"}));
    // Gives a deletion that was wrongly started the time to reach the Trash before the calls are
    // checked.
    settle();
    EXPECT_TRUE(trashCalls.isEmpty());
    EXPECT_TRUE(onDisk("b2.mp4"));
    EXPECT_EQ(groupNames().size(), 2);

    // Yes: the pair loses a member and with it the whole group; the result memory, which
    // holds the same list, shrinks too.
    const SharedGroups memory = page->state().savedGroups.value(resultKey(DuplicateMode::sizeMatch));
    // Both are shared pointers, so this compares identity and not content. Because memory is the
    // very list the page shows, its size of 1 further down proves that the list shrank in place
    // instead of being swapped for a new one.
    ASSERT_EQ(memory, page->state().groups);
    h.confirmDialog.answer = true;
    h.click(rowOf("b2.mp4")->deleteButton());
    // The wait works because the cancelled attempt left no message; the first text to appear is
    // therefore the outcome of this deletion.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !h.message().isEmpty(); }, 5000));
    EXPECT_EQ(h.message(), QStringLiteral("File moved to Trash"));
    EXPECT_EQ(trashCallNames(), QStringList{"b2.mp4"});
    EXPECT_FALSE(onDisk("b2.mp4"));
    EXPECT_TRUE(inTrash("b2.mp4"));
    EXPECT_EQ(groupNames().size(), 1);
    EXPECT_EQ(memory->size(), 1);
    // The mark set is checked as well as the groups, since a path left in it would still count
    // towards the next bulk deletion.
    EXPECT_FALSE(page->state().deletionSelection->contains(path("b2.mp4")));
    EXPECT_EQ(page->groupList()->groupCount(), 1);
    // The remaining group has three files of 3000 bytes, of which two could go: 6000 / 1024 =
    // 5.86, shown as 5.9 KB.
    EXPECT_TRUE(page->findChild<QLabel*>("summaryLabel")
                    ->text()
                    .startsWith(QStringLiteral("Found 1 duplicate group(s) | Save 5.9 KB by deleting")));
    // The scan's own list is left as it was until the next scan.
    EXPECT_EQ(h.app().scan().state().files.size(), 5);
}

// A refusal must leave groups and marks exactly as they were, so both are copied before the click
// and compared by value afterwards.
TEST_F(DeletionTest, RefusedSingleDeletionKeepsTheFileListed)
{
    // Paths in this set are turned down by the recorded Trash. The call is still logged, which is
    // how the test tells a refused request from one that was not made.
    refused.insert(path("a3.mp4"));
    const QStringList before = groupNames();
    const PathSet marks = *page->state().deletionSelection;
    h.confirmDialog.answer = true;
    h.click(rowOf("a3.mp4")->deleteButton());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !h.message().isEmpty(); }, 5000));
    EXPECT_EQ(h.message(), QStringLiteral("Error deleting file"));
    EXPECT_EQ(trashCallNames(), QStringList{"a3.mp4"});
    EXPECT_TRUE(onDisk("a3.mp4"));
    EXPECT_EQ(groupNames(), before);
    EXPECT_EQ(*page->state().deletionSelection, marks);
    EXPECT_TRUE(rowOf("a3.mp4") != nullptr);

    // A file that vanished behind the application's back is refused by the Trash as well.
    QFile::remove(path("b1.mp4"));
    h.click(rowOf("b1.mp4")->deleteButton());
    // The message already reads "Error deleting file" from the first refusal, so waiting for a
    // text would return at once. The second recorded call is the signal here, and settle() then
    // lets its answer reach the page.
    ASSERT_TRUE(QTest::qWaitFor([this] { return trashCalls.size() == 2; }, 5000));
    settle();
    EXPECT_EQ(h.message(), QStringLiteral("Error deleting file"));
    EXPECT_EQ(groupNames(), before);
}

// One run covers a cancelled question, a refusal between two successes, and the state left behind.
// The refused file stands in the middle, so a run that stopped at the first failure would leave a1
// on disk and show up in the call list.
TEST_F(DeletionTest, BulkDeletionGoesInMarkingOrderAndPastARefusal)
{
    // The order jumps from the second group to the first and then backwards within it, so neither
    // list order nor alphabetical order could pass for the marking order.
    markInOrder({"b2.mp4", "a3.mp4", "a1.mp4"});
    refused.insert(path("a3.mp4"));

    // "Cancel" first.
    h.confirmDialog.answer = false;
    pressDeleteMarked();
    ASSERT_EQ(h.confirmDialog.asked.size(), 1);
    EXPECT_EQ(h.confirmDialog.asked.first(),
              (QStringList{"Confirm Delete", "Move 3 file(s) to Trash?", "Delete", "Cancel"}));
    settle();
    EXPECT_TRUE(trashCalls.isEmpty());

    h.confirmDialog.answer = true;
    // The spy has to exist before the button is pressed, or a quickly finished run could emit its
    // signal unheard.
    QSignalSpy finished(page.data(), &DetectionPage::bulkDeletionFinished);
    pressDeleteMarked();
    // The click has returned and the run is still going: the files are moved asynchronously, and
    // the disabled button is what keeps a second run from starting meanwhile.
    EXPECT_TRUE(page->isBulkDeletionRunning());
    EXPECT_FALSE(page->findChild<QPushButton*>("deleteMarkedButton")->isEnabled())
        << "one bulk deletion at a time";
    ASSERT_TRUE(finished.wait(5000));
    // The signal's argument counts the files that were moved, not those that were tried: three
    // marked, one refused, so 2.
    EXPECT_EQ(finished.first().first().toInt(), 2);
    EXPECT_EQ(trashCallNames(), (QStringList{"b2.mp4", "a3.mp4", "a1.mp4"}));
    EXPECT_EQ(h.message(), QStringLiteral("Deleted 2 file(s), 1 could not be moved to Trash"));
    EXPECT_FALSE(onDisk("b2.mp4"));
    EXPECT_FALSE(onDisk("a1.mp4"));
    EXPECT_TRUE(onDisk("a3.mp4")) << "refused by the Trash";
    // The refused file is still on disk, so it stays listed and marked; the pair went with
    // its deleted member.
    EXPECT_EQ(sortedGroupNames(), QStringList{"a2.mp4 a3.mp4"});
    // Marks leave with their files. Of b2, a3 and a1 the two deleted ones are gone and a3 remains,
    // which the button's count of 1 repeats.
    EXPECT_EQ(markedNames(), QStringList{"a3.mp4"});
    EXPECT_EQ(page->findChild<QPushButton*>("deleteMarkedButton")->text(), QStringLiteral("Delete 1 Files"));
}

// With every request refused the count of deleted files is 0, and the run must still end with its
// signal and a message. Neither the groups nor the marks may change.
TEST_F(DeletionTest, ARefusalInABulkDeletionIsCountedInChinese)
{
    setChinese(true);
    markInOrder({"a2.mp4", "b2.mp4"});
    refused.insert(path("a2.mp4"));
    refused.insert(path("b2.mp4"));
    h.confirmDialog.answer = true;
    QSignalSpy finished(page.data(), &DetectionPage::bulkDeletionFinished);
    pressDeleteMarked();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(h.message(), QStringLiteral("已删除 0 个文件，2 个文件无法移动到废纸篓"));
    EXPECT_EQ(sortedGroupNames(), (QStringList{"a1.mp4 a2.mp4 a3.mp4", "b1.mp4 b2.mp4"}));
    EXPECT_EQ(markedNames(), (QStringList{"a2.mp4", "b2.mp4"}));
}

// If a mark could survive the removal of its group, the next bulk deletion would take a file the
// page no longer lists, here b2, the last of its pair.
TEST_F(DeletionTest, AMarkNeverOutlivesItsGroup)
{
    // [b1, b2 (marked)]: deleting b1 with its row button leaves b2 as the only copy.
    markInOrder({"a2.mp4", "a3.mp4", "b2.mp4"});
    h.confirmDialog.answer = true;
    // Removing b1 leaves a group of one, which is no duplicate group any more, so it is dropped
    // together with the mark on b2. The marks on a2 and a3 in the other group stay.
    h.click(rowOf("b1.mp4")->deleteButton());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !h.message().isEmpty(); }, 5000));
    EXPECT_EQ(sortedGroupNames(), QStringList{"a1.mp4 a2.mp4 a3.mp4"});
    EXPECT_EQ(markedNames(), (QStringList{"a2.mp4", "a3.mp4"})) << "b2's mark went with its group";
    EXPECT_EQ(page->findChild<QPushButton*>("deleteMarkedButton")->text(), QStringLiteral("Delete 2 Files"));

    QSignalSpy finished(page.data(), &DetectionPage::bulkDeletionFinished);
    pressDeleteMarked();
    // Entry 1 of an asked question is its text, between the title and the two button captions. It
    // says 2 and not 3, so the dropped mark is not counted either.
    EXPECT_EQ(h.confirmDialog.asked.last().at(1), QStringLiteral("Move 2 file(s) to Trash?"));
    ASSERT_TRUE(finished.wait(5000));
    // The recorded calls add up over the whole test, so b1 from the row button comes before the
    // two of the bulk run.
    EXPECT_EQ(trashCallNames(), (QStringList{"b1.mp4", "a2.mp4", "a3.mp4"}));
    EXPECT_TRUE(onDisk("b2.mp4")) << "the last copy was never shown marked";
    EXPECT_TRUE(onDisk("a1.mp4"));
}

// Each method keeps its own groups and marks, but a deleted file is gone for all of them. The test
// marks files under Size Match, deletes under Hash Match, and then looks at what Size Match has
// kept.
TEST_F(DeletionTest, AFileDeletedUnderOneMethodLeavesTheResultsOfTheOthers)
{
    markInOrder({"a2.mp4", "a3.mp4", "b2.mp4"});
    h.click(page->modeCard(DuplicateMode::hashMatch));
    runDetection();
    EXPECT_EQ(sortedGroupNames(), QStringList{"a1.mp4 a2.mp4 a3.mp4"});
    h.confirmDialog.answer = true;
    h.click(rowOf(QStringLiteral("a1.mp4"))->deleteButton());
    // Waits for the groups and not for a message, because after the first deletion a message is
    // already there and would end the second wait too early.
    ASSERT_TRUE(QTest::qWaitFor([this] { return sortedGroupNames() == QStringList{"a2.mp4 a3.mp4"}; }, 5000));
    h.click(rowOf(QStringLiteral("a2.mp4"))->deleteButton());
    ASSERT_TRUE(QTest::qWaitFor([this] { return groupNames().isEmpty(); }, 5000));
    EXPECT_EQ(trashCallNames(), (QStringList{"a1.mp4", "a2.mp4"}));

    // Back to Size Match: its stored results lose both files, and the group of three, now a
    // single file, goes with the mark on a3.
    h.click(page->modeCard(DuplicateMode::sizeMatch));
    settle();
    EXPECT_EQ(sortedGroupNames(), QStringList{"b1.mp4 b2.mp4"});
    EXPECT_EQ(markedNames(), QStringList{"b2.mp4"});
    EXPECT_EQ(page->findChild<QPushButton*>("deleteMarkedButton")->text(), QStringLiteral("Delete 1 Files"));
    // Checks every stored selection, not just the one shown, for marks on files that no longer
    // exist. value() hands out a temporary shared pointer, so the set being walked stays alive
    // through the share the map itself holds.
    for (const QString& key : page->state().savedSelections.keys())
        for (const QString& marked : *page->state().savedSelections.value(key))
            EXPECT_TRUE(QFileInfo::exists(marked)) << key.toStdString() << " " << marked.toStdString();
}

// Marking all three copies is allowed, but the question must then carry the warning and make
// "Cancel" the default. The group goes as a whole, and the pair is left alone.
TEST_F(DeletionTest, BulkDeletionOfAWholeGroupAndInChinese)
{
    setChinese(true);
    markInOrder({"a1.mp4", "a2.mp4", "a3.mp4"});
    EXPECT_EQ(page->findChild<QPushButton*>("deleteMarkedButton")->text(), QStringLiteral("删除 3 个文件"));
    h.confirmDialog.answer = true;
    QSignalSpy finished(page.data(), &DetectionPage::bulkDeletionFinished);
    pressDeleteMarked();
    EXPECT_EQ(h.confirmDialog.asked.last(),
              (QStringList{"确认删除", "将 3 个文件移动到废纸篓？", "删除", "取消"}));
    EXPECT_EQ(h.confirmDialog.requests.last().warning, QStringLiteral("这将删除 1 个组中的所有副本。"));
    EXPECT_TRUE(h.confirmDialog.requests.last().cancelIsDefault);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(h.message(), QStringLiteral("已删除 3 个文件"));
    EXPECT_EQ(groupNames().size(), 1) << "the pair stays";
    for (const char* name : {"a1.mp4", "a2.mp4", "a3.mp4"})
        EXPECT_TRUE(inTrash(QString::fromLatin1(name))) << name;

    // Only the wording of the single question is of interest from here on, so it is answered with
    // no and nothing has to be waited for.
    h.confirmDialog.answer = false;
    h.click(rowOf("b1.mp4")->deleteButton());
    EXPECT_EQ(h.confirmDialog.asked.last(),
              (QStringList{"确认删除", "将此文件移动到废纸篓？\n\nb1.mp4", "删除", "取消"}));
}

// Table-driven check of the question itself: its text, the files it lists, the warning, and which
// button Enter would press. Since each answer is "Cancel", the groups are the same for each case,
// and the Trash must have received nothing at the end.
TEST_F(DeletionTest, TheQuestionListsTheFilesAndWarnsWhenAWholeGroupWouldGo)
{
    // Groups [a1 a2 a3] and [b1 b2]; every question is answered "Cancel".
    h.confirmDialog.answer = false;
    struct Case
    {
        const char* what;
        QStringList marks; // in marking order; empty: the row button of `single`
        QString single;
        QString text;
        // Empty when each touched group keeps at least one file. Marking b1, a2 and b2 empties the
        // pair but leaves a1 and a3, so that case expects one group in the warning.
        QString warning;
    };
    const Case cases[] = {
        {"one of each group", {"b2.mp4", "a3.mp4"}, {}, "Move 2 file(s) to Trash?", {}},
        {"all of the pair",
         {"b1.mp4", "a2.mp4", "b2.mp4"},
         {},
         "Move 3 file(s) to Trash?",
         "This removes every copy in 1 group(s)."},
        {"everything",
         {"a1.mp4", "a2.mp4", "a3.mp4", "b1.mp4", "b2.mp4"},
         {},
         "Move 5 file(s) to Trash?",
         "This removes every copy in 2 group(s)."},
        {"one file with its row button", {}, "a1.mp4", "Move this file to Trash?\n\na1.mp4", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.marks.isEmpty()) {
            h.click(rowOf(c.single)->deleteButton());
        } else {
            markInOrder(c.marks);
            pressDeleteMarked();
        }
        ASSERT_FALSE(h.confirmDialog.requests.isEmpty());
        // Taking the request out of the list, rather than reading it, empties the list again. The
        // assertion above can then tell in the next round whether a new question was really asked.
        const ConfirmRequest asked = h.confirmDialog.requests.takeLast();
        EXPECT_EQ(asked.title, QStringLiteral("Confirm Delete"));
        EXPECT_EQ(asked.text, c.text);
        EXPECT_EQ(asked.warning, c.warning);
        EXPECT_EQ(asked.cancelIsDefault, !c.warning.isEmpty()) << "Enter alone never takes a whole group";
        // Stays empty for the row button: that question names its file in the text and lists no
        // items.
        QStringList listed;
        for (const QString& name : c.marks)
            listed << path(name);
        EXPECT_EQ(asked.items, listed) << "the files in the order they would go";
    }
    settle();
    EXPECT_TRUE(trashCalls.isEmpty());

    // A group that lists one file twice goes whole with a single deletion.
    const VideoFile b1 = rowOf("b1.mp4")->file();
    // Publishes a group that holds the same path twice. Counting entries would suggest that one of
    // two remains; counting by path, deleting b1 takes both, so the warning is due. The marks are
    // reset in the same update because they belonged to the replaced groups.
    page->state().update([&](DetectionState& s) {
        s.groups =
            std::make_shared<DuplicateGroupList>(DuplicateGroupList{DuplicateGroup{{b1, b1}, 2000, {}}});
        s.deletionSelection = std::make_shared<PathSet>();
    });
    h.click(page->groupList()->showFile(0, b1.path)->deleteButton());
    EXPECT_EQ(h.confirmDialog.requests.last().warning,
              QStringLiteral("This removes every copy in 1 group(s)."));
    EXPECT_TRUE(h.confirmDialog.requests.last().cancelIsDefault);
}

// The run must not depend on the page that started it: once confirmed, all three files reach the
// Trash although the page is destroyed in between.
TEST_F(DeletionTest, BulkDeletionFinishesWhenThePageIsClosed)
{
    markInOrder({"a2.mp4", "a3.mp4", "b2.mp4"});
    h.confirmDialog.answer = true;
    pressDeleteMarked();
    h.click(page->findChild<QPushButton*>("backButton"));
    // Forces deferred deletions to happen now. Otherwise the page could still exist while the
    // files are moved, and the test would prove nothing about closing it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
    // With the page gone neither its signal nor its groups can be asked, so the recorded calls
    // tell when the run is through.
    ASSERT_TRUE(QTest::qWaitFor([this] { return trashCalls.size() == 3; }, 5000));
    settle();
    for (const char* name : {"a2.mp4", "a3.mp4", "b2.mp4"})
        EXPECT_TRUE(inTrash(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(onDisk("a1.mp4"));
    EXPECT_TRUE(onDisk("b1.mp4"));
}

// Deleting from one group has to reach the other one too. Taking a1 out of [a1 a2 a3] and [a3 a1]
// leaves [a2 a3] and a lone a3, so the second group disappears.
TEST_F(DeletionTest, AFileListedInTwoGroupsLeavesBoth)
{
    // Only repeated paths put a file into two groups; an engine could publish that.
    const DuplicateGroupList current = *page->state().groups;
    DuplicateGroupList groups;
    const VideoFile a1 = current[0].files[0];
    const VideoFile a2 = current[0].files[1];
    const VideoFile a3 = current[0].files[2];
    groups.append(DuplicateGroup{{a1, a2, a3}, 3000, {}});
    groups.append(DuplicateGroup{{a3, a1}, 3000, {}});
    page->state().update([&](DetectionState& s) {
        s.groups = std::make_shared<DuplicateGroupList>(groups);
        s.deletionSelection = std::make_shared<PathSet>(defaultDeletionSelection(groups));
    });
    h.confirmDialog.answer = true;
    // Clicks the row in the second group, so removing the file from the first group cannot be a
    // side effect of where the click was made.
    h.click(page->groupList()->showFile(1, a1.path)->deleteButton());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !h.message().isEmpty(); }, 5000));
    EXPECT_EQ(h.message(), QStringLiteral("File moved to Trash"));
    ASSERT_EQ(page->state().groups->size(), 1);
    EXPECT_EQ(page->state().groups->first().files, (VideoFileList{a2, a3}));
}

// Exercises removeFileFromGroups on plain lists, without a page: its return value tells whether
// anything was removed, and groups left with fewer than two files are dropped.
TEST(GroupEditingTest, RemovingAFileShrinksAndDropsGroups)
{
    auto video = [](const char* name) {
        return makeVideoFile(QStringLiteral("/v/") + QLatin1String(name), 10, 0);
    };
    DuplicateGroup audio{{video("a"), video("b"), video("c")}, 10, {}};
    // The details are keyed by path, so they have to be removed along with the file; an entry left
    // behind would describe a file the group no longer has.
    audio.details = {{"/v/a", std::make_shared<AudioMatchDetail>(90, false)},
                     {"/v/b", std::make_shared<AudioMatchDetail>(90, false)},
                     {"/v/c", std::make_shared<AudioMatchDetail>(80, true)}};
    DuplicateGroup pair{{video("c"), video("d")}, 10, {}};
    DuplicateGroupList groups{audio, pair};

    // An unknown path returns false and leaves the list untouched.
    EXPECT_FALSE(removeFileFromGroups(groups, QStringLiteral("/v/zzz")));
    EXPECT_EQ(groups.size(), 2);

    // c is in both groups: the first shrinks to a and b, the second would hold d alone and is
    // dropped, which leaves one group.
    EXPECT_TRUE(removeFileFromGroups(groups, QStringLiteral("/v/c")));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].files, (VideoFileList{video("a"), video("b")}));
    EXPECT_FALSE(groups[0].details.contains(QStringLiteral("/v/c")));
    EXPECT_EQ(groups[0].details.size(), 2);
    // fileSize is the size of one file, not the sum of the group, so it stays 10 after a removal.
    EXPECT_EQ(groups[0].fileSize, 10);

    // Now b would be alone, so the last group goes too and the list ends up empty.
    EXPECT_TRUE(removeFileFromGroups(groups, QStringLiteral("/v/a")));
    EXPECT_TRUE(groups.isEmpty());
}
