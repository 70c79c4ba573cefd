#include "gui/semantic/SemanticPanel.h"

#include "common/FileSize.h"
#include "detection/DetectionOrchestrator.h"
#include "detection/DetectionState.h"
#include "gui/results/HoverHelp.h"
#include "gui/shell/Application.h"
#include "gui/shell/FlowLayout.h"
#include "gui/shell/Icons.h"
#include "gui/shell/SlimProgressBar.h"
#include "gui/shell/Theme.h"
#include "semantic/ClipEmbedder.h"
#include "semantic/ModelStore.h"
#include "semantic/SemanticModelState.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <thread>

namespace vizeru {

namespace {

struct Text
{
    const char* en;
    const char* zh;
};

const Text kFramesHelp = {
    "Number of frames sampled from each video.\n\n↑ INCREASE (12-16):\n• Better recall for longer or edited "
    "videos\n• More robust semantic averaging\n• Slower embedding generation\n\n↓ DECREASE (4-8):\n• Faster "
    "processing and smaller cache\n• Better for quick scans\n\nDefault: 8",
    "每个视频抽取的帧数。\n\n↑ 调大 (12-16):\n• 对长视频或剪辑视频召回更好\n• 语义平均更稳定\n• "
    "向量生成更慢\n\n↓ 调小 (4-8):\n• 处理更快，缓存更小\n• 适合快速扫描\n\n默认值：8"};
const Text kThresholdHelp = {
    "Minimum cosine similarity to treat two videos as duplicates.\n\n↑ INCREASE (90-97%):\n• Stricter "
    "matching, "
    "fewer false positives\n• Best for near-identical visual concepts\n\n↓ DECREASE (75-85%):\n• More "
    "permissive "
    "semantic matching\n• Finds more edited variants\n• Higher false-positive risk\n\nDefault: 85%",
    "将两个视频视为重复所需的最低余弦相似度。\n\n↑ 调大 (90-97%):\n• 匹配更严格，误报更少\n• "
    "适合几乎相同的视觉语义\n\n↓ 调小 (75-85%):\n• 语义匹配更宽松\n• 能发现更多编辑变体\n• "
    "误报风险更高\n\n默认值：85%"};
const Text kToleranceHelp = {
    "Only compare videos whose durations stay within this tolerance.\nThis reduces false positives and pair "
    "explosion.\n\nIncrease for trimmed edits; decrease for exact duplicates.\n\nDefault: 20% / 8.0s",
    "仅比较时长在该容差范围内的视频。\n这能减少误报和比较对数量。\n\n视频经过裁剪时可调大；"
    "追求精确重复时可调小。\n\n默认值：20% / 8.0秒"};
const Text kMaxMatchesHelp = {
    "Maximum duplicates each video can report.\nDoes NOT limit total videos processed.\n\n↑ INCREASE "
    "(100-500):\n• Required when same file has many copies\n• Larger result sets, slower UI rendering\n\n↓ "
    "DECREASE (20-50):\n• 50 is sufficient for most cases\n• Faster UI, smaller result sets\n\nDefault: 50",
    "单个视频最多可报告的重复项数量。\n不限制可处理的视频总数。\n\n↑ 调大 (100-500):\n• "
    "同一文件有很多副本时需要\n• 结果集更大，界面渲染更慢\n\n↓ 调小 (20-50):\n• 50对大多数情况足够\n• "
    "界面更快，结果集更小\n\n默认值：50"};
const Text kTimeoutHelp = {
    "Maximum time allowed for generating a semantic embedding for one video.\nIncrease for long videos or "
    "slower "
    "hardware.\n\nDefault: 180s",
    "为单个视频生成语义向量时允许的最长时间。\n长视频或较慢硬件可适当调大。\n\n默认值：180秒"};

const int kFrameChoices[] = {4, 8, 12, 16};

template <typename List, typename Item = typename List::value_type>
const Item* findId(const List& list, const QString& id)
{
    for (const Item& item : list)
        if (item.id == id)
            return &item;
    return nullptr;
}

} // namespace

QStringList semanticModelList(const QList<InstalledModelPackage>& installed,
                              const QList<ModelPackage>& published, const QString& clipPackageId)
{
    QStringList set;
    const auto add = [&](const QString& id) {
        if (!set.contains(id))
            set.append(id);
    };
    for (const auto& p : installed)
        add(p.id);
    for (const auto& p : published)
        add(p.id);
    if (!clipPackageId.trimmed().isEmpty())
        add(clipPackageId.trimmed());
    QStringList out;
    for (const QString& id : knownModelIds())
        if (set.contains(id))
            out.append(id);
    QStringList others;
    for (const QString& id : set)
        if (knownModelIndex(id) < 0)
            others.append(id);
    std::sort(others.begin(), others.end()); // QString's < is code-unit order
    return out + others;
}

QString semanticStatusLine(const QString& selectedId, const QList<InstalledModelPackage>& installed,
                           const QList<ModelPackage>& published, bool english)
{
    const ModelPackage* m = findId(published, selectedId);
    const InstalledModelPackage* i = findId(installed, selectedId);
    QString s;
    if (m)
        s = m->version + QStringLiteral(" • ") + displayPlatform(m->platform) + QLatin1Char('/') +
            displayArchitecture(m->arch) + QStringLiteral(" • ") + formatFileSize(m->sizeBytes);
    QString l;
    if (!installed.isEmpty()) {
        QStringList labels;
        for (const InstalledModelPackage& p : installed)
            labels.append(modelLabel(p.id, nullptr, &p, english));
        l = english ? QStringLiteral("Installed locally: ") + labels.join(QStringLiteral(", "))
                    : QStringLiteral("本地已安装：") + labels.join(QStringLiteral("、"));
    }
    if (i && m && isNewerVersion(m->version, i->version))
        return english ? QStringLiteral("Model Installed • Current %1 • Update %2 available")
                             .arg(i->version, m->version)
                       : QStringLiteral("模型已安装 • 当前 %1 • 可更新到 %2").arg(i->version, m->version);
    if (i && !m)
        return english ? QStringLiteral("Model Installed") : QStringLiteral("模型已安装");
    if (i)
        return (english ? QStringLiteral("Model Installed • ") : QStringLiteral("模型已安装 • ")) + s;
    if (!m && l.isEmpty())
        return english ? QStringLiteral("Model Not Installed • Not published for this platform")
                       : QStringLiteral("模型未安装 • 尚未发布到当前平台");
    if (!m)
        return (english ? QStringLiteral("Model Not Installed • Not published for this platform • ")
                        : QStringLiteral("模型未安装 • 尚未发布到当前平台 • ")) +
               l;
    return (english ? QStringLiteral("Model Not Installed • Download ")
                    : QStringLiteral("模型未安装 • 可下载 ")) +
           s;
}

namespace {

// The services the semantic method built for itself when it was registered.
SemanticServices servicesOf(const Application& app)
{
    const DetectionMethod* method = app.methods().find(DuplicateMode::clipMatch);
    return method ? std::any_cast<SemanticServices>(method->services) : SemanticServices{};
}

} // namespace

SemanticPanel::SemanticPanel(Application& app, DetectionState& state, QWidget* parent)
    : QWidget(parent), m_app(app), m_state(state), m_services(servicesOf(app))
{
    setObjectName(QStringLiteral("semanticPanel"));
    build();
    // The engine asks for a refresh from its thread when the selected model is missing.
    std::weak_ptr<bool> alive = m_alive;
    QPointer<SemanticPanel> self(this);
    m_services.models->setRefreshRequest([self, alive] {
        QMetaObject::invokeMethod(qApp, [self, alive] {
            if (!alive.expired() && self)
                self->refreshSemanticState(true);
        });
    });
    connect(&m_state, &DetectionState::changed, this, &SemanticPanel::refresh);
    connect(&m_app.settings(), &SettingsController::settingsChanged, this, &SemanticPanel::refresh);
    m_installed = m_services.models->installed();
    m_published = m_services.models->published();
    refresh();
}

SemanticPanel::~SemanticPanel()
{
    *m_alive = false;
    m_services.models->setRefreshRequest({});
    m_cancel->store(true);
    for (std::thread& worker : m_workers)
        worker.join();
}

bool SemanticPanel::english() const
{
    return m_app.settings().settings().isEnglish();
}

QString SemanticPanel::text(const char* en, const char* zh) const
{
    return QString::fromUtf8(english() ? en : zh);
}

bool SemanticPanel::panelEnabled() const
{
    return !m_state.isDetecting && !m_installing;
}

QString SemanticPanel::statusLine() const
{
    return semanticStatusLine(selectedModelId(m_app.settings().settings().clip_package_id), m_installed,
                              m_published, english());
}

QStringList SemanticPanel::modelIds() const
{
    return semanticModelList(m_installed, m_published, m_app.settings().settings().clip_package_id);
}

std::optional<InstalledModelPackage> SemanticPanel::selectedInstalled() const
{
    const QString id = selectedModelId(m_app.settings().settings().clip_package_id);
    if (const InstalledModelPackage* p = findId(m_installed, id))
        return *p;
    return std::nullopt;
}

QSlider* SemanticPanel::addSlider(const QString& key, int min, int max, int step, QLabel** label,
                                  QLabel** value)
{
    auto* row = new QWidget(this);
    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(2);
    auto* head = new QHBoxLayout;
    *label = new QLabel(row);
    auto* helpIcon = new QLabel(row);
    helpIcon->setPixmap(
        makeIcon(IconKind::info, themeColors(m_app.settings().settings().theme_mode).textMuted, 16)
            .pixmap(16, 16));
    m_helpIcons.insert(key, helpIcon);
    m_help.insert(key, new HoverHelp(helpIcon));
    head->addWidget(*label);
    head->addWidget(helpIcon);
    head->addStretch(1);
    rowLayout->addLayout(head);
    auto* sliderRow = new QHBoxLayout;
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setRange(min, max);
    slider->setSingleStep(step);
    slider->setPageStep(step);
    slider->setTickInterval(step);
    *value = new QLabel(row);
    (*value)->setMinimumWidth(48);
    sliderRow->addWidget(slider, 1);
    sliderRow->addWidget(*value);
    rowLayout->addLayout(sliderRow);
    layout()->addWidget(row);
    m_labels.insert(key, *label);
    m_values.insert(key, *value);
    return slider;
}

void SemanticPanel::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(10);

