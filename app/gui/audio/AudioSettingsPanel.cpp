#include "gui/audio/AudioSettingsPanel.h"

#include "audio/AudioMatchEngine.h"
#include "cache/AnalysisCache.h"
#include "common/FileSize.h"
#include "common/Log.h"
#include "detection/DetectionState.h"
#include "gui/results/HoverHelp.h"
#include "gui/results/ResultsTheme.h"
#include "gui/shell/Application.h"
#include "gui/shell/FlowLayout.h"
#include "gui/shell/Icons.h"
#include "gui/shell/ToggleSwitch.h"
#include "scan/ScanState.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>

namespace vizeru {

namespace {

constexpr int kChunkSeconds[] = {60, 90, 120, 180};

// A slider moves in steps; the setting is first + step × position.
struct SliderScale
{
    double first;
    double step;
    int steps;
    int position(double value) const
    {
        const int p = int(std::lround((value - first) / step));
        return std::clamp(p, 0, steps);
    }
    double value(int position) const { return first + step * position; }
};
constexpr SliderScale kThresholdScale{50, 1, 49};
constexpr SliderScale kLagScale{50, 10, 35};
constexpr SliderScale kToleranceScale{5, 5, 39};

QString text(bool english, const char* en, const char* zh)
{
    return QString::fromUtf8(english ? en : zh);
}

} // namespace

AudioSettingsPanel::AudioSettingsPanel(Application& app, DetectionState& state, QWidget* parent)
    : QWidget(parent), m_app(app), m_state(state)
{
    setObjectName(QStringLiteral("audioSettingsPanel"));
    for (int i = 0; i <= int(AudioHelp::sizeTolerance); ++i) {
        m_helps.append(nullptr);
        m_helpIcons.append(nullptr);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);

    // Title, cache size and Clear Cache.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("audioSettingsTitleLabel"));
    m_title->setProperty("role", QStringLiteral("heading"));
    m_cacheSize = new QLabel(this);
    m_cacheSize->setObjectName(QStringLiteral("audioCacheSizeLabel"));
    m_cacheSize->setProperty("role", QStringLiteral("muted"));
    m_clearCache = new QPushButton(this);
    m_clearCache->setObjectName(QStringLiteral("clearAudioCacheButton"));
    m_clearCache->setCursor(Qt::PointingHandCursor);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    titleRow->addWidget(m_cacheSize);
    titleRow->addWidget(m_clearCache);
    column->addLayout(titleRow);

    m_estimate = new QLabel(this);
    m_estimate->setObjectName(QStringLiteral("audioEstimateLabel"));
    m_estimate->setProperty("role", QStringLiteral("small"));
    m_estimate->setWordWrap(true);
    column->addWidget(m_estimate);

    // Mode chips.
    HelpLabel mode = makeHelpLabel(AudioHelp::mode);
    m_modeLabel = mode.text;
    column->addWidget(mode.row);
    auto* modeChips = new QWidget(this);
    auto* modeFlow = new FlowLayout(8, 8, modeChips);
    modeFlow->setContentsMargins(0, 0, 0, 0);
    for (const char* name : {"audioModeFullChip", "audioModeFast120Chip"}) {
        QPushButton* chip = makeChip(QString::fromLatin1(name));
        chip->setParent(modeChips);
        modeFlow->addWidget(chip);
        m_modeChips.append(chip);
    }
    column->addWidget(modeChips);

    // Chunk chips.
    HelpLabel chunk = makeHelpLabel(AudioHelp::chunkLength);
    m_chunkLabel = chunk.text;
    column->addWidget(chunk.row);
    auto* chunkChips = new QWidget(this);
    auto* chunkFlow = new FlowLayout(8, 8, chunkChips);
    chunkFlow->setContentsMargins(0, 0, 0, 0);
    for (int seconds : kChunkSeconds) {
        QPushButton* chip = makeChip(QStringLiteral("audioChunk%1Chip").arg(seconds));
        chip->setParent(chunkChips);
        chip->setText(QStringLiteral("%1s").arg(seconds));
        chunkFlow->addWidget(chip);
        m_chunkChips.append(chip);
    }
    column->addWidget(chunkChips);

    // Overlap switch.
    HelpLabel overlap = makeHelpLabel(AudioHelp::overlap);
    m_overlapLabel = overlap.text;
    m_overlap = new ToggleSwitch(this);
    m_overlap->setObjectName(QStringLiteral("audioOverlapSwitch"));
    m_overlap->setGraphicsEffect(new QGraphicsOpacityEffect(m_overlap));
    static_cast<QHBoxLayout*>(overlap.row->layout())->insertWidget(2, m_overlap);
    column->addWidget(overlap.row);

    // Sliders with their value labels.
    auto sliderRow = [&](QSlider*& slider, QLabel*& value, const QString& name, int steps) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        slider = makeSlider(name, steps);
        value = new QLabel(this);
        value->setObjectName(name + QStringLiteral("ValueLabel"));
        value->setMinimumWidth(44);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(slider, 1);
        row->addWidget(value);
        return row;
    };
    HelpLabel threshold = makeHelpLabel(AudioHelp::threshold);
    m_thresholdLabel = threshold.text;
    column->addWidget(threshold.row);
    column->addLayout(sliderRow(m_threshold, m_thresholdValue, QStringLiteral("audioThresholdSlider"),
                                kThresholdScale.steps));
    HelpLabel lag = makeHelpLabel(AudioHelp::maxLag);
    m_lagLabel = lag.text;
    column->addWidget(lag.row);
    column->addLayout(sliderRow(m_lag, m_lagValue, QStringLiteral("audioMaxLagSlider"), kLagScale.steps));

