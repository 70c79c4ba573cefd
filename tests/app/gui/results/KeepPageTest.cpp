// The facts of each copy in its row, the Keep control that marks every group by a rule, and the
// reference folders whose files are never marked nor deleted, driven on the detection page.
#include "ResultsFixture.h"

#include "common/FileSize.h"
#include "gui/results/DeleteMarkBox.h"
#include "gui/results/GroupFileRow.h"
#include "gui/results/GroupListView.h"
#include "gui/results/KeepRuleBox.h"
#include "gui/results/PillLabel.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace vizeru;
using namespace vizeru::test;

namespace {

class KeepPageTest : public ResultsFixture
{
protected:
    // A 720p original, a larger 360p re-encode and a 540p copy in the folder "archive"; and a
    // second group of two copies both in "archive".
    void showGroups()
    {
        writeVideos({{"seed.mp4", "1"}, {"seed2.mp4", "2"}});
        openPage();
        page->chooseMode(DuplicateMode::hashMatch);
        original = makeVideoFile(path("original.mp4"), 60'000'000, 1'000'000);
        reencode = makeVideoFile(path("phone/reencode.mp4"), 90'000'000, 2'000'000);
        reference = makeVideoFile(path("archive/copy.mp4"), 70'000'000, 3'000'000);
        DuplicateGroup g;
        g.files = {reencode, original, reference};
        g.fileSize = 60'000'000;
        g.facts.insert(original.path, facts(1280, 720, 60'000, 25.0));
        g.facts.insert(reencode.path, facts(640, 360, 60'000, 29.97));
        g.facts.insert(reference.path, facts(960, 540, 59'000, 25.0));
        DuplicateGroup archived;
        archived.files = {makeVideoFile(path("archive/a.mp4"), 10, 1),
                          makeVideoFile(path("archive/b.mp4"), 10, 2)};
        archived.fileSize = 10;
        page->state().update([&](DetectionState& s) {
            s.groups = std::make_shared<DuplicateGroupList>(DuplicateGroupList{g, archived});
            s.deletionSelection = std::make_shared<PathSet>(defaultDeletionSelection(*s.groups));
        });
        settle();
    }

    static MediaFacts facts(int width, int height, qint64 ms, double rate)
    {
        MediaFacts f;
        f.durationMs = ms;
        f.videoTrack = true;
        f.width = width;
        f.height = height;
        f.frameRate = rate;
        f.videoCodec = QStringLiteral("h264");
        f.audioTrack = true;
        f.audioCodec = QStringLiteral("aac");
        f.audioChannels = 2;
        return f;
    }

    GroupFileRow* row(const VideoFile& file) { return page->groupList()->showFile(0, file.path); }
    KeepRuleBox* keepBox() const { return page->keepRuleBox(); }
    void chooseRule(const QString& name)
    {
        QComboBox* rule = keepBox()->ruleBox();
        const int index = rule->findData(name);
        ASSERT_GE(index, 0) << name.toStdString();
        rule->setCurrentIndex(index);
        settle();
    }

    VideoFile original, reencode, reference;
};

} // namespace

TEST_F(KeepPageTest, RowsShowTheFactsWithTheBestOfTheGroupPickedOut)
{
    showGroups();
    GroupFileRow* sharp = row(original);
    ASSERT_TRUE(sharp);
    QLabel* line = sharp->factsLabel();
    ASSERT_TRUE(line->isVisible());
    // Resolution and length are the group's best; the bit rate is not (the re-encode's is higher).
    EXPECT_EQ(line->accessibleDescription(),
              QStringLiteral(
                  "1280\u00D7720 (best in group), 1:00 (best in group), H.264, 8.0 Mb/s, 25 fps, AAC 2 ch"));
    EXPECT_EQ(line->text().count(QStringLiteral("font-weight:600")), 2);
    EXPECT_TRUE(line->text().contains(QStringLiteral("1280\u00D7720")));
    EXPECT_FALSE(line->toolTip().isEmpty()) << "the modification time";
    EXPECT_EQ(row(reencode)->factsLabel()->accessibleDescription(),
              QStringLiteral("640\u00D7360, 1:00 (best in group), H.264, 12.0 Mb/s (best in group), "
                             "29.97 fps (best in group), AAC 2 ch"));
    // A row of a file without facts has no facts line and no room kept for one.
    GroupFileRow* plain = page->groupList()->showFile(1, path("archive/a.mp4"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->factsLabel()->isVisible());
    EXPECT_EQ(GroupFileRow::heightFor(page->state().groups->at(1), path("archive/a.mp4")),
              GroupFileRow::kMainHeight);
    EXPECT_EQ(GroupFileRow::heightFor(page->state().groups->at(0), original.path),
              GroupFileRow::kMainHeight + GroupFileRow::kFactsHeight + GroupFileRow::kDetailsBottom);

    setChinese(true);
    EXPECT_TRUE(
        row(original)->factsLabel()->accessibleDescription().contains(QStringLiteral("（组内最佳）")));
    EXPECT_EQ(row(original)->factsLabel()->accessibleName(), QStringLiteral("视频信息"));
}

TEST_F(KeepPageTest, TheKeepRuleMarksEveryGroupAndIsRemembered)
{
    showGroups();
    // Best quality by default: the 720p original stays, the larger 360p copy and the 540p
    // copy are marked.
    ASSERT_TRUE(keepBox()->isVisible());
    EXPECT_EQ(keepBox()->ruleBox()->currentData().toString(), QStringLiteral("quality"));
    EXPECT_FALSE(keepBox()->thenBox()->isEnabled());
    h.click(page->findChild<QPushButton*>("resetSelectionButton"));
    EXPECT_EQ(*page->state().deletionSelection,
              (PathSet{reencode.path, reference.path, path("archive/b.mp4")}));
    EXPECT_EQ(keepBox()->figuresLabel()->text(),
              QStringLiteral("The rule marks 3 file(s), %1, keeping one file of each group.")
                  .arg(formatFileSize(160'000'010)));

    // "Largest", then "Newest" for ties: applied to every group at once and stored.
    chooseRule(QStringLiteral("largest"));
    EXPECT_EQ(*page->state().deletionSelection,
              (PathSet{original.path, reference.path, path("archive/b.mp4")}));
    EXPECT_TRUE(keepBox()->thenBox()->isEnabled());
    keepBox()->thenBox()->setCurrentIndex(keepBox()->thenBox()->findData(QStringLiteral("newest")));
    settle();
    EXPECT_EQ(*page->state().deletionSelection,
              (PathSet{original.path, reference.path, path("archive/a.mp4")}));
    EXPECT_EQ(h.app().settings().settings().keep_rules,
              (QStringList{QStringLiteral("largest"), QStringLiteral("newest")}));
    EXPECT_EQ(h.settingsJson()["keep_rules"], nlohmann::ordered_json::parse(R"(["largest", "newest"])"));
    EXPECT_TRUE(row(original)->markBox()->isChecked());
    EXPECT_FALSE(row(reencode)->markBox()->isChecked());
    EXPECT_TRUE(row(reencode)->keepLabel()->isVisible());

    // Every control of the box has a name for screen readers, in both languages.
    setChinese(true);
    EXPECT_EQ(keepBox()->ruleBox()->accessibleName(), QStringLiteral("保留规则"));
    EXPECT_EQ(keepBox()->ruleBox()->itemText(0), QStringLiteral("最佳质量"));
    EXPECT_EQ(keepBox()->ruleBox()->currentText(), QStringLiteral("最大"));
    EXPECT_EQ(keepBox()->addReferenceButton()->text(), QStringLiteral("添加参考文件夹..."));
    EXPECT_TRUE(keepBox()->figuresLabel()->text().startsWith(QStringLiteral("该规则标记 3 个文件")));
}

TEST_F(KeepPageTest, ReferenceCopiesAreNeverMarkedNorDeleted)
{
    showGroups();
    // Only a folder of the scanned library can hold reference copies.
    h.directoryChooser.answer = QDir::tempPath();
    h.click(keepBox()->addReferenceButton());
    EXPECT_EQ(h.message(), QStringLiteral("Choose a folder inside the scanned folder"));
    EXPECT_TRUE(h.app().settings().settings().reference_folders.isEmpty());

    h.directoryChooser.answer = path("archive");
    h.click(keepBox()->addReferenceButton());
    settle();
    EXPECT_EQ(h.app().settings().settings().reference_folders, QStringList{path("archive")});
    // The group of reference copies alone is gone; the other keeps its original and never
    // marks the reference copy, whatever the rule.
    ASSERT_EQ(page->state().groups->size(), 1);
    EXPECT_EQ(*page->state().deletionSelection, PathSet{reencode.path});
    GroupFileRow* kept = row(reference);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->referenceLabel()->isVisible());
    EXPECT_EQ(kept->referenceLabel()->accessibleName(), QStringLiteral("Reference"));
    EXPECT_FALSE(kept->markBox()->isEnabled());
    EXPECT_FALSE(kept->deleteButton()->isEnabled());
    page->setMarked(reference.path, true);
    EXPECT_EQ(*page->state().deletionSelection, PathSet{reencode.path}) << "a reference copy is never marked";
    EXPECT_FALSE(row(reference)->markBox()->isChecked());
    page->deleteFile(reference);
    EXPECT_TRUE(h.confirmDialog.asked.isEmpty()) << "nor deleted";
    EXPECT_FALSE(row(original)->referenceLabel()->isVisible());
    EXPECT_TRUE(row(original)->deleteButton()->isEnabled());
    chooseRule(QStringLiteral("largest"));
    EXPECT_EQ(*page->state().deletionSelection, PathSet{original.path});

    // Its chip removes it again (the hidden group comes back with the next run).
    ASSERT_EQ(keepBox()->referenceButtons().size(), 1);
    EXPECT_EQ(keepBox()->referenceButtons().first()->accessibleName(),
              QStringLiteral("Remove reference folder %1").arg(path("archive")));
    h.click(keepBox()->referenceButtons().first());
    settle();
    EXPECT_TRUE(h.app().settings().settings().reference_folders.isEmpty());
    EXPECT_TRUE(keepBox()->referenceButtons().isEmpty());
    EXPECT_FALSE(row(reference)->referenceLabel()->isVisible());
    EXPECT_EQ(*page->state().deletionSelection, (PathSet{original.path, reference.path}));
}
