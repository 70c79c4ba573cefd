// The visual perception panel driven as a person would: shown with its method, its labels in
// both languages, chips and sliders storing the settings at once, disabled during a run, the
// cache cleared (and a clear that fails kept inside the click); and a visual run over two
// copies of a clip showing the Visual and Temporal bars on the group card.
#include "LogCapture.h"
#include "ResultsFixture.h"

#include "common/FileSize.h"
#include "detection/DetectionOrchestrator.h"
#include "gui/perception/VisualPerceptionPanel.h"
#include "gui/results/GroupFileRow.h"
#include "gui/results/GroupListView.h"
#include "gui/results/HoverHelp.h"
#include "gui/results/MatchDetailView.h"
#include "gui/shell/ToggleSwitch.h"
#include "settings/SettingsController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// Drives the panel inside a real detection page and checks three sides of each action: the widget,
// the stored setting and, where it matters, the JSON or the cache folders on disk. SetUp opens the
// page over two small files, waits for one run to finish and looks up the panel, so a test body
// starts from an idle page. Tests then switch to the visual method with choose(), act through
// clicks or slider positions, and let the event loop settle before they read results. A running
// detection is mostly mimicked by flipping isDetecting in the page's state; the last test alone
// starts a real visual run over real clips.
class VisualPanelTest : public ResultsFixture
{
protected:
    // The order matters: the files must exist before the page opens on their folder, and the panel
    // can be looked up only once the page is there. The sizes differ (100 and 200 bytes), so the
    // two files do not match by size or by content. A failed ASSERT here makes GoogleTest skip the
    // test body, so the tests use the panel pointer without a check of their own.
    void SetUp() override
    {
        writeVideos({{"a.mp4", QByteArray(100, 'a')}, {"b.mp4", QByteArray(200, 'b')}});
        openPage();
        waitForRuns(1);
        panel = page->findChild<VisualPerceptionPanel*>();
        ASSERT_TRUE(panel);
    }
    // Goes through the application at each call, so a check made after a click reads what the
    // controller holds by then. Callers ask again instead of keeping a value from before the
    // action.
    const AppSettings& settings() { return h.app().settings().settings(); }
    // Selects the method through the page instead of a click on its card, then settles so that the
    // panel's visibility and texts have caught up before the caller looks.
    void choose(DuplicateMode mode)
    {
        page->chooseMode(mode);
        settle();
    }
    // Has to match the folder the application itself uses under the harness's home. If the two
    // drift apart, the clear test finds its planted files still in place.
    QString cacheRoot() const { return h.home() + QStringLiteral("/.local/share/VantrelVizeruCache"); }

    // Found with findChild, so it belongs to the page's widget tree: it is not deleted here and is
    // valid only as long as that page lives.
    VisualPerceptionPanel* panel = nullptr;
};

TEST_F(VisualPanelTest, ShownOnlyWhileVisualPerceptionIsChosen)
{
    // isVisibleTo asks whether the panel would show if the page did, so the answer does not depend
    // on the window being on screen.
    EXPECT_FALSE(panel->isVisibleTo(page));
    choose(DuplicateMode::videoTmkPdqf);
    EXPECT_TRUE(panel->isVisibleTo(page));
    EXPECT_TRUE(page->modeSettingsPanelSlot()->isVisibleTo(page));
    choose(DuplicateMode::hashMatch);
    EXPECT_FALSE(panel->isVisibleTo(page));
}