    // 1. Header.
    auto* header = new QHBoxLayout;
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_busy = new SlimProgressBar(this);
    m_busy->setBusy(true);
    m_busy->setFixedWidth(40);
    m_busy->setAccessibleName(QStringLiteral("Refreshing"));
    m_cacheText = new QLabel(this);
    m_clear = new QPushButton(this);
    m_clear->setObjectName(QStringLiteral("semanticClearCache"));
    connect(m_clear, &QPushButton::clicked, this, &SemanticPanel::clearCache);
    header->addWidget(m_title);
    header->addWidget(m_busy);
    header->addStretch(1);
    header->addWidget(m_cacheText);
    header->addWidget(m_clear);
    layout->addLayout(header);

    // 2. Model row.
    auto* modelRow = new QHBoxLayout;
    m_modelLabel = new QLabel(this);
    m_chipRow = new QWidget(this);
    new FlowLayout(8, 6, m_chipRow);
    m_download = new QPushButton(this);
    m_download->setObjectName(QStringLiteral("semanticDownload"));
    connect(m_download, &QPushButton::clicked, this, &SemanticPanel::downloadSelectedModel);
    modelRow->addWidget(m_modelLabel);
    modelRow->addWidget(m_chipRow, 1);
    modelRow->addWidget(m_download);
    layout->addLayout(modelRow);

