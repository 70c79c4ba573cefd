/*
 * Fills a settings panel with the choices for audio fingerprint matching and words the estimate of
 * the work a run would cost. The constructor hands the base class a description of each row, whose
 * functions read an AppSettings to display it and change a single field to store a choice, so this
 * class keeps no copy of a setting. Rows are looked up later by position through AudioHelp, which
 * ties the order of the addRow() calls to that enum. The estimate comes from estimateText(), which
 * combines the current settings with the scan's file list, so a change of scan state refreshes the
 * panel too.
 */
#include "gui/audio/AudioSettingsPanel.h"

#include "audio/AudioMatchEngine.h"
#include "detection/DetectionState.h"
#include "gui/shell/Application.h"
#include "scan/ScanState.h"
#include "settings/SettingsController.h"

#include <QLabel>
#include <QPushButton>
#include <cmath>

namespace vizeru {

// Adds the rows in AudioHelp order, from mode as row 0 to sizeTolerance as row 6. The header's
// accessors cast the enum to a row number, so a row moved or inserted here without the same change
// there makes sizeFilterSwitch() or toleranceRow() reach the wrong row. Notes do not count as
// rows: the estimate is added first, yet mode is still row 0.
AudioSettingsPanel::AudioSettingsPanel(Application& app, DetectionState& state, QWidget* parent)
    : MethodSettingsPanel(app, state, CacheFamily::audioFingerprints, parent)
{
    // Object names are matched as plain strings by findChild() and style sheet selectors, so a
    // renamed one breaks such a lookup without any compile error.
    setObjectName(QStringLiteral("audioSettingsPanel"));
    titleLabel()->setObjectName(QStringLiteral("audioSettingsTitleLabel"));
    cacheLabel()->setObjectName(QStringLiteral("audioCacheSizeLabel"));
    clearCacheButton()->setObjectName(QStringLiteral("clearAudioCacheButton"));

    // The function ignores the settings it is passed, because estimateText() fetches them itself
    // together with the scan state.
    m_estimate =
        addNote(QStringLiteral("audioEstimateLabel"), [this](const AppSettings&) { return estimateText(); });

    // The test for Full mode, shared by the rows below. It captures nothing and is copied into
    // their descriptions, so they stay valid after the constructor's locals are gone.
    const auto chunked = [](const AppSettings& s) {
        return s.audio_fingerprint_mode == AudioFingerprintMode::chunked;
    };
    // Chip order matters to modeChip(): index 0 is Full, index 1 is Fast 120s. The second chip's
    // test is the negation of the first, so exactly one of the two is selected whatever mode is
    // stored.
    addRow(
        {.name = QStringLiteral("audioMode"),
         .label = [](const AppSettings&) { return tr("Mode"); },
         .help =
             [] {
                 // Translated when the function is called instead of being stored as a finished
                 // string, so a later call picks up the language installed by then.
                 return tr("Full: Analyzes the entire audio, split into segments.\n"
                           "Better for detecting re-encoded or trimmed videos.\n"
                           "\n"
                           "Fast 120s: Only uses the first 120 seconds of audio.\n"
                           "Faster but may miss differences later in videos.\n"
                           "\n"
                           "Default: Full");
             },
         .choices =
             {{.name = QStringLiteral("audioModeFullChip"),
               .text = [] { return tr("Full"); },
               .selected = chunked,
               .choose = [](AppSettings& s) { s.audio_fingerprint_mode = AudioFingerprintMode::chunked; }},
              {.name = QStringLiteral("audioModeFast120Chip"),
               .text = [] { return tr("Fast 120s"); },
               .selected = [chunked](const AppSettings& s) { return !chunked(s); },
               .choose = [](AppSettings& s) { s.audio_fingerprint_mode = AudioFingerprintMode::fast120; }}}});

    QList<Choice> chunks;
    // The chips follow the list order, so chunkChip(2) is 120 s. The functions outlive the loop
    // and must capture seconds by value; a reference would dangle. Selection is an exact
    // comparison, so a stored length outside the list, such as 100, selects none of the four.
    for (int seconds : {60, 90, 120, 180})
        chunks.append(
            {.name = QStringLiteral("audioChunk%1Chip").arg(seconds),
             .text = [seconds] { return QStringLiteral("%1s").arg(seconds); },
             .selected = [seconds](const AppSettings& s) { return s.audio_chunk_seconds == seconds; },
             .choose = [seconds](AppSettings& s) { s.audio_chunk_seconds = seconds; }});
    // Available in Full mode only. Switching to Fast 120s changes just the mode field, so a chosen
    // 180 is still stored when the user returns to Full.
    addRow({.name = QStringLiteral("audioChunkLength"),
            .label = [](const AppSettings&) { return tr("Chunk length"); },
            .help =
                [] {
                    return tr("Duration of each audio segment in Full mode.\n"
                              "\n"
                              "↑ INCREASE (120-180s):\n"
                              "• More unique fingerprints, better accuracy\n"
                              "• Better for re-encoded/trimmed videos\n"
                              "• Use when high precision is needed\n"
                              "\n"
                              "↓ DECREASE (60-90s):\n"
                              "• Faster processing, less memory usage\n"
                              "• Use for quick scans or identical copies\n"
                              "\n"
                              "Default: 120s");
                },
            .choices = chunks,
            .available = chunked});

    // In fast120 mode the switch shows off, while the stored value stays as it is.
    addRow(
        {.name = QStringLiteral("audioOverlap"),
         .label = [](const AppSettings&) { return tr("Overlap chunks"); },
         .help =
             [] {
                 // The ~2x in this text follows from the overlap: with 120 s chunks, a 50% overlap
                 // starts a new chunk every 60 s instead of every 120 s, so about twice as many
                 // are needed for the same audio.
                 return tr("Adjacent audio chunks overlap by 50%.\n"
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
                           "Default: Enabled");
             },
         .toggle = Switch{.name = QStringLiteral("audioOverlapSwitch"),
                          .shown = [chunked](const AppSettings& s) { return chunked(s) && s.audio_overlap; },
                          .write = [](AppSettings& s, bool on) { s.audio_overlap = on; }},
         .available = chunked});

    // The threshold is held in percent, so 80% is the number 80 and not 0.8. The slider moves in
    // whole percents from 50 to 50 + 49 = 99, which puts the default of 80 at step 30.
    addRow({.name = QStringLiteral("audioThreshold"),
            .label =
                [](const AppSettings& s) {
                    // Only %1 is a placeholder; the percent sign after it is left in the text,
                    // giving "Similarity threshold: 80%".
                    return tr("Similarity threshold: %1%").arg(decimals(s.audio_threshold, 0));
                },
            .help =
                [] {
                    return tr("Minimum similarity to consider audio tracks as matching.\n"
                              "\n"
                              "↑ INCREASE (85-99%):\n"
                              "• Stricter matching, fewer false positives\n"
                              "• May miss re-encoded or different quality duplicates\n"
                              "• Use for exact or near-exact copies\n"
                              "\n"
                              "↓ DECREASE (60-80%):\n"
                              "• Catch more duplicates including transcoded versions\n"
                              "• More false positives possible\n"
                              "• Use when videos may have different encodings\n"
                              "\n"
                              "Default: 80%");
                },
            .sliders = {{.name = QStringLiteral("audioThresholdSlider"),
                         .scale = {50, 1, 49},
                         .read = [](const AppSettings& s) { return s.audio_threshold; },
                         .write = [](AppSettings& s, double v) { s.audio_threshold = v; },
                         .valueText =
                             [](const AppSettings& s) {
                                 return decimals(s.audio_threshold, 0) + QLatin1Char('%');
                             }}}});

    // The lag is a whole number of frames while sliders work in doubles, so reading widens and
    // writing rounds. A bare cast would cut 199.9999 down to 199, where lround() gives 200. The
    // slider ends at 50 + 35 × 10 = 400, the top of the range the help text names.
    addRow(
        {.name = QStringLiteral("audioMaxLag"),
         .label = [](const AppSettings& s) { return tr("Max alignment lag: %1").arg(s.audio_max_lag); },
         .help =
             [] {
                 return tr("Max time offset when aligning audio tracks.\n"
                           "Unit: ~0.1s per frame (200 = ~20s offset)\n"
                           "\n"
                           "↑ INCREASE (200-400):\n"
                           "• Detect duplicates with different intros/outros/watermarks\n"
                           "• Handle up to ~40s time offset\n"
                           "• Use when videos may have been edited\n"
                           "\n"
                           "↓ DECREASE (50-100):\n"
                           "• Faster processing\n"
                           "• Use when videos have identical start times\n"
                           "\n"
                           "Default: 200");
             },
         .sliders = {{.name = QStringLiteral("audioMaxLagSlider"),
                      .scale = {50, 10, 35},
                      .read = [](const AppSettings& s) { return double(s.audio_max_lag); },
                      .write = [](AppSettings& s, double v) { s.audio_max_lag = int(std::lround(v)); },
                      .valueText = [](const AppSettings& s) { return QString::number(s.audio_max_lag); }}}});

    // Used for both the switch and the visibility of the tolerance row, so the two cannot
    // disagree.
    const auto filtered = [](const AppSettings& s) { return s.audio_size_filter_enabled; };
    // The switch writes the flag alone, so the tolerance keeps its value while the filter is off.
    addRow({.name = QStringLiteral("audioSizeFilter"),
            .label = [](const AppSettings&) { return tr("Size pre-filter"); },
            .help =
                [] {
                    return tr("When enabled, only files with similar sizes are compared.\n"
                              "This speeds up detection but may miss duplicates with\n"
                              "different encodings or quality levels.\n"
                              "\n"
                              "Disable to compare all files (slower but more accurate).\n"
                              "\n"
                              "Default: Disabled");
                },
            .toggle = Switch{.name = QStringLiteral("audioSizeFilterSwitch"),
                             .shown = filtered,
                             .write = [](AppSettings& s, bool on) { s.audio_size_filter_enabled = on; }}});

    // This row is hidden while the filter is off, whereas chunk length and overlap are tied to
    // their mode through .available. It keeps row number 6 either way. The slider runs in steps of
    // 5 up to 5 + 39 × 5 = 200 percent.
    addRow({.name = QStringLiteral("audioSizeTolerance"),
            .label =
                [](const AppSettings& s) {
                    return tr("Size tolerance: %1%").arg(decimals(s.audio_size_tolerance, 0));
                },
            .help =
                [] {
                    return tr("Max file size difference for comparison.\n"
                              "Example: 50% = 100MB file compares with 50-150MB files.\n"
                              "\n"
                              "↑ INCREASE (100-200%):\n"
                              "• Compare files with very different sizes\n"
                              "• Detect 720p vs 4K re-encodes, different codecs\n"
                              "• Slower but finds more cross-quality duplicates\n"
                              "\n"
                              "↓ DECREASE (10-30%):\n"
                              "• Faster detection, only compare similar sizes\n"
                              "• Use when duplicates have similar encoding settings\n"
                              "\n"
                              "Default: 10%");
                },
            .sliders = {{.name = QStringLiteral("audioToleranceSlider"),
                         .scale = {5, 5, 39},
                         .read = [](const AppSettings& s) { return s.audio_size_tolerance; },
                         .write = [](AppSettings& s, double v) { s.audio_size_tolerance = v; },
                         .valueText =
                             [](const AppSettings& s) {
                                 return decimals(s.audio_size_tolerance, 0) + QLatin1Char('%');
                             }}},
            .visible = filtered});

    addNote(QStringLiteral("audioCaveatLabel"), [](const AppSettings&) {
        return tr("Audio matching is not visual matching. Silent or very low-volume audio, different dubs, "
                  "multiple audio tracks, or the same audio reused on different videos can affect results.");
    });

    // The estimate follows the scan as well.
    connect(&app.scan(), &ScanController::stateChanged, this, &AudioSettingsPanel::refresh);
    // Must come after the rows and notes have been added, so that they all take part. Virtual
    // calls now also reach this class's title() and cacheClearedMessage(), which they could not do
    // while the base constructor ran.
    refresh();
}

QString AudioSettingsPanel::title() const
{
    return tr("Audio Fingerprint Settings");
}

QString AudioSettingsPanel::cacheClearedMessage() const
{
    return tr("Audio fingerprint cache cleared.");
}

// Works the sentence out afresh on each call: narrow the file list, estimate the work for it, then
// fill in the numbers. An empty scope has no special case and reads as "0 files".
QString AudioSettingsPanel::estimateText() const
{
    const AppSettings& s = app().settings().settings();
    const ScanState& scan = app().scan().state();
    // The scope a run would examine: the scan's files below the scan directory.
    const QString directory = scan.directory.value_or(QString()).trimmed();
    // A missing directory and one made up of spaces both end as an empty string here, and then the
    // whole file list counts instead of a narrowed one.
    const VideoFileList scope = directory.isEmpty() ? scan.files : finishingFilter(scan.files, directory);
    const AudioWork w = estimateAudioWork(scope, s);
    // Both sentences, and their translations, need all of %1 to %4, because each arg() call below
    // fills the lowest number still left.
    const QString text =
        s.audio_size_filter_enabled
            ? tr("Current scanning scope: %1 files. Estimated work: %2 fingerprint extractions "
                 "+ %3 pair comparisons = %4 total steps after size pre-filter.")
            : tr("Current scanning scope: %1 files. Estimated work: %2 fingerprint extractions "
                 "+ %3 pair comparisons = %4 total steps.");
    // The total is printed as the estimate delivers it and is not added up here, so it has to
    // agree with the sum the sentence spells out.
    return text.arg(scope.size()).arg(w.fingerprints).arg(w.comparisons).arg(w.total);
}

} // namespace vizeru