    // Size pre-filter and its tolerance.
    HelpLabel sizeFilter = makeHelpLabel(AudioHelp::sizeFilter);
    m_sizeFilterLabel = sizeFilter.text;
    m_sizeFilter = new ToggleSwitch(this);
    m_sizeFilter->setObjectName(QStringLiteral("audioSizeFilterSwitch"));
    static_cast<QHBoxLayout*>(sizeFilter.row->layout())->insertWidget(2, m_sizeFilter);
    column->addWidget(sizeFilter.row);
    m_toleranceRow = new QWidget(this);
    m_toleranceRow->setObjectName(QStringLiteral("audioToleranceRow"));
    auto* toleranceColumn = new QVBoxLayout(m_toleranceRow);
    toleranceColumn->setContentsMargins(0, 0, 0, 0);
    toleranceColumn->setSpacing(8);
    HelpLabel tolerance = makeHelpLabel(AudioHelp::sizeTolerance);
    m_toleranceLabel = tolerance.text;
    tolerance.row->setParent(m_toleranceRow);
    toleranceColumn->addWidget(tolerance.row);
    auto* toleranceSlider = sliderRow(m_tolerance, m_toleranceValue, QStringLiteral("audioToleranceSlider"),
                                      kToleranceScale.steps);
    m_tolerance->setParent(m_toleranceRow);
    m_toleranceValue->setParent(m_toleranceRow);
    toleranceColumn->addLayout(toleranceSlider);
    column->addWidget(m_toleranceRow);

    m_caveat = new QLabel(this);
    m_caveat->setObjectName(QStringLiteral("audioCaveatLabel"));
    m_caveat->setProperty("role", QStringLiteral("small"));
    m_caveat->setWordWrap(true);
    column->addWidget(m_caveat);

    // Every change becomes a new settings record at once (stored); the redraw follows it.
    SettingsController& settings = app.settings();
    connect(m_clearCache, &QPushButton::clicked, this, &AudioSettingsPanel::clearAudioCache);
    const AudioFingerprintMode modes[] = {AudioFingerprintMode::chunked, AudioFingerprintMode::fast120};
    for (int i = 0; i < m_modeChips.size(); ++i)
        connect(m_modeChips[i], &QPushButton::clicked, this, [this, &settings, m = modes[i]] {
            settings.change([m](AppSettings& s) { s.audio_fingerprint_mode = m; });
            refresh(); // a click on the selected chip leaves it selected
        });
    for (int i = 0; i < m_chunkChips.size(); ++i)
        connect(m_chunkChips[i], &QPushButton::clicked, this, [this, &settings, seconds = kChunkSeconds[i]] {
            settings.change([seconds](AppSettings& s) { s.audio_chunk_seconds = seconds; });
            refresh();
        });
    connect(m_overlap, &QAbstractButton::toggled, this, [this, &settings](bool on) {
        if (!m_refreshing)
            settings.change([on](AppSettings& s) { s.audio_overlap = on; });
    });
    connect(m_sizeFilter, &QAbstractButton::toggled, this, [this, &settings](bool on) {
        if (!m_refreshing)
            settings.change([on](AppSettings& s) { s.audio_size_filter_enabled = on; });
    });
    connect(m_threshold, &QSlider::valueChanged, this, [this, &settings](int p) {
        if (!m_refreshing)
            settings.change([v = kThresholdScale.value(p)](AppSettings& s) { s.audio_threshold = v; });
    });
    connect(m_lag, &QSlider::valueChanged, this, [this, &settings](int p) {
        if (!m_refreshing)
            settings.change(
                [v = int(std::lround(kLagScale.value(p)))](AppSettings& s) { s.audio_max_lag = v; });
    });
    connect(m_tolerance, &QSlider::valueChanged, this, [this, &settings](int p) {
        if (!m_refreshing)
            settings.change([v = kToleranceScale.value(p)](AppSettings& s) { s.audio_size_tolerance = v; });
    });
    connect(&settings, &SettingsController::settingsChanged, this, &AudioSettingsPanel::refresh);
    connect(&state, &DetectionState::changed, this, &AudioSettingsPanel::refresh);
    connect(&app.scan(), &ScanController::stateChanged, this, &AudioSettingsPanel::refresh);

