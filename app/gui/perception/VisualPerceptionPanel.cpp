#include "gui/perception/VisualPerceptionPanel.h"

#include "cache/AnalysisCache.h"
#include "common/FileSize.h"
#include "common/Log.h"
#include "detection/DetectionState.h"
#include "gui/results/DetectionPage.h"
#include "gui/results/HoverHelp.h"
#include "gui/shell/Application.h"
#include "gui/shell/Icons.h"
#include "settings/SettingsController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace vizeru {

namespace {

// Halves round upwards, whatever the binary form of the value.
QString decimals(double value, int count)
{
    const double scale = std::pow(10.0, count);
    const double rounded = std::floor(value * scale + 0.5 + 1e-9) / scale;
    return QString::number(rounded, 'f', count);
}

int positionOf(double value, double origin, double step, int maximum)
{
    return std::clamp(int(std::lround((value - origin) / step)), 0, maximum);
}

QLabel* infoIcon(QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(iconPixmap(IconKind::info, 14, parent->palette().color(QPalette::PlaceholderText)));
    icon->setProperty("helpIcon", true); // named in the current language by retranslate()
    return icon;
}

} // namespace

VisualPerceptionPanel::VisualPerceptionPanel(DetectionPage& page, QWidget* parent)
    : QFrame(parent), m_page(page)
{
    setObjectName(QStringLiteral("visualPerceptionPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(6);

    auto* titleRow = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setProperty("role", QStringLiteral("heading"));
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    m_cacheSize = new QLabel(this);
    m_cacheSize->setObjectName(QStringLiteral("visualCacheSize"));
    m_cacheSize->setProperty("role", QStringLiteral("muted"));
    titleRow->addWidget(m_cacheSize);
    m_clear = new QPushButton(this);
    m_clear->setObjectName(QStringLiteral("clearVisualCacheButton"));
    m_clear->setIcon(makeIcon(IconKind::broom, palette().color(QPalette::ButtonText), 16));
    connect(m_clear, &QPushButton::clicked, this, &VisualPerceptionPanel::clearVisualCache);
    titleRow->addWidget(m_clear);
    layout->addLayout(titleRow);

    HoverHelp* help = nullptr;
    m_faissLabel = addHelpLabel(layout, QStringLiteral("faissLabel"), &help);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    auto makeChip = [this, chips](const char* name, bool on) {
        auto* chip = new QPushButton(this);
        chip->setObjectName(QLatin1String(name));
        chip->setProperty("chip", QStringLiteral("modern"));
        chip->setCheckable(true);
        chip->setAutoExclusive(false);
        connect(chip, &QPushButton::clicked, this, [this, on] {
            if (m_refreshing)
                return;
            m_page.app().settings().change([on](AppSettings& s) { s.tmk_use_faiss_if_available = on; });
            refresh(); // a click on the chosen chip leaves it chosen
        });
        chips->addWidget(chip);
        return chip;
    };
    m_faissOn = makeChip("faissOnChip", true);
    m_faissOff = makeChip("faissOffChip", false);
    chips->addStretch(1);
    layout->addLayout(chips);
    m_faissOnHelp = new HoverHelp(m_faissOn);
    m_faissOffHelp = new HoverHelp(m_faissOff);
    m_faissNote = new QLabel(this);
    m_faissNote->setObjectName(QStringLiteral("faissNote"));
    m_faissNote->setProperty("role", QStringLiteral("small"));
    m_faissNote->setWordWrap(true);
    layout->addWidget(m_faissNote);

    m_c1Label = addHelpLabel(layout, QStringLiteral("c1Label"), &help);
    m_c1 = addSlider(layout, QStringLiteral("c1Slider"), 45);
    m_c2Label = addHelpLabel(layout, QStringLiteral("c2Label"), &help);
    m_c2 = addSlider(layout, QStringLiteral("c2Slider"), 45);
    m_durationLabel = addHelpLabel(layout, QStringLiteral("durationLabel"), &help);
    m_pct = addSlider(layout, QStringLiteral("durationPctSlider"), 50);
    m_sec = addSlider(layout, QStringLiteral("durationSecSlider"), 60);
    m_maxLabel = addHelpLabel(layout, QStringLiteral("maxMatchesLabel"), &help);
    m_max = addSlider(layout, QStringLiteral("maxMatchesSlider"), 98);
    m_timeoutsLabel = addHelpLabel(layout, QStringLiteral("timeoutsLabel"), &help);
    m_hashTimeout = addSlider(layout, QStringLiteral("hashTimeoutSlider"), 19);
    m_queryTimeout = addSlider(layout, QStringLiteral("queryTimeoutSlider"), 19);

    m_caveat = new QLabel(this);
    m_caveat->setObjectName(QStringLiteral("visualCaveat"));
    m_caveat->setProperty("role", QStringLiteral("small"));
    m_caveat->setWordWrap(true);
    layout->addWidget(m_caveat);

    auto store = [this](QSlider* slider, auto apply) {
        connect(slider, &QSlider::valueChanged, this, [this, apply](int position) {
            if (m_refreshing)
                return;
            m_page.app().settings().change([&](AppSettings& s) { apply(s, position); });
        });
    };
    // Values are made from whole steps so that 0.70 is stored as the number 0.7.
    store(m_c1.slider, [](AppSettings& s, int p) { s.tmk_c1_threshold = (50 + p) / 100.0; });
    store(m_c2.slider, [](AppSettings& s, int p) { s.tmk_c2_threshold = (50 + p) / 100.0; });
    store(m_pct.slider, [](AppSettings& s, int p) { s.tmk_duration_tolerance_pct = p / 100.0; });
    store(m_sec.slider, [](AppSettings& s, int p) { s.tmk_duration_tolerance_sec = double(p); });
    store(m_max.slider, [](AppSettings& s, int p) { s.tmk_max_comparisons_per_needle = 20 + 10 * p; });
    store(m_hashTimeout.slider, [](AppSettings& s, int p) { s.tmk_hash_timeout_sec = 30 + 30 * p; });
    store(m_queryTimeout.slider, [](AppSettings& s, int p) { s.tmk_query_timeout_sec = 30 + 30 * p; });

    connect(&page.state(), &DetectionState::changed, this, &VisualPerceptionPanel::refresh);
    connect(&page.app().settings(), &SettingsController::settingsChanged, this,
            &VisualPerceptionPanel::retranslate);
    retranslate();
}

QLabel* VisualPerceptionPanel::addHelpLabel(QVBoxLayout* layout, const QString& name, HoverHelp** help)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* label = new QLabel(this);
    label->setObjectName(name);
    row->addWidget(label);
    QLabel* icon = infoIcon(this);
    row->addWidget(icon);
    row->addStretch(1);
    layout->addLayout(row);
    *help = new HoverHelp(icon);
    m_helps.append(*help);
    return label;
}

VisualPerceptionPanel::SliderRow VisualPerceptionPanel::addSlider(QVBoxLayout* layout, const QString& name,
                                                                  int maximum)
{
    auto* row = new QHBoxLayout;
    SliderRow r;
    r.slider = new QSlider(Qt::Horizontal, this);
    r.slider->setObjectName(name);
    r.slider->setRange(0, maximum);
    r.slider->setSingleStep(1);
    r.slider->setPageStep(1);
    r.value = new QLabel(this);
    r.value->setObjectName(name + QStringLiteral("Value"));
    r.value->setMinimumWidth(48);
    r.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(r.slider, 1);
    row->addWidget(r.value);
    layout->addLayout(row);
    return r;
}

void VisualPerceptionPanel::clearVisualCache()
{
    Application& app = m_page.app();
    try {
        app.cache().clearFamily(CacheFamily::tmkPdqf);
    } catch (const std::exception& e) {
        // What could not be removed still counts in the size shown below.
        logLine(QStringLiteral("Error clearing the visual perception cache: ") + QString::fromUtf8(e.what()));
    }
    const qint64 bytes = app.cache().familyByteTotal(CacheFamily::tmkPdqf);
    m_page.state().update([bytes](DetectionState& s) { s.cacheFigures.visual = bytes; });
    app.refreshCacheFigures();
    m_page.showMessage(tr("Visual perception cache cleared."));
}

void VisualPerceptionPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange)
        // Drawn in the text colour of the theme in force; a stale one vanishes on the other theme.
        m_clear->setIcon(makeIcon(IconKind::broom, palette().color(QPalette::ButtonText), 16));
    QFrame::changeEvent(event);
}