    // 3. Status line.
    auto* statusRow = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->setObjectName(QStringLiteral("semanticStatus"));
    m_delete = new QPushButton(this);
    m_delete->setObjectName(QStringLiteral("semanticDelete"));
    connect(m_delete, &QPushButton::clicked, this, &SemanticPanel::deleteSelectedModel);
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_delete);
    layout->addLayout(statusRow);

    // 4. Download progress.
    m_progressBar = new SlimProgressBar(this);
    m_progressBar->setRange(0, 1000);
    m_progressText = new QLabel(this);
    layout->addWidget(m_progressBar);
    layout->addWidget(m_progressText);

    // 5. Error text.
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setObjectName(QStringLiteral("semanticError"));
    layout->addWidget(m_error);

    // 6. Settings.
    auto* framesRow = new QHBoxLayout;
    m_framesLabel = new QLabel(this);
    auto* framesHelp = new QLabel(this);
    framesHelp->setPixmap(
        makeIcon(IconKind::info, themeColors(m_app.settings().settings().theme_mode).textMuted, 16)
            .pixmap(16, 16));
    m_helpIcons.insert(QStringLiteral("frames"), framesHelp);
    m_help.insert(QStringLiteral("frames"), new HoverHelp(framesHelp));
    framesRow->addWidget(m_framesLabel);
    framesRow->addWidget(framesHelp);
    for (int frames : kFrameChoices) {
        auto* chip = new QPushButton(QString::number(frames), this);
        chip->setCheckable(true);
        chip->setProperty("chip", QStringLiteral("modern")); // the application's chip style
        chip->setObjectName(QStringLiteral("frameChip%1").arg(frames));
        connect(chip, &QPushButton::clicked, this,
                [this, frames] { storeSetting([frames](AppSettings& s) { s.clip_frame_count = frames; }); });
        m_frameChips.insert(frames, chip);
        framesRow->addWidget(chip);
    }
    framesRow->addStretch(1);
    layout->addLayout(framesRow);

    QLabel* label = nullptr;
    QLabel* value = nullptr;
    m_threshold = addSlider(QStringLiteral("threshold"), 70, 99, 1, &label, &value);
    connect(m_threshold, &QSlider::valueChanged, this, [this](int v) {
        storeSetting([v](AppSettings& s) { s.clip_similarity_threshold = double(v); });
    });
    m_tolPct = addSlider(QStringLiteral("tolerance"), 0, 50, 1, &label, &value);
    connect(m_tolPct, &QSlider::valueChanged, this, [this](int v) {
        storeSetting([v](AppSettings& s) { s.clip_duration_tolerance_pct = double(v) / 100.0; });
    });
    // The seconds slider shares the tolerance row's label.
    {
        auto* sliderRow = new QHBoxLayout;
        m_tolSec = new QSlider(Qt::Horizontal, this);
        m_tolSec->setRange(0, 60);
        m_tolSec->setSingleStep(1);
        m_tolSec->setPageStep(1);
        auto* secValue = new QLabel(this);
        secValue->setMinimumWidth(48);
        m_values.insert(QStringLiteral("toleranceSec"), secValue);
        sliderRow->addWidget(m_tolSec, 1);
        sliderRow->addWidget(secValue);
        layout->addLayout(sliderRow);
        connect(m_tolSec, &QSlider::valueChanged, this, [this](int v) {
            storeSetting([v](AppSettings& s) { s.clip_duration_tolerance_sec = double(v); });
        });
    }
    // 10–200 in steps of 5: the slider counts steps.
    m_maxMatches = addSlider(QStringLiteral("maxMatches"), 0, 38, 1, &label, &value);
    connect(m_maxMatches, &QSlider::valueChanged, this, [this](int v) {
        storeSetting([v](AppSettings& s) { s.clip_max_matches_per_video = 10 + 5 * v; });
    });
    // 60–600 in steps of 30.
    m_timeout = addSlider(QStringLiteral("timeout"), 0, 18, 1, &label, &value);
    connect(m_timeout, &QSlider::valueChanged, this, [this](int v) {
        storeSetting([v](AppSettings& s) { s.clip_embedding_timeout_sec = 60 + 30 * v; });
    });

    // 7. Caveat.
    m_caveat = new QLabel(this);
    m_caveat->setWordWrap(true);
    layout->addWidget(m_caveat);
}

