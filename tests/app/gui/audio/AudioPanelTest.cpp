// The audio settings panel on the detection page, used as a person would: it follows the
// selected method, stores every change at once, shows the estimate of the next run, the
// help after a pause in both languages, clears its cache, and is locked during a run. The
// audio method itself runs from the page on real clips.
#include "ResultsFixture.h"

#include "audio/AudioMatchDetail.h"
#include "audio/AudioMatchEngine.h"
#include "cache/AnalysisCache.h"
#include "gui/audio/AudioSettingsPanel.h"
#include "gui/results/HoverHelp.h"
#include "gui/results/ModeCard.h"
#include "gui/shell/ToggleSwitch.h"
#include "tools/ToolRunner.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// Fixture for a detection page with the audio method selected. openOnAudio() has to run before
// label() or panel is used, since both need the panel that it finds.
class AudioPanelTest : public ResultsFixture
{
protected:
    // The files are written before the page opens, so they are in its scope when the estimate is
    // first shown. The assertion at the end leaves only this helper when it fails, not the test
    // that called it.
    void openOnAudio(const QList<std::pair<QString, QByteArray>>& files)
    {
        writeVideos(files);
        openPage();
        h.click(page->modeCard(DuplicateMode::audioMatch));
        settle();
        panel = qobject_cast<AudioSettingsPanel*>(page->modeSettingsPanel(DuplicateMode::audioMatch));
        ASSERT_TRUE(panel);
    }
    // Fetched anew on each call, so a check after a click sees the value stored by then.
    const AppSettings& settings() { return h.app().settings().settings(); }
    // Gives null for an unknown name, and the tests use the result directly, so the name has to
    // match the panel's object names.
    QLabel* label(const char* name) const { return panel->findChild<QLabel*>(QString::fromLatin1(name)); }
    AudioSettingsPanel* panel = nullptr;
};

// The sizes are chosen for the size filter: 1000 and 1090 are within 10 % of each other and 2000
// is far from both. The bytes are filler and not real media, which is enough for tests that do not
// run a detection.
const QList<std::pair<QString, QByteArray>> kThree = {
    {"a.mp4", QByteArray(1000, 'a')}, {"b.mp4", QByteArray(1090, 'b')}, {"c.mkv", QByteArray(2000, 'c')}};

} // namespace

TEST_F(AudioPanelTest, FollowsTheSelectedMethod)
{
    writeVideos(kThree);
    openPage();
    // The panel exists before its method is selected and is only hidden, so the same pointer
    // serves for the whole test.
    QWidget* audio = page->modeSettingsPanel(DuplicateMode::audioMatch);
    ASSERT_TRUE(audio);
    EXPECT_FALSE(audio->isVisible()) << "size matching has no panel";
    h.click(page->modeCard(DuplicateMode::audioMatch));
    settle();
    EXPECT_TRUE(audio->isVisible());
    // The slot around the panel is checked too, since it must disappear for a method without
    // settings and not stay behind empty.
    EXPECT_TRUE(page->modeSettingsPanelSlot()->isVisible());
    h.click(page->modeCard(DuplicateMode::hashMatch));
    settle();
    EXPECT_FALSE(audio->isVisible());
    EXPECT_FALSE(page->modeSettingsPanelSlot()->isVisible());
}

TEST_F(AudioPanelTest, EstimateAndSizeFilter)
{
    openOnAudio(kThree);
    // Each file is fingerprinted once and each pair compared once: 3 files make 3 × 2 / 2 = 3
    // pairs, 6 steps in total.
    EXPECT_EQ(
        panel->estimateLabel()->text(),
        QStringLiteral("Current scanning scope: 3 files. Estimated work: 3 fingerprint extractions + 3 pair "
                       "comparisons = 6 total steps."));
    EXPECT_FALSE(panel->toleranceRow()->isVisible());

    // The pre-filter on: 1000 and 1090 bytes are within 10 %, 2000 is not.
    h.click(panel->sizeFilterSwitch());
    settle();
    EXPECT_TRUE(settings().audio_size_filter_enabled);
    EXPECT_TRUE(h.settingsJson()["audio_size_filter_enabled"].get<bool>()) << "stored at once";
    EXPECT_TRUE(panel->toleranceRow()->isVisible());
    EXPECT_EQ(label("audioSizeToleranceLabel")->text(), QStringLiteral("Size tolerance: 10%"));
    // c.mkv has no partner within the tolerance, so it is not even fingerprinted. That leaves 2
    // extractions and 1 pair, 3 steps.
    EXPECT_EQ(
        panel->estimateLabel()->text(),
        QStringLiteral("Current scanning scope: 3 files. Estimated work: 2 fingerprint extractions + 1 pair "
                       "comparisons = 3 total steps after size pre-filter."));

    // 100 % reaches 2000 from 1000.
    panel->toleranceSlider()->setValue(19); // 5 + 5 × 19
    settle();
    EXPECT_EQ(settings().audio_size_tolerance, 100.0);
    EXPECT_EQ(label("audioSizeToleranceLabel")->text(), QStringLiteral("Size tolerance: 100%"));
    EXPECT_TRUE(
        panel->estimateLabel()->text().contains(QStringLiteral("3 fingerprint extractions + 3 pair")));

    h.click(panel->sizeFilterSwitch());
    settle();
    EXPECT_FALSE(panel->toleranceRow()->isVisible());
    // The sentence must end right after the steps, so the words about the pre-filter have to be
    // gone again.
    EXPECT_TRUE(panel->estimateLabel()->text().endsWith(QStringLiteral("= 6 total steps.")));
}