void VisualPerceptionPanel::retranslate()
{
    m_title->setText(tr("Visual Perception Settings"));
    for (QLabel* icon : findChildren<QLabel*>())
        if (icon->property("helpIcon").toBool())
            icon->setAccessibleName(tr("Help"));
    m_clear->setText(tr("Clear Cache"));
    m_faissLabel->setText(tr("FAISS settings"));
    m_faissOn->setText(tr("FAISS On"));
    m_faissOff->setText(tr("FAISS Off"));
    m_faissOnHelp->setText(tr("Recommended for medium and large video libraries. The app may still fall back "
                              "automatically for tiny scans."));
    m_faissOffHelp->setText(
        tr("Recommended for tiny test sets, regression checks, or if you want to force the "
           "standard query engine every time."));
    m_caveat->setText(tr("Visual perception accuracy may decrease for heavily edited or very short clips, "
                         "potentially causing missed detections or false positives."));
    m_helps[0]->setText(
        tr("Choose whether to prefer the FAISS query engine when available.\n"
           "\n"
           "Recommendation:\n"
           "• ON for medium or large scans where query speed matters\n"
           "• OFF for tiny test sets or when comparing against the standard matcher\n"
           "\n"
           "Note: even when ON, very small libraries may still auto-fallback to the standard query "
           "because the FAISS backend has a minimum data-size requirement.\n"
           "\n"
           "Default: On"));
    m_helps[1]->setText(tr("Phase 1 coarse filter using unweighted frame features.\n"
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
                           "Default: 0.70"));
    m_helps[2]->setText(tr("Phase 2 verification using 256KB weighted temporal features.\n"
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
                           "Default: 0.70"));
    m_helps[3]->setText(tr("Compare only videos with similar durations.\n"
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
                           "Default: 20% / 5.0s"));
    m_helps[4]->setText(tr("Maximum duplicates each video can report.\n"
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
                           "Default: 50"));
    m_helps[5]->setText(tr("Timeouts for visual perception generation and matching.\n"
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
                           "Default: 120s / 120s"));
    refresh();
}