TEST_F(VisualPanelTest, DefaultLabelsInBothLanguages)
{
    choose(DuplicateMode::videoTmkPdqf);
    // Holds the label itself, not its text, so one table serves both passes. This relies on the
    // panel changing the text of its existing labels when the language changes; a panel that
    // rebuilt them would leave these pointers dangling.
    struct Expected
    {
        QLabel* label;
        const char* english;
        const char* chinese;
    };
    const Expected labels[] = {
        {panel->c1Label(), "C1 threshold: 0.70", "C1 阈值 0.70"},
        {panel->c2Label(), "C2 threshold: 0.70", "C2 阈值 0.70"},
        {panel->durationLabel(), "Duration tolerance: 20% / 5.0s", "时长容差: 20% / 5.0秒"},
        {panel->maxMatchesLabel(), "Max matches per video: 50", "单视频最大匹配数: 50"},
        {panel->timeoutsLabel(), "Hash timeout: 120s | Query timeout: 120s",
         "哈希超时: 120秒 | 查询超时: 120秒"},
        {panel->faissNote(),
         "Default recommendation for larger scans. If the library is too small for FAISS, the app now falls "
         "back "
         "automatically.",
         "视频数量多时更快，视频数量过少时会自动回退到普通模式。"},
        {panel->cacheLabel(), "Cache: 0.0 B", "缓存：0.0 B"},
    };
    for (const Expected& e : labels)
        EXPECT_EQ(e.label->text(), QString::fromUtf8(e.english));
    // Covers the texts checked by presence among what the panel shows, such as the title and the
    // button, instead of through a label of their own.
    const QStringList english = visibleTexts(panel);
    for (const char* text :
         {"Visual Perception Settings", "Clear Cache", "FAISS settings", "FAISS On", "FAISS Off",
          "Visual perception accuracy may decrease for heavily edited or very short clips, "
          "potentially causing missed detections or false positives."})
        EXPECT_TRUE(english.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(panel->c1().value->text(), QStringLiteral("0.70"));
    EXPECT_EQ(panel->durationPct().value->text(), QStringLiteral("20%"));
    EXPECT_EQ(panel->durationSec().value->text(), QStringLiteral("5.0s"));
    EXPECT_EQ(panel->maxMatches().value->text(), QStringLiteral("50"));
    EXPECT_EQ(panel->hashTimeout().value->text(), QStringLiteral("120s"));
    // Fatal on a mismatch, because the checks below index this list up to 5.
    ASSERT_EQ(panel->labelHelps().size(), 6);
    // The count of 13 lines is checked again after the switch to Chinese, so a translation that
    // drops or merges a line fails there.
    EXPECT_EQ(panel->labelHelps()[1]->text().split(QLatin1Char('\n')).size(), 13);
    EXPECT_TRUE(panel->labelHelps()[3]->text().endsWith(QStringLiteral("\nDefault: 20% / 5.0s")));
    EXPECT_EQ(panel->labelHelps()[0]->delayMs(), 300);
    EXPECT_EQ(panel->faissOnHelp()->delayMs(), 300);
    EXPECT_EQ(panel->faissOffHelp()->text(),
              QStringLiteral("Recommended for tiny test sets, regression checks, or "
                             "if you want to force the standard query engine every "
                             "time."));

    // Switches the language on the open panel, so the second pass tests retranslation in place,
    // not a panel built in Chinese.
    setChinese(true);
    for (const Expected& e : labels)
        EXPECT_EQ(e.label->text(), QString::fromUtf8(e.chinese));
    const QStringList chinese = visibleTexts(panel);
    for (const char* text : {"视觉感知设置", "清除缓存", "FAISS 设置", "FAISS 开启", "FAISS 关闭",
                             "视觉感知对重度剪辑与极短视频的准确性可能降低，可能出现漏检或误判。"})
        EXPECT_TRUE(chinese.contains(QString::fromUtf8(text))) << text;
    // Help texts keep the English line structure.
    for (HoverHelp* help : panel->labelHelps())
        EXPECT_FALSE(help->text().contains(QStringLiteral("Default"))) << help->text().toStdString();
    EXPECT_EQ(panel->labelHelps()[1]->text().split(QLatin1Char('\n')).size(), 13);
    EXPECT_TRUE(panel->labelHelps()[5]->text().endsWith(QStringLiteral("\n默认值：120秒 / 120秒")));
    EXPECT_EQ(panel->faissOnHelp()->text(),
              QStringLiteral("推荐用于中大型视频库。对于极小扫描范围，程序仍可能自动回退。"));
}

TEST_F(VisualPanelTest, ControlsStoreTheirSettingAtOnce)
{
    choose(DuplicateMode::videoTmkPdqf);
    h.click(panel->faissOffChip());
    EXPECT_FALSE(settings().tmk_use_faiss_if_available);
    EXPECT_TRUE(panel->faissOffChip()->isChecked());
    EXPECT_FALSE(panel->faissOnChip()->isChecked());
    EXPECT_EQ(panel->faissNote()->text(),
              QStringLiteral("Uses the standard query engine only. This is usually "
                             "better for tiny test sets, but slower on larger libraries."));
    // Clicking the chosen chip keeps it chosen.
    h.click(panel->faissOffChip());
    // The chips act as a pair in which one stays chosen: a plain checkable button would have been
    // switched off by this second click.
    EXPECT_TRUE(panel->faissOffChip()->isChecked());
    h.click(panel->faissOnChip());
    EXPECT_TRUE(settings().tmk_use_faiss_if_available);

    // The stored value is a function, not a number, because the table is built before the first
    // slider moves. Called inside the loop, it reads the setting as it is after that row's move.
    struct Move
    {
        QSlider* slider;
        int position;
        std::function<double()> stored;
        double expected;
        QLabel* value;
        const char* valueText;
    };
    // Positions are steps, not values. The C1 and C2 rows fit 0.50 + 0.01 × position: 45 gives
    // 0.95 and 0 gives 0.50. The match limit fits 20 + 10 × position: 98 gives 1000 and 3 gives
    // 50. The timeouts fit 30 + 30 × position: 0 gives 30 and 19 gives 600. The match limit goes
    // to 98 before 3 because 50 is its default, and a slider set to the position it already has
    // emits no valueChanged.
    const Move moves[] = {
        {panel->c1().slider, 45, [&] { return settings().tmk_c1_threshold; }, 0.95, panel->c1().value,
         "0.95"},
        {panel->c2().slider, 0, [&] { return settings().tmk_c2_threshold; }, 0.5, panel->c2().value, "0.50"},
        {panel->durationPct().slider, 50, [&] { return settings().tmk_duration_tolerance_pct; }, 0.5,
         panel->durationPct().value, "50%"},
        {panel->durationSec().slider, 60, [&] { return settings().tmk_duration_tolerance_sec; }, 60,
         panel->durationSec().value, "60.0s"},
        {panel->maxMatches().slider, 98, [&] { return double(settings().tmk_max_comparisons_per_needle); },
         1000, panel->maxMatches().value, "1000"},
        {panel->maxMatches().slider, 3, [&] { return double(settings().tmk_max_comparisons_per_needle); }, 50,
         panel->maxMatches().value, "50"},
        {panel->hashTimeout().slider, 0, [&] { return double(settings().tmk_hash_timeout_sec); }, 30,
         panel->hashTimeout().value, "30s"},
        {panel->queryTimeout().slider, 19, [&] { return double(settings().tmk_query_timeout_sec); }, 600,
         panel->queryTimeout().value, "600s"},
    };
    for (const Move& m : moves) {
        // Names the row in a failure message; the checks below share the same lines for all rows.
        SCOPED_TRACE(m.valueText);
        // setValue emits valueChanged as a drag would, so the panel's own handler does the
        // storing.
        m.slider->setValue(m.position);
        settle();
        // An exact comparison of doubles: a setting that came out as 0.9500000000000001 would fail
        // against 0.95.
        EXPECT_EQ(m.stored(), m.expected);
        EXPECT_EQ(m.value->text(), QString::fromUtf8(m.valueText));
    }
    // The combined labels must follow the sliders too. The duration and timeout labels each join
    // two settings, so they are read after both of their sliders have moved.
    EXPECT_EQ(panel->c1Label()->text(), QStringLiteral("C1 threshold: 0.95"));
    EXPECT_EQ(panel->durationLabel()->text(), QStringLiteral("Duration tolerance: 50% / 60.0s"));
    EXPECT_EQ(panel->timeoutsLabel()->text(), QStringLiteral("Hash timeout: 30s | Query timeout: 600s"));
    // Steps of the sliders.
    EXPECT_EQ(panel->c1().slider->maximum(), 45);
    EXPECT_EQ(panel->durationPct().slider->maximum(), 50);
    EXPECT_EQ(panel->durationSec().slider->maximum(), 60);
    EXPECT_EQ(panel->maxMatches().slider->maximum(), 98);
    EXPECT_EQ(panel->hashTimeout().slider->maximum(), 19);
    // Stored as a person reads them (0.95, not 0.9500000000000001).
    const auto json = h.settingsJson();
    // Stops the test before the next line reads a key that is not there.
    ASSERT_TRUE(json.contains("tmk_c1_threshold"));
    // Compares the serialized text, since that shows how many digits reach the settings file.
    EXPECT_EQ(json["tmk_c1_threshold"].dump(), "0.95");
}

TEST_F(VisualPanelTest, MirroredCopiesSwitchStoresAtOnceWithHelpInBothLanguages)
{
    choose(DuplicateMode::videoTmkPdqf);
    EXPECT_EQ(panel->mirroredLabel()->text(), QStringLiteral("Find mirrored copies"));
    EXPECT_FALSE(panel->mirroredSwitch()->isChecked());
    EXPECT_EQ(panel->mirroredSwitch()->accessibleName(), QStringLiteral("Find mirrored copies"));
    // Kept until after the language switch, where its line count is the measure for the Chinese
    // help.
    const QStringList english = panel->mirroredHelp()->text().split(QLatin1Char('\n'));
    EXPECT_EQ(english.first(),
              QStringLiteral("Also compare each pair with one video mirrored left to right."));
    EXPECT_EQ(english.last(), QStringLiteral("Default: Off"));
    EXPECT_EQ(panel->mirroredHelp()->delayMs(), 300);

    h.click(panel->mirroredSwitch());
    EXPECT_TRUE(settings().tmk_match_mirrored);
    EXPECT_TRUE(panel->mirroredSwitch()->isChecked());
    // The second click proves that the switch stores both directions, and leaves the setting at
    // its default.
    h.click(panel->mirroredSwitch());
    EXPECT_FALSE(settings().tmk_match_mirrored);

    setChinese(true);
    EXPECT_EQ(panel->mirroredLabel()->text(), QString::fromUtf8("查找镜像副本"));
    const QStringList chinese = panel->mirroredHelp()->text().split(QLatin1Char('\n'));
    EXPECT_EQ(chinese.size(), english.size()); // the same line structure
    EXPECT_EQ(chinese.last(), QString::fromUtf8("默认值：关闭"));

    // Only the flag changes and no detection starts, so the test controls exactly when the "run"
    // begins and ends.
    page->state().update([](DetectionState& s) { s.isDetecting = true; });
    EXPECT_FALSE(panel->mirroredSwitch()->isEnabled());
    page->state().update([](DetectionState& s) { s.isDetecting = false; });
    EXPECT_TRUE(panel->mirroredSwitch()->isEnabled());
}

TEST_F(VisualPanelTest, NothingReactsWhileADetectionRuns)
{
    choose(DuplicateMode::videoTmkPdqf);
    page->state().update([](DetectionState& s) { s.isDetecting = true; });
    // The mirrored switch is not in this list; its own test checks that it is disabled and enabled
    // again.
    const QList<QWidget*> controls{panel->clearButton(),        panel->faissOnChip(),
                                   panel->faissOffChip(),       panel->c1().slider,
                                   panel->c2().slider,          panel->durationPct().slider,
                                   panel->durationSec().slider, panel->maxMatches().slider,
                                   panel->hashTimeout().slider, panel->queryTimeout().slider};
    for (QWidget* w : controls)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Real mouse and key events are sent because Qt does not act on them for a disabled widget.
    // setValue would prove nothing here: it moves a slider even when it is disabled.
    QTest::mouseClick(panel->faissOffChip(), Qt::LeftButton, {}, panel->faissOffChip()->rect().center());
    QTest::keyClick(panel->c1().slider, Qt::Key_Right);
    settle();
    EXPECT_TRUE(settings().tmk_use_faiss_if_available);
    // Had the Right key moved the slider by one step, this would read 0.71 instead of the default
    // 0.70.
    EXPECT_EQ(settings().tmk_c1_threshold, 0.7);
    // The lock must lift with the flag, otherwise the panel would stay dead after the first run.
    page->state().update([](DetectionState& s) { s.isDetecting = false; });
    for (QWidget* w : controls)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(VisualPanelTest, ClearCacheRemovesBothFoldersAndShowsTheNotice)
{
    choose(DuplicateMode::videoTmkPdqf);
    // Finished hashes and half-written scratch files live in separate folders, so files are
    // planted in both: a clear that handled just one of them would fail below.
    const QString hashes = cacheRoot() + QStringLiteral("/video_hashes/tmk_pdqf/v1");
    const QString scratch = cacheRoot() + QStringLiteral("/tmp/tmk_pdqf");
    writeFile(hashes + QStringLiteral("/k.tmk"), QByteArray(4096, 'h'));
    writeFile(hashes + QStringLiteral("/k.json"), "{}");
    writeFile(scratch + QStringLiteral("/k.123.tmk"), "partial");
    // Sits under the same cache root but belongs to another method. It must survive, which rules
    // out a clear that simply deletes the whole root.
    const QString audio = cacheRoot() + QStringLiteral("/audio_fingerprints/x.json.gz");
    writeFile(audio, "other family");

    h.click(panel->clearButton());
    settle();
    EXPECT_FALSE(QFileInfo::exists(hashes + QStringLiteral("/k.tmk")));
    EXPECT_FALSE(QFileInfo::exists(hashes + QStringLiteral("/k.json")));
    EXPECT_FALSE(QFileInfo::exists(scratch + QStringLiteral("/k.123.tmk")));
    EXPECT_TRUE(QFileInfo::exists(audio));
    EXPECT_EQ(h.message(), QStringLiteral("Visual perception cache cleared."));
    EXPECT_EQ(panel->cacheLabel()->text(), QStringLiteral("Cache: 0.0 B"));
}

TEST_F(VisualPanelTest, AClearThatFailsStaysInsideTheClick)
{
    choose(DuplicateMode::videoTmkPdqf);
    // A file where the hash folder's parent should be: the folder cannot be reached to delete.
    writeFile(cacheRoot() + QStringLiteral("/video_hashes"), "not a folder");
    // Created before the click, so that the message logged during it is captured.
    LogCapture log;
    h.click(panel->clearButton());
    settle();
    // The logged line shows that the failure was met and handled. Without it, the test could pass
    // on a clear that did nothing and said nothing.
    EXPECT_TRUE(log.contains(QStringLiteral("Error clearing the cache of vizeru::VisualPerceptionPanel: ")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(h.message(), QStringLiteral("Visual perception cache cleared."));
    EXPECT_TRUE(panel->clearButton()->isEnabled()) << "the panel goes on working";
    // A further click that still stores its setting shows that the failure did not leave the panel
    // stuck.
    h.click(panel->faissOffChip());
    EXPECT_FALSE(settings().tmk_use_faiss_if_available);
}

TEST_F(VisualPanelTest, AVisualRunShowsVisualAndTemporalBars)
{
    // Two copies of one clip (the second re-encoded smaller) and one unrelated clip.
    const QString samples = QStringLiteral(VIZERU_FIXTURES_DIR "/tmk-samples/videos");
    // These clips arrive after the page opened and its first run ended, so the visual run has to
    // pick up the folder's present contents.
    ASSERT_TRUE(QFile::copy(samples + QStringLiteral("/doorknob-hd-no-bar.mp4"), path("door.mp4")));
    ASSERT_TRUE(QFile::copy(samples + QStringLiteral("/pattern-hd-no-bar.mp4"), path("pattern.mp4")));
    // scale=320:-2 sets the width to 320 and derives an even height that keeps the proportions;
    // -an drops the sound. The result differs in size and bytes from its source, so only a
    // comparison of the pictures can pair them. -nostdin keeps ffmpeg from waiting for keyboard
    // input.
    const int rc =
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-i"), path("door.mp4"), QStringLiteral("-vf"),
                           QStringLiteral("scale=320:-2"), QStringLiteral("-an"), path("door small.mp4")});
    // QProcess::execute returns a negative number when the program cannot start or crashes, so a
    // missing ffmpeg stops the test here and not as a puzzling lack of groups.
    ASSERT_EQ(rc, 0);
    // The files from SetUp are just repeated bytes, not videos, and are taken away so that the run
    // sees the three clips alone.
    QFile::remove(path("a.mp4"));
    QFile::remove(path("b.mp4"));

    choose(DuplicateMode::videoTmkPdqf);
    // Hashing real clips takes longer than the fixture's wait for a run.
    const int before = finishedRuns;
    h.click(page->findChild<QPushButton*>("startDetectionButton"));
    // Allows up to 300000 ms, which is five minutes, and keeps processing events meanwhile, so the
    // run's signals can still arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finishedRuns > before; }, 300000));
    settle();
    // Exactly one group means that the two door clips were paired and the unrelated one was not;
    // the checks below also need it before they call first().
    ASSERT_EQ(groupNames().size(), 1) << groupNames().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(groupNames().first().contains(QStringLiteral("door.mp4")));
    EXPECT_TRUE(groupNames().first().contains(QStringLiteral("small.mp4")));
    EXPECT_FALSE(groupNames().first().contains(QStringLiteral("pattern")));

    // A reference into the page's current results: nothing in the loop may start a run or replace
    // the groups while it is in use.
    const DuplicateGroup& group = page->state().groups->first();
    for (const VideoFile& f : group.files) {
        // Asks the list for the row by group index and path, so both copies are checked and the
        // bars must appear from either side of the match.
        GroupFileRow* row = page->groupList()->showFile(0, f.path);
        ASSERT_TRUE(row);
        const QStringList bars = row->detailViews().first()->barTexts();
        // Fatal, because both entries are read by index next.
        ASSERT_EQ(bars.size(), 2);
        EXPECT_TRUE(bars[0].startsWith(QStringLiteral("Visual "))) << bars[0].toStdString();
        EXPECT_TRUE(bars[1].startsWith(QStringLiteral("Temporal "))) << bars[1].toStdString();
    }
    // The cache figure follows the run.
    EXPECT_NE(panel->cacheLabel()->text(), QStringLiteral("Cache: 0.0 B"));
}

} // namespace