// Walks from the full mode to the fast one and back. It tells apart what the overlap switch shows
// from what is stored, so that returning to the full mode brings the user's choice back.
TEST_F(AudioPanelTest, Fast120DisablesChunkChoicesButKeepsTheStoredOverlap)
{
    openOnAudio(kThree);
    EXPECT_TRUE(panel->modeChip(0)->isChecked());
    EXPECT_TRUE(panel->chunkChip(2)->isChecked()) << "120s by default";
    EXPECT_TRUE(panel->overlapSwitch()->isChecked());

    h.click(panel->chunkChip(3));
    settle();
    // The chips stand for fixed lengths: index 2 is 120 seconds and index 3 is 180.
    EXPECT_EQ(settings().audio_chunk_seconds, 180);
    EXPECT_TRUE(panel->chunkChip(3)->isChecked());
    EXPECT_FALSE(panel->chunkChip(2)->isChecked());

    h.click(panel->modeChip(1));
    settle();
    EXPECT_EQ(settings().audio_fingerprint_mode, AudioFingerprintMode::fast120);
    EXPECT_TRUE(panel->modeChip(1)->isChecked());
    EXPECT_FALSE(panel->modeChip(0)->isChecked());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(panel->chunkChip(i)->isEnabled()) << i;
    // The fast mode shows overlap as off although the setting is on, so a reader of the stored
    // value must not take it from the switch.
    EXPECT_FALSE(panel->overlapSwitch()->isChecked()) << "shown off";
    EXPECT_FALSE(panel->overlapSwitch()->isEnabled());
    // The effect is kept in a variable and read again after the mode changes back, which relies on
    // the panel changing the opacity of one effect and not installing a new one.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(panel->overlapSwitch()->graphicsEffect());
    ASSERT_TRUE(fade);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.4);
    EXPECT_TRUE(settings().audio_overlap) << "the stored value stays";

    h.click(panel->modeChip(0));
    settle();
    EXPECT_TRUE(panel->overlapSwitch()->isChecked());
    EXPECT_DOUBLE_EQ(fade->opacity(), 1.0);
    // The switch is enabled again here, so this click does reach the stored value, unlike the
    // change of display in the fast mode.
    h.click(panel->overlapSwitch());
    settle();
    EXPECT_FALSE(settings().audio_overlap);
}