    refreshIcons();
    refresh();
}

AudioSettingsPanel::HelpLabel AudioSettingsPanel::makeHelpLabel(AudioHelp which)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(row);
    label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto* icon = new QLabel(row);
    icon->setFixedSize(16, 16);
    icon->setCursor(Qt::WhatsThisCursor);
    auto* help = new HoverHelp(icon);
    layout->addWidget(label);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    static const char* const names[] = {"Mode",   "ChunkLength", "Overlap",      "Threshold",
                                        "MaxLag", "SizeFilter",  "SizeTolerance"};
    const QString base = QStringLiteral("audio") + QString::fromLatin1(names[int(which)]);
    label->setObjectName(base + QStringLiteral("Label"));
    icon->setObjectName(base + QStringLiteral("HelpIcon"));
    m_helps[int(which)] = help;
    m_helpIcons[int(which)] = icon;
    return {row, label};
}

QPushButton* AudioSettingsPanel::makeChip(const QString& objectName)
{
    auto* chip = new QPushButton(this);
    chip->setObjectName(objectName);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setProperty("chip", QStringLiteral("modern"));
    return chip;
}

QSlider* AudioSettingsPanel::makeSlider(const QString& objectName, int steps)
{
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(objectName);
    slider->setRange(0, steps);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setCursor(Qt::PointingHandCursor);
    return slider;
}

QString AudioSettingsPanel::estimateText() const
{
    const AppSettings& s = m_app.settings().settings();
    const ScanState& scan = m_app.scan().state();
    // The scope a run would examine: the scan's files below the scan directory.
    const QString directory = scan.directory.value_or(QString()).trimmed();
    const VideoFileList scope = directory.isEmpty() ? scan.files : finishingFilter(scan.files, directory);
    const AudioWork w = estimateAudioWork(scope, s);
    const bool filtered = s.audio_size_filter_enabled;
    if (s.isEnglish())
        return QStringLiteral(
                   "Current scanning scope: %1 files. Estimated work: %2 fingerprint extractions + %3 "
                   "pair comparisons = %4 total steps")
                   .arg(scope.size())
                   .arg(w.fingerprints)
                   .arg(w.comparisons)
                   .arg(w.total) +
               (filtered ? QStringLiteral(" after size pre-filter.") : QStringLiteral("."));
    return QStringLiteral("当前扫描范围：%1 个文件。预计工作量：%2 次指纹提取 + %3 对比较 = %4 步")
               .arg(scope.size())
               .arg(w.fingerprints)
               .arg(w.comparisons)
               .arg(w.total) +
           (filtered ? QStringLiteral("（已应用大小预过滤）。") : QStringLiteral("。"));
}