void VisualPerceptionPanel::refresh()
{
    const AppSettings& s = m_page.app().settings().settings();
    const DetectionState& state = m_page.state();
    m_refreshing = true;

    m_cacheSize->setText(tr("Cache: %1").arg(formatFileSize(state.cacheFigures.visual)));
    const bool faiss = s.tmk_use_faiss_if_available;
    m_faissOn->setChecked(faiss);
    m_faissOff->setChecked(!faiss);
    m_faissNote->setText(faiss
                             ? tr("Default recommendation for larger scans. If the library is too small for "
                                  "FAISS, the app now falls back automatically.")
                             : tr("Uses the standard query engine only. This is usually better for tiny test "
                                  "sets, but slower on larger libraries."));

    const QString c1 = decimals(s.tmk_c1_threshold, 2);
    const QString c2 = decimals(s.tmk_c2_threshold, 2);
    const QString pct = decimals(s.tmk_duration_tolerance_pct * 100.0, 0);
    const QString sec = decimals(s.tmk_duration_tolerance_sec, 1);
    m_c1Label->setText(tr("C1 threshold: %1").arg(c1));
    m_c2Label->setText(tr("C2 threshold: %1").arg(c2));
    m_durationLabel->setText(tr("Duration tolerance: %1% / %2s").arg(pct, sec));
    m_maxLabel->setText(tr("Max matches per video: %1").arg(s.tmk_max_comparisons_per_needle));
    m_timeoutsLabel->setText(tr("Hash timeout: %1s | Query timeout: %2s")
                                 .arg(s.tmk_hash_timeout_sec)
                                 .arg(s.tmk_query_timeout_sec));

    m_c1.slider->setValue(positionOf(s.tmk_c1_threshold, 0.5, 0.01, 45));
    m_c1.value->setText(c1);
    m_c2.slider->setValue(positionOf(s.tmk_c2_threshold, 0.5, 0.01, 45));
    m_c2.value->setText(c2);
    m_pct.slider->setValue(positionOf(s.tmk_duration_tolerance_pct, 0, 0.01, 50));
    m_pct.value->setText(pct + QLatin1Char('%'));
    m_sec.slider->setValue(positionOf(s.tmk_duration_tolerance_sec, 0, 1, 60));
    m_sec.value->setText(tr("%1s").arg(sec));
    m_max.slider->setValue(positionOf(s.tmk_max_comparisons_per_needle, 20, 10, 98));
    m_max.value->setText(QString::number(s.tmk_max_comparisons_per_needle));
    m_hashTimeout.slider->setValue(positionOf(s.tmk_hash_timeout_sec, 30, 30, 19));
    m_hashTimeout.value->setText(tr("%1s").arg(s.tmk_hash_timeout_sec));
    m_queryTimeout.slider->setValue(positionOf(s.tmk_query_timeout_sec, 30, 30, 19));
    m_queryTimeout.value->setText(tr("%1s").arg(s.tmk_query_timeout_sec));

    const bool idle = !state.isDetecting;
    for (QWidget* w :
         {static_cast<QWidget*>(m_clear), static_cast<QWidget*>(m_faissOn), static_cast<QWidget*>(m_faissOff),
          static_cast<QWidget*>(m_c1.slider), static_cast<QWidget*>(m_c2.slider),
          static_cast<QWidget*>(m_pct.slider), static_cast<QWidget*>(m_sec.slider),
          static_cast<QWidget*>(m_max.slider), static_cast<QWidget*>(m_hashTimeout.slider),
          static_cast<QWidget*>(m_queryTimeout.slider)})
        w->setEnabled(idle);
    // Screen readers name each slider by the label above it.
    const std::pair<QSlider*, QLabel*> names[] = {{m_c1.slider, m_c1Label},
                                                  {m_c2.slider, m_c2Label},
                                                  {m_pct.slider, m_durationLabel},
                                                  {m_sec.slider, m_durationLabel},
                                                  {m_max.slider, m_maxLabel},
                                                  {m_hashTimeout.slider, m_timeoutsLabel},
                                                  {m_queryTimeout.slider, m_timeoutsLabel}};
    for (const auto& [slider, label] : names)
        slider->setAccessibleName(label->text());
    m_refreshing = false;
}

} // namespace vizeru