// A slider counts positions, not values. The threshold is 50 + position, so 49 gives 99 %. The lag
// is 50 + 10 × position, so 12 gives 170 and 35 gives 400.
TEST_F(AudioPanelTest, SlidersMoveInTheirSteps)
{
    openOnAudio(kThree);
    struct Case
    {
        QSlider* slider;
        int position;
        // A function and not a value, so that the setting is read after the slider has moved and
        // not when the table is built.
        std::function<double()> stored;
        double value;
        const char* label;
        QString text;
    };
    const Case cases[] = {
        {panel->thresholdSlider(), 0, [&] { return settings().audio_threshold; }, 50, "audioThresholdLabel",
         QStringLiteral("Similarity threshold: 50%")},
        {panel->thresholdSlider(), 49, [&] { return settings().audio_threshold; }, 99, "audioThresholdLabel",
         QStringLiteral("Similarity threshold: 99%")},
        {panel->lagSlider(), 0, [&] { return double(settings().audio_max_lag); }, 50, "audioMaxLagLabel",
         QStringLiteral("Max alignment lag: 50")},
        {panel->lagSlider(), 35, [&] { return double(settings().audio_max_lag); }, 400, "audioMaxLagLabel",
         QStringLiteral("Max alignment lag: 400")},
        {panel->lagSlider(), 12, [&] { return double(settings().audio_max_lag); }, 170, "audioMaxLagLabel",
         QStringLiteral("Max alignment lag: 170")},
    };
    EXPECT_EQ(panel->thresholdSlider()->maximum(), 49);
    EXPECT_EQ(panel->lagSlider()->maximum(), 35);
    // The tolerance is 5 + 5 × position, so the last position, 39, stands for 200 %.
    EXPECT_EQ(panel->toleranceSlider()->maximum(), 39);
    // The defaults are checked before the loop moves anything: 50 + 30 = 80 for the threshold, and
    // 50 + 10 × 15 = 200 for the lag on the next line.
    EXPECT_EQ(panel->thresholdSlider()->value(), 30) << "80 %";
    EXPECT_EQ(panel->lagSlider()->value(), 15) << "200";
    for (const Case& c : cases) {
        c.slider->setValue(c.position);
        settle();
        EXPECT_EQ(c.stored(), c.value) << c.label;
        EXPECT_EQ(label(c.label)->text(), c.text);
    }
    // Keys move one step.
    panel->thresholdSlider()->setValue(30);
    // The key event goes to the slider that has the focus, as it would for a user.
    panel->thresholdSlider()->setFocus();
    QTest::keyClick(panel->thresholdSlider(), Qt::Key_Right);
    settle();
    // One key press moves from position 30 to 31, which is 81 %.
    EXPECT_EQ(settings().audio_threshold, 81.0);
}

TEST_F(AudioPanelTest, ScrollingThePageOverASliderLeavesItsValue)
{
    openOnAudio(kThree);
    // A small window makes the page taller than its view, so that it can scroll at all.
    h.resizeWindow(800, 500);
    settle();
    QSlider* slider = panel->thresholdSlider();
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    // The slider has to be in view to have the mouse over it, and the starting position of the bar
    // is read only after this scroll.
    page->scrollArea()->ensureWidgetVisible(slider);
    settle();
    const int scrolled = bar->value();
    // If the page were already at its end, the bar could not move and the check after the wheel
    // would fail for the wrong reason.
    ASSERT_LT(scrolled, bar->maximum()) << "the page can scroll further";
    ASSERT_FALSE(slider->hasFocus());

    wheelOver(slider);
    EXPECT_EQ(settings().audio_threshold, 80.0);
    EXPECT_EQ(slider->value(), 30);
    EXPECT_GT(bar->value(), scrolled) << "the page scrolled instead";

    // Clicked first, the slider takes the wheel.
    slider->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(slider->hasFocus());
    wheelOver(slider);
    // Any change will do, since the size of a wheel step is not the point here.
    EXPECT_NE(settings().audio_threshold, 80.0);
}