void SemanticPanel::storeSetting(const std::function<void(AppSettings&)>& edit)
{
    if (!panelEnabled())
        return;
    AppSettings next = m_app.settings().settings();
    edit(next);
    if (next == m_app.settings().settings())
        return;
    m_app.settings().change(edit);
}

void SemanticPanel::rebuildChips()
{
    const QStringList ids = modelIds();
    if (ids == m_chipIds)
        return;
    for (QPushButton* chip : std::as_const(m_chips))
        delete chip;
    m_chips.clear();
    m_chipIds = ids;
    for (const QString& id : ids) {
        auto* chip = new QPushButton(m_chipRow);
        chip->setCheckable(true);
        chip->setProperty("chip", QStringLiteral("modern")); // the application's chip style
        chip->setObjectName(QStringLiteral("modelChip"));
        connect(chip, &QPushButton::clicked, this, [this, id] {
            chooseModel(id);
            refresh(); // a click on the selected chip leaves it selected
        });
        m_chipRow->layout()->addWidget(chip);
        m_chips.insert(id, chip);
    }
}

void SemanticPanel::refresh()
{
    // The lists are shared with the engine, which replaces the installed one when it had to
    // read the disk.
    m_installed = m_services.models->installed();
    m_published = m_services.models->published();
    const AppSettings& settings = m_app.settings().settings();
    const bool en = settings.isEnglish();
    const bool enabled = panelEnabled();
    const QString selected = selectedModelId(settings.clip_package_id);
    const ModelPackage* m = findId(m_published, selected);
    const InstalledModelPackage* i = findId(m_installed, selected);
    const ThemeColors& colors = themeColors(settings.theme_mode);

    m_title->setText(text("Visual Semantic Settings", "视觉语义设置"));
    m_busy->setVisible(isRefreshing());
    m_cacheText->setText(text("Cache: ", "缓存：") + formatFileSize(m_state.cacheFigures.semantic));
    m_clear->setText(text("Clear Cache", "清除缓存"));
    m_clear->setIcon(makeIcon(IconKind::trash, enabled ? colors.error : kDisabledGrey, 16));
    m_clear->setEnabled(enabled);

    m_modelLabel->setText(text("Model", "模型"));
    rebuildChips();
    for (auto it = m_chips.constBegin(); it != m_chips.constEnd(); ++it) {
        QPushButton* chip = it.value();
        chip->setText(modelLabel(it.key(), findId(m_published, it.key()), findId(m_installed, it.key()), en));
        chip->setChecked(it.key() == selected);
        chip->setEnabled(enabled);
    }
    m_download->setVisible(!i);
    m_download->setText(text("Download Selected Model", "下载所选模型"));
    m_download->setEnabled(enabled && m);

    m_status->setText(statusLine());
    m_delete->setVisible(i);
    m_delete->setText(text("Delete Model", "删除模型"));
    m_delete->setIcon(makeIcon(IconKind::trash, enabled ? colors.error : kDisabledGrey, 16));
    m_delete->setEnabled(enabled);

    m_progressBar->setVisible(m_installing);
    m_progressText->setVisible(m_installing);
    if (m_installing) {
        if (m_progress) {
            const int percent = int(std::lround(std::clamp(*m_progress * 100.0, 0.0, 100.0)));
            m_progressBar->setRange(0, 1000);
            m_progressBar->setValue(int(std::lround(std::clamp(*m_progress, 0.0, 1.0) * 1000)));
            m_progressText->setText(text("Downloading model package... ", "正在下载模型包... ") +
                                    QString::number(percent) + QLatin1Char('%'));
        } else {
            m_progressBar->setBusy(true);
            m_progressText->setText(text("Downloading model package...", "正在下载模型包..."));
        }
    }

    m_error->setVisible(m_errorText.has_value());
    m_error->setText(m_errorText.value_or(QString()));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(colors.error.name()));

    m_framesLabel->setText(text("Sampled frames", "抽帧数量"));
    for (auto it = m_frameChips.constBegin(); it != m_frameChips.constEnd(); ++it) {
        it.value()->setChecked(it.key() == settings.clip_frame_count);
        it.value()->setEnabled(enabled);
    }

    const auto setSlider = [enabled](QSlider* slider, int value) {
        const QSignalBlocker block(slider);
        slider->setValue(value);
        slider->setEnabled(enabled);
    };
    const int threshold = int(std::lround(settings.clip_similarity_threshold));
    setSlider(m_threshold, threshold);
    m_labels[QStringLiteral("threshold")]->setText(
        (en ? QStringLiteral("Similarity threshold: %1%") : QStringLiteral("相似度阈值 %1%")).arg(threshold));
    m_values[QStringLiteral("threshold")]->setText(QStringLiteral("%1%").arg(threshold));

    const int pct = int(std::lround(settings.clip_duration_tolerance_pct * 100));
    const QString sec = QString::number(settings.clip_duration_tolerance_sec, 'f', 1);
    setSlider(m_tolPct, pct);
    setSlider(m_tolSec, int(std::lround(settings.clip_duration_tolerance_sec)));
    m_labels[QStringLiteral("tolerance")]->setText(
        (en ? QStringLiteral("Duration tolerance: %1% / %2s") : QStringLiteral("时长容差：%1% / %2秒"))
            .arg(pct)
            .arg(sec));
    m_values[QStringLiteral("tolerance")]->setText(QStringLiteral("%1%").arg(pct));
    m_values[QStringLiteral("toleranceSec")]->setText(sec + QLatin1Char('s'));

    const int maxMatches = settings.clip_max_matches_per_video;
    setSlider(m_maxMatches, std::clamp((maxMatches - 10 + 2) / 5, 0, 38));
    m_labels[QStringLiteral("maxMatches")]->setText(
        (en ? QStringLiteral("Max matches per video: %1") : QStringLiteral("单视频最大匹配数：%1"))
            .arg(maxMatches));
    m_values[QStringLiteral("maxMatches")]->setText(QString::number(maxMatches));

    const int timeout = settings.clip_embedding_timeout_sec;
    setSlider(m_timeout, std::clamp((timeout - 60 + 15) / 30, 0, 18));
    m_labels[QStringLiteral("timeout")]->setText(
        (en ? QStringLiteral("Embedding timeout: %1s") : QStringLiteral("向量超时：%1秒")).arg(timeout));
    m_values[QStringLiteral("timeout")]->setText(QStringLiteral("%1s").arg(timeout));

    const auto helpText = [en](const Text& t) { return QString::fromUtf8(en ? t.en : t.zh); };
    m_help[QStringLiteral("frames")]->setText(helpText(kFramesHelp));
    m_help[QStringLiteral("threshold")]->setText(helpText(kThresholdHelp));
    m_help[QStringLiteral("tolerance")]->setText(helpText(kToleranceHelp));
    m_help[QStringLiteral("maxMatches")]->setText(helpText(kMaxMatchesHelp));
    m_help[QStringLiteral("timeout")]->setText(helpText(kTimeoutHelp));
    m_helpIcons[QStringLiteral("frames")]->setAccessibleName(text("Help: Sampled frames", "帮助：抽帧数量"));
    m_helpIcons[QStringLiteral("threshold")]->setAccessibleName(
        text("Help: Similarity threshold", "帮助：相似度阈值"));
    m_helpIcons[QStringLiteral("tolerance")]->setAccessibleName(
        text("Help: Duration tolerance", "帮助：时长容差"));
    m_helpIcons[QStringLiteral("maxMatches")]->setAccessibleName(
        text("Help: Max matches per video", "帮助：单视频最大匹配数"));
    m_helpIcons[QStringLiteral("timeout")]->setAccessibleName(
        text("Help: Embedding timeout", "帮助：向量超时"));
    m_threshold->setAccessibleName(m_labels[QStringLiteral("threshold")]->text());
    m_tolPct->setAccessibleName(m_labels[QStringLiteral("tolerance")]->text());
    m_tolSec->setAccessibleName(text("Duration tolerance seconds", "时长容差秒数"));
    m_maxMatches->setAccessibleName(m_labels[QStringLiteral("maxMatches")]->text());
    m_timeout->setAccessibleName(m_labels[QStringLiteral("timeout")]->text());

    m_caveat->setText(
        text("Visual semantic matching can surface false positives. Use a higher threshold when you "
             "want safer auto-selection.",
             "语义匹配存在误报风险，建议提高阈值以减少误判。"));
    emit stateChanged();
}

void SemanticPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

void SemanticPanel::refreshSemanticState(bool fetchManifest)
{
    ++m_refreshing;
    m_errorText.reset();
    refresh();
    const bool en = english();
    auto store = m_services.store;
    std::weak_ptr<bool> alive = m_alive;
    QPointer<SemanticPanel> self(this);
    auto cancel = m_cancel;
    m_workers.emplace_back([store, fetchManifest, en, alive, self, cancel] {
        std::optional<QList<InstalledModelPackage>> installed;
        std::optional<QList<ModelPackage>> published;
        std::optional<QString> installedError;
        std::optional<QString> manifestError;
        try {
            installed = store->listInstalledPackages();
        } catch (const std::exception& e) {
            installedError = manifestErrorMessage(exceptionText(e), en);
        }
        if (fetchManifest) {
            try {
                ManifestLimits limits;
                limits.cancel = cancel.get();
                published = packagesForThisHost(modelManifestUrl(), limits);
            } catch (const std::exception& e) {
                manifestError = manifestErrorMessage(exceptionText(e), en);
            }
        }
        QMetaObject::invokeMethod(qApp, [=] {
            if (alive.expired() || !self)
                return;
            SemanticPanel& p = *self;
            if (installed)
                p.m_installed = *installed;
            if (published)
                p.m_published = *published;
            std::optional<QString> error = installedError;
            if (manifestError && p.m_installed.isEmpty())
                error = manifestError;
            p.m_errorText = error;
            p.m_services.models->setInstalled(p.m_installed);
            p.m_services.models->setPublished(p.m_published);
            --p.m_refreshing;
            p.refresh();
            emit p.refreshFinished();
        });
    });
    refreshSemanticCacheSize();
}

