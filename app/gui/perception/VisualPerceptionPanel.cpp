/*
 * Fills a settings panel with the options of the visual perception method and keeps its clear
 * button readable when the theme changes. The constructor describes each row to the base class
 * through small functions that read an AppSettings for display and change one field of it when the
 * user acts. The header's accessors find rows, chips and sliders by number, so the order in which
 * they are added here has to match the private row enum and the indices used there. Values are
 * stored in the unit of their setting, and the slider scales and text functions convert them for
 * the user.
 */
#include "gui/perception/VisualPerceptionPanel.h"

#include "gui/results/DetectionPage.h"
#include "gui/shell/Icons.h"
#include "settings/AppSettings.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <cmath>

namespace vizeru {

// The page supplies the application and the detection state for the base class and is not kept by
// this class. Rows are added in enum order, kFaiss as 0 to kMirrored as 6; one added in the middle
// without a matching enum entry shifts the later accessors to the wrong row. The notes in between
// take no row number: the FAISS note stands before C1, yet kC1 is 1.
VisualPerceptionPanel::VisualPerceptionPanel(DetectionPage& page, QWidget* parent)
    : MethodSettingsPanel(page.app(), page.state(), CacheFamily::tmkPdqf, parent)
{
    setObjectName(QStringLiteral("visualPerceptionPanel"));
    cacheLabel()->setObjectName(QStringLiteral("visualCacheSize"));
    clearCacheButton()->setObjectName(QStringLiteral("clearVisualCacheButton"));
    // The icon is drawn in the palette colour of this moment and does not follow later changes, so
    // changeEvent() repeats this call. Kind, colour role and size must stay the same in both
    // places, or the button changes its look after a theme switch.
    clearCacheButton()->setIcon(makeIcon(IconKind::broom, palette().color(QPalette::ButtonText), 16));

    // Shared by both chips. The Off chip negates it, so exactly one of the two is selected.
    const auto faiss = [](const AppSettings& s) { return s.tmk_use_faiss_if_available; };
    // The chip order is fixed by faissOnChip() and faissOffChip(), which ask for index 0 and 1.
    // Besides the help on the row's label, each chip carries its own, reached through
    // faissOnHelp() and faissOffHelp().
    addRow({.name = QStringLiteral("faiss"),
            .label = [](const AppSettings&) { return tr("FAISS settings"); },
            .help =
                [] {
                    return tr(
                        "Choose whether to prefer the FAISS query engine when available.\n"
                        "\n"
                        "Recommendation:\n"
                        "• ON for medium or large scans where query speed matters\n"
                        "• OFF for tiny test sets or when comparing against the standard matcher\n"
                        "\n"
                        "Note: even when ON, very small libraries may still auto-fallback to the "
                        "standard query because the FAISS backend has a minimum data-size requirement.\n"
                        "\n"
                        "Default: On");
                },
            .choices = {{.name = QStringLiteral("faissOnChip"),
                         .text = [] { return tr("FAISS On"); },
                         .selected = faiss,
                         .choose = [](AppSettings& s) { s.tmk_use_faiss_if_available = true; },
                         .help =
                             [] {
                                 return tr("Recommended for medium and large video libraries. The app may "
                                           "still fall back automatically for tiny scans.");
                             }},
                        {.name = QStringLiteral("faissOffChip"),
                         .text = [] { return tr("FAISS Off"); },
                         .selected = [faiss](const AppSettings& s) { return !faiss(s); },
                         .choose = [](AppSettings& s) { s.tmk_use_faiss_if_available = false; },
                         .help =
                             [] {
                                 return tr("Recommended for tiny test sets, regression checks, or if you "
                                           "want to force the standard query engine every time.");
                             }}}});
    // The wording depends on the stored preference alone. It does not tell which engine a
    // particular scan ends up using, since small libraries can fall back even when the preference
    // is on.
    m_faissNote = addNote(QStringLiteral("faissNote"), [](const AppSettings& s) {
        return s.tmk_use_faiss_if_available
                   ? tr("Default recommendation for larger scans. If the library is too small for FAISS, the "
                        "app "
                        "now falls back automatically.")
                   : tr("Uses the standard query engine only. This is usually better for tiny test sets, but "
                        "slower on larger libraries.");
    });

    // Thresholds in hundredths, so that 0.70 is stored as the number 0.7.
    const Scale threshold{50, 1, 45, 100};
    // With the shared scale, step 0 is 0.50, step 20 is the default 0.70 and step 45 is 0.95. The
    // setting is a fraction, unlike the audio threshold, which is held in percent; hence two
    // decimals here and none there.
    addRow(
        {.name = QStringLiteral("c1"),
         .label =
             [](const AppSettings& s) { return tr("C1 threshold: %1").arg(decimals(s.tmk_c1_threshold, 2)); },
         .help =
             [] {
                 return tr("Phase 1 coarse filter using unweighted frame features.\n"
                           "\n"
                           "↑ INCREASE (0.80-0.95):\n"
                           "• Faster Phase 1 filtering\n"
                           "• May miss visually similar videos with small edits\n"
                           "• Use for nearly identical copies\n"
                           "\n"
                           "↓ DECREASE (0.55-0.70):\n"
                           "• More candidates pass to Phase 2, higher recall\n"
                           "• Slower but catches edited/re-encoded videos\n"
                           "• Recommended: 0.70 for balanced detection\n"
                           "\n"
                           "Default: 0.70");
             },
         .sliders = {{.name = QStringLiteral("c1Slider"),
                      .scale = threshold,
                      .read = [](const AppSettings& s) { return s.tmk_c1_threshold; },
                      .write = [](AppSettings& s, double v) { s.tmk_c1_threshold = v; },
                      .valueText = [](const AppSettings& s) { return decimals(s.tmk_c1_threshold, 2); }}}});
    // Uses the same scale as C1 but writes its own field. Nothing here links the two, so C2 may be
    // set below or above C1.
    addRow(
        {.name = QStringLiteral("c2"),
         .label =
             [](const AppSettings& s) { return tr("C2 threshold: %1").arg(decimals(s.tmk_c2_threshold, 2)); },
         .help =
             [] {
                 return tr("Phase 2 verification using 256KB weighted temporal features.\n"
                           "\n"
                           "↑ INCREASE (0.80-0.95):\n"
                           "• Stricter final verification, fewer false positives\n"
                           "• Use when precision is critical\n"
                           "• May miss heavily edited duplicates\n"
                           "\n"
                           "↓ DECREASE (0.55-0.70):\n"
                           "• More permissive matching\n"
                           "• Finds videos with overlays/watermarks/crops\n"
                           "• Recommended: 0.70 for balanced detection\n"
                           "\n"
                           "Default: 0.70");
             },
         .sliders = {{.name = QStringLiteral("c2Slider"),
                      .scale = threshold,
                      .read = [](const AppSettings& s) { return s.tmk_c2_threshold; },
                      .write = [](AppSettings& s, double v) { s.tmk_c2_threshold = v; },
                      .valueText = [](const AppSettings& s) { return decimals(s.tmk_c2_threshold, 2); }}}});

    // The tolerance is stored as a fraction, so it is multiplied by 100 for display: 0.2 is shown
    // as 20. The row label and the slider's value text both use this function and therefore agree.
    const auto percent = [](const AppSettings& s) {
        return decimals(s.tmk_duration_tolerance_pct * 100.0, 0);
    };
    // One decimal is shown although the slider moves in whole seconds, so a stored 7.5 still
    // appears as it is.
    const auto seconds = [](const AppSettings& s) { return decimals(s.tmk_duration_tolerance_sec, 1); };
    // One row with two sliders, whose order matters: durationPct() asks for index 0 and
    // durationSec() for index 1. The percent scale divides by 100 and so covers 0 to 0.50, while
    // the seconds scale has no divisor and covers 0 to 60.
    addRow({.name = QStringLiteral("duration"),
            .label =
                [=](const AppSettings& s) {
                    // The closures percent and seconds are captured by copy, as they are locals of
                    // the constructor and this function is called after it has returned.
                    return tr("Duration tolerance: %1% / %2s").arg(percent(s), seconds(s));
                },
            .help =
                [] {
                    // By the formula in this text, the defaults give a pair whose longer video
                    // lasts 100 s a tolerance of max(5, 0.20 × 100) = 20 s. At 10 s the percentage
                    // yields only 2 s, so the 5 s apply. The seconds thus act as a floor for short
                    // videos.
                    return tr("Compare only videos with similar durations.\n"
                              "Formula: max(seconds, percent × longest duration)\n"
                              "\n"
                              "↑ INCREASE % (30-50%):\n"
                              "• Detect duplicates with significant trimming\n"
                              "• Use for heavily edited content\n"
                              "\n"
                              "↓ DECREASE % (5-15%):\n"
                              "• Only match very similar lengths\n"
                              "• Use for unedited copies\n"
                              "\n"
                              "↑ INCREASE seconds (20-60s):\n"
                              "• Allow larger absolute time differences\n"
                              "• Use when videos have variable intros/outros\n"
                              "\n"
                              "↓ DECREASE seconds (0-5s):\n"
                              "• Require near-exact durations\n"
                              "• Use for exact-length duplicates\n"
                              "\n"
                              "Default: 20% / 5.0s");
                },
            .sliders = {{.name = QStringLiteral("durationPctSlider"),
                         .scale = {0, 1, 50, 100},
                         .read = [](const AppSettings& s) { return s.tmk_duration_tolerance_pct; },
                         .write = [](AppSettings& s, double v) { s.tmk_duration_tolerance_pct = v; },
                         .valueText = [=](const AppSettings& s) { return percent(s) + QLatin1Char('%'); }},
                        {.name = QStringLiteral("durationSecSlider"),
                         .scale = {0, 1, 60},
                         .read = [](const AppSettings& s) { return s.tmk_duration_tolerance_sec; },
                         .write = [](AppSettings& s, double v) { s.tmk_duration_tolerance_sec = v; },
                         .valueText = [=](const AppSettings& s) { return tr("%1s").arg(seconds(s)); }}}});

    // The setting is an integer and the slider works in doubles, so writing rounds to the nearest
    // whole number instead of cutting off the fraction. The slider goes in tens from 20 to 20 + 98
    // × 10 = 1000, with the default of 50 at step 3.
    addRow(
        {.name = QStringLiteral("maxMatches"),
         .label =
             [](const AppSettings& s) {
                 return tr("Max matches per video: %1").arg(s.tmk_max_comparisons_per_needle);
             },
         .help =
             [] {
                 return tr("Maximum duplicates each video can report.\n"
                           "Does NOT limit total videos processed.\n"
                           "\n"
                           "↑ INCREASE (100-500):\n"
                           "• Required when same file has many copies\n"
                           "• Larger result sets, slower UI rendering\n"
                           "\n"
                           "↓ DECREASE (20-50):\n"
                           "• 50 is sufficient for most cases\n"
                           "• Faster UI, smaller result sets\n"
                           "\n"
                           "Default: 50");
             },
         .sliders = {{.name = QStringLiteral("maxMatchesSlider"),
                      .scale = {20, 10, 98},
                      .read = [](const AppSettings& s) { return double(s.tmk_max_comparisons_per_needle); },
                      .write = [](AppSettings& s,
                                  double v) { s.tmk_max_comparisons_per_needle = int(std::lround(v)); },
                      .valueText =
                          [](const AppSettings& s) {
                              return QString::number(s.tmk_max_comparisons_per_needle);
                          }}}});

    // Shared by both time limits: half-minute steps from 30 s to 30 + 19 × 30 = 600 s, with the
    // default of 120 s at step 3. Zero lies outside the range, so the sliders cannot choose it.
    const Scale timeout{30, 30, 19};
    // Holds two sliders, the hash limit at index 0 and the query limit at index 1, as
    // hashTimeout() and queryTimeout() expect. Each writes its own field, so the limits are
    // independent.
    addRow(
        {.name = QStringLiteral("timeouts"),
         .label =
             [](const AppSettings& s) {
                 // The first arg() fills %1 and the second %2, so swapping the calls would show
                 // each limit under the other's name.
                 return tr("Hash timeout: %1s | Query timeout: %2s")
                     .arg(s.tmk_hash_timeout_sec)
                     .arg(s.tmk_query_timeout_sec);
             },
         .help =
             [] {
                 return tr("Timeouts for visual perception generation and matching.\n"
                           "\n"
                           "↑ INCREASE (300-600s):\n"
                           "• Necessary for long videos (1hr+)\n"
                           "• Use on slower hardware\n"
                           "• Prevents timeout for complex files\n"
                           "\n"
                           "↓ DECREASE (30-60s):\n"
                           "• Faster failure for corrupted/problematic videos\n"
                           "• Use for short videos or fast hardware\n"
                           "• Saves time when files are stuck\n"
                           "\n"
                           "Default: 120s / 120s");
             },
         .sliders =
             {{.name = QStringLiteral("hashTimeoutSlider"),
               .scale = timeout,
               .read = [](const AppSettings& s) { return double(s.tmk_hash_timeout_sec); },
               .write = [](AppSettings& s, double v) { s.tmk_hash_timeout_sec = int(std::lround(v)); },
               .valueText = [](const AppSettings& s) { return tr("%1s").arg(s.tmk_hash_timeout_sec); }},
              {.name = QStringLiteral("queryTimeoutSlider"),
               .scale = timeout,
               .read = [](const AppSettings& s) { return double(s.tmk_query_timeout_sec); },
               .write = [](AppSettings& s, double v) { s.tmk_query_timeout_sec = int(std::lround(v)); },
               .valueText = [](const AppSettings& s) { return tr("%1s").arg(s.tmk_query_timeout_sec); }}}});

    // The last row, matching kMirrored at the end of the enum. Its switch sets neither .available
    // nor .visible, so it does not depend on the FAISS choice or the thresholds.
    addRow({.name = QStringLiteral("mirrored"),
            .label = [](const AppSettings&) { return tr("Find mirrored copies"); },
            .help =
                [] {
                    return tr("Also compare each pair with one video mirrored left to right.\n"
                              "\n"
                              "ON:\n"
                              "• Finds copies that were flipped on purpose\n"
                              "• Their match detail says the frames agree mirrored\n"
                              "\n"
                              "OFF:\n"
                              "• A mirrored picture counts as different content\n"
                              "\n"
                              "Default: Off");
                },
            .toggle = Switch{.name = QStringLiteral("mirroredSwitch"),
                             .shown = [](const AppSettings& s) { return s.tmk_match_mirrored; },
                             .write = [](AppSettings& s, bool on) { s.tmk_match_mirrored = on; }}});

    addNote(QStringLiteral("visualCaveat"), [](const AppSettings&) {
        return tr(
            "Visual perception accuracy may decrease for heavily edited or very short clips, potentially "
            "causing missed detections or false positives.");
    });
    // Runs once the rows and notes exist, so the first display covers them all. Called from this
    // constructor, it can also reach the overrides of this class, which a call from the base
    // constructor could not.
    refresh();
}

// Collects the help of the row labels in row order, so index 0 is FAISS and index 5 the timeouts.
// The mirrored row is left out and has its own accessor, mirroredHelp(); the helps of the FAISS
// chips are not in the list either.
QList<HoverHelp*> VisualPerceptionPanel::labelHelps() const
{
    QList<HoverHelp*> helps;
    // Lists the rows by name, so a new row does not join the result until it is added here.
    // Callers that use positions in the list depend on this order.
    for (int row : {kFaiss, kC1, kC2, kDuration, kMaxMatches, kTimeouts})
        helps.append(rowHelp(row));
    return helps;
}

void VisualPerceptionPanel::changeEvent(QEvent* event)
{
    // Drawn in the text colour of the theme in force; a stale one vanishes on the other theme.
    if (event->type() == QEvent::PaletteChange)
        clearCacheButton()->setIcon(makeIcon(IconKind::broom, palette().color(QPalette::ButtonText), 16));
    // Passed on for all events, the palette change included, so that the base class still does its
    // own handling.
    MethodSettingsPanel::changeEvent(event);
}

// Translated on each call, so the heading can follow a change of language when it is asked for
// again.
QString VisualPerceptionPanel::title() const
{
    return tr("Visual Perception Settings");
}

QString VisualPerceptionPanel::cacheClearedMessage() const
{
    return tr("Visual perception cache cleared.");
}

} // namespace vizeru