TEST_F(AudioPanelTest, HelpAfterAPauseInBothLanguages)
{
    openOnAudio(kThree);
    QLabel* icon = panel->helpIcon(AudioHelp::overlap);
    HoverHelp* help = panel->help(AudioHelp::overlap);
    EXPECT_EQ(help->delayMs(), 300);
    // The event carries the same point three times: in the icon, in its window and on the screen.
    QEnterEvent enter(QPointF(3, 3), icon->mapTo(icon->window(), QPointF(3, 3)),
                      icon->mapToGlobal(QPointF(3, 3)));
    // sendEvent() delivers before it returns, so the next line really looks at the moment of
    // entry, before the 300 ms are over.
    QCoreApplication::sendEvent(icon, &enter);
    EXPECT_FALSE(help->isShown()) << "not at once";
    // The limit is well above the delay, which leaves room for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([help] { return help->isShown(); }, 2000));
    EXPECT_EQ(help->panel()->text(),
              QStringLiteral("Adjacent audio chunks overlap by 50%.\n"
                             "\n"
                             "✓ ENABLED (Recommended):\n"
                             "• Better matching for videos with different start times\n"
                             "• Catches duplicates where content is time-shifted\n"
                             "• Use when videos may have different intros/outros\n"
                             "\n"
                             "✗ DISABLED:\n"
                             "• Faster processing, ~2x speed improvement\n"
                             "• Use when videos are exact copies with same timing\n"
                             "• Suitable for quick initial scans\n"
                             "\n"
                             "Default: Enabled"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(icon, &leave);
    // The English texts are kept as lines before the language changes, because the same help
    // objects give Chinese text afterwards.
    QList<QStringList> englishHelp;
    // The loop counts from 0 to sizeTolerance, so it covers the whole enumeration only while that
    // is the last value and the values have no gaps.
    for (int i = 0; i <= int(AudioHelp::sizeTolerance); ++i)
        englishHelp << panel->help(AudioHelp(i))->text().split(QLatin1Char('\n'));

    // The panel stays open during the switch, so the checks below show that existing widgets take
    // the new texts without being built again.
    setChinese(true);
    EXPECT_EQ(label("audioSettingsTitleLabel")->text(), QStringLiteral("音频指纹设置"));
    EXPECT_EQ(label("audioThresholdLabel")->text(), QStringLiteral("相似度阈值 80%"));
    EXPECT_EQ(panel->clearCacheButton()->text(), QStringLiteral("清除缓存"));
    EXPECT_EQ(panel->cacheLabel()->text(), QStringLiteral("缓存：0.0 B"));
    EXPECT_EQ(panel->modeChip(1)->text(), QStringLiteral("快速 120s"));
    EXPECT_EQ(panel->estimateLabel()->text(),
              QStringLiteral("当前扫描范围：3 个文件。预计工作量：3 次指纹提取 + 3 对比较 = 6 步。"));
    EXPECT_EQ(help->text(), QStringLiteral("相邻音频分段重叠50%。\n"
                                           "\n"
                                           "✓ 启用 (推荐):\n"
                                           "• 更好匹配起始时间不同的视频\n"
                                           "• 能捕捉时间偏移的重复\n"
                                           "• 适合视频可能有不同片头/片尾\n"
                                           "\n"
                                           "✗ 禁用:\n"
                                           "• 处理更快，约2倍速度提升\n"
                                           "• 适合时间完全相同的精确副本\n"
                                           "• 适合快速初步扫描\n"
                                           "\n"
                                           "默认值：启用"));
    // The two languages have the same line structure in every help text.
    for (int i = 0; i <= int(AudioHelp::sizeTolerance); ++i) {
        const QStringList en = englishHelp[i];
        const QStringList zh = panel->help(AudioHelp(i))->text().split(QLatin1Char('\n'));
        // Equal texts would mean that the switch left this help in English, and the comparison of
        // structure would then pass without proving anything.
        ASSERT_NE(en, zh) << "help " << i << " is translated";
        ASSERT_EQ(en.size(), zh.size()) << i;
        // Blank lines have to fall in the same places, so that the paragraphs of the two texts
        // match one to one. The sizes were asserted equal above, which keeps the index valid for
        // both.
        for (qsizetype k = 0; k < en.size(); ++k)
            EXPECT_EQ(en[k].isEmpty(), zh[k].isEmpty()) << i << ":" << k;
    }
    EXPECT_TRUE(label("audioCaveatLabel")->text().startsWith(QStringLiteral("音频查重不等于画面查重")));
}

TEST_F(AudioPanelTest, ClearCacheAndLockDuringARun)
{
    openOnAudio(kThree);
    AnalysisCache& cache = h.app().cache();
    // A real file in the family's folder gives the button something to delete on disk.
    writeFile(cache.familyFolder(CacheFamily::audioFingerprints) + QStringLiteral("/x.json.gz"),
              QByteArray(3000, 'x'));
    // No run has measured the cache in this test, so the figure is entered by hand to match the
    // file: 3000 / 1024 is about 2.93, shown as 2.9 KB.
    page->state().update(
        [](DetectionState& s) { s.cacheFigures.setFamily(CacheFamily::audioFingerprints, 3000); });
    EXPECT_EQ(panel->cacheLabel()->text(), QStringLiteral("Cache: 2.9 KB"));

    QStringList messages;
    // Each entry joins the text and its display time in milliseconds, so one comparison covers
    // both, as well as the number of messages.
    QObject::connect(&page->state(), &DetectionState::messageShown,
                     [&](const QString& t, int ms) { messages << QStringLiteral("%1 %2").arg(t).arg(ms); });
    h.click(panel->clearCacheButton());
    settle();
    // The folder of the whole family has to be gone, not only the file that was put in it.
    EXPECT_FALSE(QFileInfo::exists(cache.cacheRoot() + QStringLiteral("/audio_fingerprints")));
    EXPECT_EQ(panel->cacheLabel()->text(), QStringLiteral("Cache: 0.0 B"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Audio fingerprint cache cleared. 4000")});

    // While a detection runs every control is locked.
    page->state().update([](DetectionState& s) { s.isDetecting = true; });
    // Goes through all children and not a list of known controls, so a button or slider added
    // later is checked as well. Labels may stay enabled.
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QSlider*>(w)) {
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        }
    }
    // Clearing the flag has to unlock the controls again. This also comes before the name check
    // below, which needs no lock.
    page->state().update([](DetectionState& s) { s.isDetecting = false; });
    EXPECT_TRUE(panel->clearCacheButton()->isEnabled());
    EXPECT_TRUE(panel->thresholdSlider()->isEnabled());

    // Every control says what it is.
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        // Skips what is not on screen, such as the tolerance row while the size filter is off.
        if (!w->isVisible())
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // A button may be named by its text or by an accessible name. A slider has no text, so
            // it needs the accessible name.
            EXPECT_FALSE(b->text().isEmpty() && b->accessibleName().isEmpty())
                << w->objectName().toStdString();
        }
        if (qobject_cast<QSlider*>(w)) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
    }
}