void AudioSettingsPanel::refresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    const AppSettings& s = m_app.settings().settings();
    const bool en = s.isEnglish();
    const bool idle = !m_state.isDetecting;
    const bool chunked = s.audio_fingerprint_mode == AudioFingerprintMode::chunked;

    m_title->setText(text(en, "Audio Fingerprint Settings", "音频指纹设置"));
    m_cacheSize->setText(text(en, "Cache: ", "缓存：") + formatFileSize(m_state.cacheFigures.audio));
    m_clearCache->setText(text(en, "Clear Cache", "清除缓存"));
    m_clearCache->setEnabled(idle);
    m_estimate->setText(estimateText());

    m_modeLabel->setText(text(en, "Mode", "模式"));
    m_modeChips[0]->setText(text(en, "Full", "完整"));
    m_modeChips[1]->setText(text(en, "Fast 120s", "快速 120s"));
    m_modeChips[0]->setChecked(chunked);
    m_modeChips[1]->setChecked(!chunked);
    for (QPushButton* chip : std::as_const(m_modeChips))
        chip->setEnabled(idle);

    m_chunkLabel->setText(text(en, "Chunk length", "分段长度"));
    for (int i = 0; i < m_chunkChips.size(); ++i) {
        m_chunkChips[i]->setChecked(s.audio_chunk_seconds == kChunkSeconds[i]);
        m_chunkChips[i]->setEnabled(idle && chunked);
    }

    // In fast120 mode the switch shows off, while the stored value stays as it is.
    m_overlapLabel->setText(text(en, "Overlap chunks", "分段重叠"));
    m_overlap->setChecked(chunked && s.audio_overlap);
    m_overlap->setEnabled(idle && chunked);
    static_cast<QGraphicsOpacityEffect*>(m_overlap->graphicsEffect())
        ->setOpacity(m_overlap->isEnabled() ? 1.0 : 0.4);

    const QString threshold = wholeNumberText(s.audio_threshold);
    m_thresholdLabel->setText(en ? QStringLiteral("Similarity threshold: ") + threshold + QLatin1Char('%')
                                 : QStringLiteral("相似度阈值 ") + threshold + QLatin1Char('%'));
    m_threshold->setValue(kThresholdScale.position(s.audio_threshold));
    m_thresholdValue->setText(threshold + QLatin1Char('%'));
    m_threshold->setEnabled(idle);

    m_lagLabel->setText((en ? QStringLiteral("Max alignment lag: ") : QStringLiteral("最大对齐偏移 ")) +
                        QString::number(s.audio_max_lag));
    m_lag->setValue(kLagScale.position(s.audio_max_lag));
    m_lagValue->setText(QString::number(s.audio_max_lag));
    m_lag->setEnabled(idle);

    m_sizeFilterLabel->setText(text(en, "Size pre-filter", "大小预过滤"));
    m_sizeFilter->setChecked(s.audio_size_filter_enabled);
    m_sizeFilter->setEnabled(idle);
    const QString tolerance = wholeNumberText(s.audio_size_tolerance);
    m_toleranceLabel->setText((en ? QStringLiteral("Size tolerance: ") : QStringLiteral("大小容差 ")) +
                              tolerance + QLatin1Char('%'));
    m_tolerance->setValue(kToleranceScale.position(s.audio_size_tolerance));
    m_toleranceValue->setText(tolerance + QLatin1Char('%'));
    m_tolerance->setEnabled(idle);
    m_toleranceRow->setVisible(s.audio_size_filter_enabled);

    m_caveat->setText(
        text(en,
             "Audio matching is not visual matching. Silent or very low-volume audio, different "
             "dubs, multiple audio tracks, or the same audio reused on different videos can affect "
             "results.",
             "音频查重不等于画面查重；静音或低音量音频、不同配音、多音轨，或不同视频复用同一段音频，"
             "都可能影响结果并带来假阳性。"));

    const QLabel* labels[] = {m_modeLabel, m_chunkLabel,      m_overlapLabel,  m_thresholdLabel,
                              m_lagLabel,  m_sizeFilterLabel, m_toleranceLabel};
    for (int i = 0; i < m_helps.size(); ++i) {
        m_helps[i]->setText(audioHelpText(AudioHelp(i), en));
        // The icon is not a control; its name tells screen readers what it explains.
        m_helpIcons[i]->setAccessibleName(text(en, "Help: ", "帮助：") + labels[i]->text());
    }
    m_overlap->setAccessibleName(m_overlapLabel->text());
    m_sizeFilter->setAccessibleName(m_sizeFilterLabel->text());
    m_threshold->setAccessibleName(m_thresholdLabel->text());
    m_lag->setAccessibleName(m_lagLabel->text());
    m_tolerance->setAccessibleName(m_toleranceLabel->text());
    m_refreshing = false;
}

void AudioSettingsPanel::refreshIcons()
{
    const ThemeColors& c = themeColorsOf(this);
    for (QLabel* icon : std::as_const(m_helpIcons))
        icon->setPixmap(iconPixmap(IconKind::info, 16, c.textMuted));
}

void AudioSettingsPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        refreshIcons();
    QWidget::changeEvent(event);
}

void AudioSettingsPanel::clearAudioCache()
{
    AnalysisCache& cache = m_app.cache();
    try {
        cache.clearFamily(CacheFamily::audioFingerprints);
    } catch (const std::exception& e) {
        // Logged, not shown; the total is measured again on the next occasion.
        logLine(QStringLiteral("Error clearing the audio fingerprint cache: ") + QString::fromUtf8(e.what()));
        return;
    }
    const qint64 total = cache.familyByteTotal(CacheFamily::audioFingerprints);
    m_state.update([total](DetectionState& s) { s.cacheFigures.audio = total; });
    m_app.refreshCacheFigures();
    const bool en = m_app.settings().settings().isEnglish();
    m_state.showMessage(text(en, "Audio fingerprint cache cleared.", "音频指纹缓存已清除。"), 4000);
}

} // namespace vizeru