void SemanticPanel::showForReview(QList<InstalledModelPackage> installed, QList<ModelPackage> published,
                                  bool installing, std::optional<double> progress,
                                  std::optional<QString> error)
{
    m_services.models->setInstalled(std::move(installed));
    m_services.models->setPublished(std::move(published));
    m_installing = installing;
    m_progress = progress;
    m_errorText = std::move(error);
    refresh();
}

void SemanticPanel::refreshSemanticCacheSize()
{
    // The application's meter measures the whole cache and each family off the event loop;
    // the page takes the figures (the semantic one is shown here).
    m_app.refreshCacheFigures();
}

void SemanticPanel::clearCache()
{
    if (!panelEnabled())
        return;
    try {
        m_services.embedder->cache().clearSemanticCache();
    } catch (const std::exception&) {
        // the size shown afterwards tells what is left
    }
    refreshSemanticCacheSize();
    m_state.showMessage(text("Semantic embedding cache cleared.", "语义向量缓存已清除。"), 4000);
}

void SemanticPanel::chooseModel(const QString& id)
{
    const AppSettings& settings = m_app.settings().settings();
    if (!panelEnabled() || selectedModelId(settings.clip_package_id) == id)
        return;
    // Results live per model: keep the ones shown, bring back the new model's.
    m_state.saveResults(m_app.detection().currentResultKey(m_state));
    m_app.settings().change([id](AppSettings& s) { s.clip_package_id = id; });
    m_state.restoreResults(m_app.detection().currentResultKey(m_state));
}