TEST_F(AudioPanelTest, AudioMethodRunsFromThePage)
{
    // Two encodings of one sound track and an unrelated one.
    const QString track = QStringLiteral("aevalsrc='0.4*sin(2*PI*(300+200*sin(0.7*t))*t)+0.3*sin(2*PI*(900+"
                                         "400*sin(1.3*t))*t)*gt(sin(2.1*t),0)':"
                                         "s=44100:d=20");
    // Different base frequencies and a different rhythm from the first track, with the same length
    // of 20 seconds, so that length alone cannot tell the clips apart.
    const QString other = QStringLiteral(
        "aevalsrc='0.4*sin(2*PI*(500+250*sin(0.45*t))*t)+0.2*sin(2*PI*(220+70*floor(mod(t*3,4)))*t)':"
        "s=44100:d=20");
    // Generates a clip with ffmpeg's lavfi source, so no media file has to be kept with the tests.
    // The assertion inside leaves only the lambda on failure.
    auto make = [&](const QString& name, const QString& source, const char* codec, const char* bitrate) {
        const ToolRunResult r = runTool(QStringLiteral("ffmpeg"),
                                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                         source, QStringLiteral("-c:a"), QString::fromLatin1(codec),
                                         QStringLiteral("-b:a"), QString::fromLatin1(bitrate),
                                         QStringLiteral("-f"), QStringLiteral("matroska"), path(name)},
                                        std::chrono::seconds(120));
        ASSERT_EQ(r.exitCode, 0) << r.stdErr.toStdString();
    };
    make(QStringLiteral("song.mkv"), track, "aac", "128k");
    // Another codec and a much lower bit rate than song.mkv, so the bytes differ and the pair can
    // only be matched by how it sounds.
    make(QStringLiteral("song-low.mkv"), track, "libmp3lame", "48k");
    make(QStringLiteral("other.mkv"), other, "aac", "128k");
    // The steps of openOnAudio() are repeated here because that helper writes its files from given
    // bytes, while these clips are already on disk.
    openPage();
    h.click(page->modeCard(DuplicateMode::audioMatch));
    settle();
    panel = qobject_cast<AudioSettingsPanel*>(page->modeSettingsPanel(DuplicateMode::audioMatch));
    ASSERT_TRUE(panel);
    runDetection();
    // One group means that the two encodings were joined and the unrelated clip was left out. The
    // names are printed if it fails.
    ASSERT_EQ(groupNames().size(), 1) << groupNames().join(QLatin1Char('|')).toStdString();
    QStringList names = groupNames().first().split(QLatin1Char(' '));
    // Sorted, because the order of the files inside the group is not what is being checked.
    names.sort();
    EXPECT_EQ(names, QStringList({"song-low.mkv", "song.mkv"}));
    const DuplicateGroup g = page->state().groups->first();
    const auto* best = detailAs<AudioMatchDetail>(g.details, g.files[0].path);
    ASSERT_TRUE(best);
    EXPECT_GE(best->similarityPercent, 90.0);
    // Three clips make three pairs, so each pair was compared, including those with the unrelated
    // clip.
    EXPECT_EQ(page->state().phaseAt(kComparisonPhase).done, 3);
    // All three fingerprints had to be extracted, since nothing was in the cache before this first
    // run.
    EXPECT_EQ(page->state().newExtractions, 3);
    // The run measured its cache family for the panel.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return page->state().cacheFigures.family(CacheFamily::audioFingerprints) > 0; }, 5000));
    // The label is read only after the wait, when the measured size has reached the page's state.
    EXPECT_NE(panel->cacheLabel()->text(), QStringLiteral("Cache: 0.0 B"));
}