void SemanticPanel::downloadSelectedModel()
{
    if (m_installing)
        return;
    const bool en = english();
    const QString id = selectedModelId(m_app.settings().settings().clip_package_id);
    m_installing = true; // claimed at once: a second click finds it set
    m_progress = 0.0;
    m_errorText.reset();
    refresh();
    auto store = m_services.store;
    const QList<ModelPackage> previous = m_published;
    std::weak_ptr<bool> alive = m_alive;
    QPointer<SemanticPanel> self(this);
    auto cancel = m_cancel;
    m_workers.emplace_back([=] {
        const auto post = [&](std::function<void(SemanticPanel&)> fn) {
            QMetaObject::invokeMethod(qApp, [alive, self, fn] {
                if (!alive.expired() && self)
                    fn(*self);
            });
        };
        QList<ModelPackage> candidates = previous;
        std::optional<QString> fetchError;
        try {
            ManifestLimits limits;
            limits.cancel = cancel.get();
            candidates = packagesForThisHost(modelManifestUrl(), limits);
        } catch (const std::exception& e) {
            fetchError = manifestErrorMessage(exceptionText(e), en);
        }
        const ModelPackage* candidate = findId(candidates, id);
        if (!candidate) {
            post([fetchError, en](SemanticPanel& p) {
                p.m_installing = false;
                p.m_progress.reset();
                p.refresh();
                p.m_state.showMessage(fetchError
                                          ? (en ? QStringLiteral("Failed to fetch model package: ")
                                                : QStringLiteral("获取模型包失败：")) +
                                                *fetchError
                                          : (en ? QStringLiteral("No model package is published for this "
                                                                 "platform yet.")
                                                : QStringLiteral("当前平台暂未发布模型包。")),
                                      4000);
                emit p.installFinished(false);
            });
            return;
        }
        try {
            qint64 lastStep = -1; // the panel redraws per 0.1 % (or per MiB without a length)
            const InstalledModelPackage record = store->installPackage(
                *candidate,
                [&](qint64 received, std::optional<qint64> total) {
                    std::optional<double> fraction;
                    if (total && *total > 0)
                        fraction = double(received) / double(*total);
                    const qint64 step = fraction ? qint64(*fraction * 1000) : received / (1024 * 1024);
                    if (step == lastStep)
                        return;
                    lastStep = step;
                    post([fraction](SemanticPanel& p) {
                        p.m_progress = fraction;
                        p.refresh();
                    });
                },
                cancel.get());
            const QList<InstalledModelPackage> installed = store->listInstalledPackages();
            post([installed, candidates, record, en](SemanticPanel& p) {
                p.m_installed = installed;
                p.m_published = candidates;
                p.m_services.models->setInstalled(installed);
                p.m_services.models->setPublished(candidates);
                p.m_installing = false;
                p.m_progress.reset();
                p.refreshSemanticCacheSize();
                p.refresh();
                const QString label = modelLabel(record.id, nullptr, &record, en);
                p.m_state.showMessage(en ? QStringLiteral("%1 installed successfully.").arg(label)
                                         : QStringLiteral("%1 安装成功。").arg(label),
                                      4000);
                emit p.installFinished(true);
            });
        } catch (const std::exception& e) {
            const QString message = strippedErrorMessage(exceptionText(e));
            post([message, en](SemanticPanel& p) {
                p.m_installing = false;
                p.m_progress.reset();
                p.m_errorText = message;
                p.refresh();
                p.m_state.showMessage((en ? QStringLiteral("Model package download failed: ")
                                          : QStringLiteral("模型包下载失败：")) +
                                          message,
                                      4000);
                emit p.installFinished(false);
            });
        }
    });
}

void SemanticPanel::deleteSelectedModel()
{
    const std::optional<InstalledModelPackage> p = selectedInstalled();
    if (!p || !panelEnabled())
        return;
    const bool en = english();
    const QString label = modelLabel(p->id, nullptr, &*p, en);
    ConfirmDialog* confirm = m_app.platform().confirmDialog;
    if (!confirm ||
        !confirm->confirm(text("Delete Model Package", "删除模型包"),
                          en ? QStringLiteral("Delete %1 %2 from local storage?").arg(label, p->version)
                             : QStringLiteral("要从本地存储中删除 %1 %2 吗？").arg(label, p->version),
                          text("Delete", "删除"), text("Cancel", "取消")))
        return;
    try {
        m_services.store->deletePackage(p->id);
        m_installed = m_services.store->listInstalledPackages();
    } catch (const std::exception&) {
        // a package that cannot be deleted is not reported; the list shows what is there
    }
    m_services.models->setInstalled(m_installed);
    m_progress.reset();
    refreshSemanticCacheSize();
    refresh();
    m_state.showMessage(
        en ? QStringLiteral("%1 deleted.").arg(label) : QStringLiteral("%1 已删除。").arg(label), 4000);
}

} // namespace vizeru
