/*
 * Lets the user choose, download, install from a file and delete the model for visual semantic
 * matching, and set that method's options. The model lists live in m_services.models, shared with
 * the engine; m_installed and m_published are copies that refreshOwnParts reloads before drawing.
 * A new list therefore has to be written to the shared store before refresh, or the redraw brings
 * the old one back. The model library answers through callbacks: refreshSemanticState handles
 * listings, and finishInstall handles the end of downloads and file installations alike.
 */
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
#include "semantic/ModelLibrary.h"
#include "semantic/SemanticModelState.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vizeru {

namespace {

// The position in this array is also the chip's index in its row: addSettingRows creates the chips
// in this order and frameChip looks them up by it.
const int kFrameChoices[] = {4, 8, 12, 16};

// Returns the first match, or null if there is none. The pointer leads into the list itself, so
// the list must outlive it and stay unchanged; passing a temporary would leave it dangling. That
// is why callers first keep the list in a local variable or a member.
template <typename List, typename Item = typename List::value_type>
const Item* findId(const List& list, const QString& id)
{
    for (const Item& item : list)
        if (item.id == id)
            return &item;
    return nullptr;
}

} // namespace

// Merges the installed, published and selected ids without duplicates. Known models come first, in
// the order of knownModelIds, and the others follow sorted. If A and B are known, with "x-b" and B
// installed, A published and "x-a" selected, the result is A, B, "x-a", "x-b". The selected id is
// included even if it is neither installed nor published, so the selection has a chip.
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
    // Known ids are taken from the known list, not from the set, because the order in the set
    // depends on what happens to be installed.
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

namespace {

// The services the semantic method built for itself when it was registered.
SemanticServices servicesOf(const Application& app)
{
    const DetectionMethod* method = app.methods().find(DuplicateMode::clipMatch);
    // The cast copies the services out of the std::any and throws std::bad_any_cast if a different
    // type is stored there.
    return method ? std::any_cast<SemanticServices>(method->services) : SemanticServices{};
}

} // namespace

// build has to run before refresh, which fills the widgets it creates. The first drawing uses
// whatever lists the shared store already holds. m_listed is not set here, so startBlockedReason
// does not object until a listing has arrived.
SemanticPanel::SemanticPanel(Application& app, DetectionState& state, QWidget* parent)
    : MethodSettingsPanel(app, state, CacheFamily::clipEmbeddings, parent), m_app(app), m_state(state),
      m_services(servicesOf(app))
{
    setObjectName(QStringLiteral("semanticPanel"));
    build();
    // The engine asks for a refresh when the selected model is missing.
    connect(m_services.library.get(), &ModelLibrary::refreshRequested, this,
            [this] { refreshSemanticState(true); });
    m_installed = m_services.models->installed();
    m_published = m_services.models->published();
    refresh();
}

// The model library cancels this panel's fetches and download as it goes.
SemanticPanel::~SemanticPanel() = default;

bool SemanticPanel::english() const
{
    return m_app.settings().settings().isEnglish();
}

// Changes are held back during a detection and during an installation. finishInstall clears
// m_installing before it selects a model or redraws.
bool SemanticPanel::controlsEnabled() const
{
    return !m_state.isDetecting && !m_installing;
}

// An empty text means that the model is no obstacle to starting. That is also the answer before
// the first listing, when a model missing from the list may simply not have been looked for yet.
QString SemanticPanel::startBlockedReason() const
{
    if (!m_listed)
        return {};
    const QString id = selectedModelId(m_app.settings().settings().clip_package_id);
    // Read from the shared store and not from m_installed, because the engine may have replaced
    // the list since the last redraw.
    const QList<InstalledModelPackage> installed = m_services.models->installed();
    if (findId(installed, id))
        return {};
    const QList<ModelPackage> published = m_services.models->published();
    return tr("The model “%1” is not installed. Download it above to start detection.")
        .arg(modelLabel(id, findId(published, id), nullptr, english()));
}

QString SemanticPanel::title() const
{
    return tr("Visual Semantic Settings");
}

QString SemanticPanel::cacheClearedMessage() const
{
    return tr("Semantic embedding cache cleared.");
}

void SemanticPanel::clearCacheFiles()
{
    m_services.embedder->cache().clearSemanticCache();
}

// Puts the selected model's situation into one line. m is its published package and i its
// installed one; either can be null, and the order of the checks below decides the wording. The
// text s describes the published package, so it is used only where m exists.
QString SemanticPanel::statusLine() const
{
    const bool en = english();
    const QString selectedId = selectedModelId(m_app.settings().settings().clip_package_id);
    const ModelPackage* m = findId(m_published, selectedId);
    const InstalledModelPackage* i = findId(m_installed, selectedId);
    QString s;
    if (m)
        s = m->version + QStringLiteral(" • ") + displayPlatform(m->platform) + QLatin1Char('/') +
            displayArchitecture(m->arch) + QStringLiteral(" • ") + formatFileSize(m->sizeBytes);
    QString l;
    // Names the models that are installed, but the text is used only when the selected one is
    // neither installed nor published, to show what is there instead.
    if (!m_installed.isEmpty()) {
        QStringList labels;
        for (const InstalledModelPackage& p : m_installed)
            labels.append(modelLabel(p.id, nullptr, &p, en));
        // The separator between the names of installed models is translated too.
        l = tr("Installed locally: %1").arg(labels.join(tr(", ")));
    }
    // Tested before the plain installed cases, which would otherwise hide the update. With 1.0
    // installed and 1.1 published the line reads "Model Installed • Current 1.0 • Update 1.1
    // available".
    if (i && m && isNewerVersion(m->version, i->version))
        return tr("Model Installed • Current %1 • Update %2 available").arg(i->version, m->version);
    if (i && !m)
        return tr("Model Installed");
    // Here the published version is not newer than the installed one, and the details shown are
    // those of the published package.
    if (i)
        return tr("Model Installed • %1").arg(s);
    if (!m && l.isEmpty())
        return tr("Model Not Installed • Not published for this platform");
    if (!m)
        return tr("Model Not Installed • Not published for this platform • %1").arg(l);
    // What remains is a model that is published but not installed, so the line says what a
    // download would bring.
    return tr("Model Not Installed • Download %1").arg(s);
}

QStringList SemanticPanel::modelIds() const
{
    return semanticModelList(m_installed, m_published, m_app.settings().settings().clip_package_id);
}

// Returns a copy, so a caller such as deleteSelectedModel can replace m_installed and still use
// the result.
std::optional<InstalledModelPackage> SemanticPanel::selectedInstalled() const
{
    const QString id = selectedModelId(m_app.settings().settings().clip_package_id);
    if (const InstalledModelPackage* p = findId(m_installed, id))
        return *p;
    return std::nullopt;
}

// 12 is at index 2 of kFrameChoices, so it gives the third chip of the row. A number that is not
// offered, such as 10, gives null.
QPushButton* SemanticPanel::frameChip(int frames) const
{
    for (int i = 0; i < int(std::size(kFrameChoices)); ++i)
        if (kFrameChoices[i] == frames)
            return rowChip(kFrames, i);
    return nullptr;
}

// Maps a key to a row by position, so the keys must stay in the order of the addRow calls in
// addSettingRows: "tolerance" is row 2. A row inserted there needs its key at the same place here.
// An unknown key gives null.
HoverHelp* SemanticPanel::help(const QString& key) const
{
    static const char* const keys[] = {"frames", "threshold", "tolerance", "maxMatches", "timeout"};
    for (int row = 0; row < int(std::size(keys)); ++row)
        if (key == QLatin1String(keys[row]))
            return rowHelp(row);
    return nullptr;
}

// Creates the widgets and connects the buttons once. Button and status texts are left out because
// refreshOwnParts sets them, which also covers a change of language.
void SemanticPanel::build()
{
    m_busy = new SlimProgressBar(this);
    // The bar is set to its busy state for good; refreshOwnParts only shows or hides it.
    m_busy->setBusy(true);
    m_busy->setFixedWidth(40);
    addToHeader(m_busy);
    clearCacheButton()->setObjectName(QStringLiteral("semanticClearCache"));

    // Model row.
    auto* modelRow = new QHBoxLayout;
    m_modelLabel = new QLabel(this);
    m_modelLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_chipRow = new QWidget(this);
    // Not kept in a member: rebuildChips reaches this layout through m_chipRow->layout().
    new FlowLayout(8, 6, m_chipRow);
    m_download = new QPushButton(this);
    m_download->setObjectName(QStringLiteral("semanticDownload"));
    connect(m_download, &QPushButton::clicked, this, &SemanticPanel::downloadSelectedModel);
    m_installFile = new QPushButton(this);
    m_installFile->setObjectName(QStringLiteral("semanticInstallFile"));
    connect(m_installFile, &QPushButton::clicked, this, &SemanticPanel::installFromFile);
    modelRow->addWidget(m_modelLabel);
    modelRow->addWidget(m_chipRow, 1);
    modelRow->addWidget(m_download);
    modelRow->addWidget(m_installFile);
    body()->addLayout(modelRow);

    // Status line.
    auto* statusRow = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->setObjectName(QStringLiteral("semanticStatus"));
    m_delete = new QPushButton(this);
    m_delete->setObjectName(QStringLiteral("semanticDelete"));
    connect(m_delete, &QPushButton::clicked, this, &SemanticPanel::deleteSelectedModel);
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_delete);
    body()->addLayout(statusRow);

    // Download progress.
    m_progressBar = new SlimProgressBar(this);
    // A thousand steps let the bar move in tenths of a percent, while the text beside it shows
    // whole ones.
    m_progressBar->setRange(0, 1000);
    m_progressText = new QLabel(this);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("semanticCancelInstall"));
    connect(m_cancel, &QPushButton::clicked, this, &SemanticPanel::cancelInstall);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progressText, 1);
    progressRow->addWidget(m_cancel);
    body()->addWidget(m_progressBar);
    body()->addLayout(progressRow);

    // Error text.
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setObjectName(QStringLiteral("semanticError"));
    body()->addWidget(m_error);

    addSettingRows();
    addNote(QStringLiteral("semanticCaveat"), [](const AppSettings&) {
        return tr(
            "Visual semantic matching can surface false positives. Use a higher threshold when you want "
            "safer auto-selection.");
    });
}

// Describes the rows as data for addRow. Labels, help and values are functions rather than
// finished strings, so tr and the settings are read when they are called, not once here. The order
// of the calls is the row order that help and frameChip depend on.
void SemanticPanel::addSettingRows()
{
    QList<Choice> frames;
    // The lambdas are kept beyond this loop, so each captures its count by value. The chip for 8
    // is named "frameChip8", and it shows as selected when the setting is exactly 8.
    for (int count : kFrameChoices)
        frames.append({.name = QStringLiteral("frameChip%1").arg(count),
                       .text = [count] { return QString::number(count); },
                       .selected = [count](const AppSettings& s) { return s.clip_frame_count == count; },
                       .choose = [count](AppSettings& s) { s.clip_frame_count = count; }});
    addRow({.name = QStringLiteral("semanticFrames"),
            .label = [](const AppSettings&) { return tr("Sampled frames"); },
            .help =
                [] {
                    return tr("Number of frames sampled from each video.\n"
                              "\n"
                              "↑ INCREASE (12-16):\n"
                              "• Better recall for longer or edited videos\n"
                              "• More robust semantic averaging\n"
                              "• Slower embedding generation\n"
                              "\n"
                              "↓ DECREASE (4-8):\n"
                              "• Faster processing and smaller cache\n"
                              "• Better for quick scans\n"
                              "\n"
                              "Default: 8");
                },
            .choices = frames});

    // This setting is stored in percent, so 85 is shown as "85%" without conversion, unlike the
    // duration tolerance below.
    addRow({.name = QStringLiteral("semanticThreshold"),
            .label =
                [](const AppSettings& s) {
                    return tr("Similarity threshold: %1%").arg(decimals(s.clip_similarity_threshold, 0));
                },
            .help =
                [] {
                    return tr("Minimum cosine similarity to treat two videos as duplicates.\n"
                              "\n"
                              "↑ INCREASE (90-97%):\n"
                              "• Stricter matching, fewer false positives\n"
                              "• Best for near-identical visual concepts\n"
                              "\n"
                              "↓ DECREASE (75-85%):\n"
                              "• More permissive semantic matching\n"
                              "• Finds more edited variants\n"
                              "• Higher false-positive risk\n"
                              "\n"
                              "Default: 85%");
                },
            .sliders = {{.name = QStringLiteral("semanticThresholdSlider"),
                         .scale = {70, 1, 29},
                         .read = [](const AppSettings& s) { return s.clip_similarity_threshold; },
                         .write = [](AppSettings& s, double v) { s.clip_similarity_threshold = v; },
                         .valueText =
                             [](const AppSettings& s) {
                                 return decimals(s.clip_similarity_threshold, 0) + QLatin1Char('%');
                             }}}});

    // The tolerance is stored as a fraction: 0.2 gives "20". Both the row's label and the slider's
    // value text use this, so they show the same figure.
    const auto percent = [](const AppSettings& s) {
        return decimals(s.clip_duration_tolerance_pct * 100.0, 0);
    };
    const auto seconds = [](const AppSettings& s) { return decimals(s.clip_duration_tolerance_sec, 1); };
    // One row with two sliders, one for the share of the duration and one for seconds. The lambdas
    // take percent and seconds by value with [=], since these locals are gone when the function
    // returns. The second slider gets an accessible name of its own to tell it from the first.
    addRow({.name = QStringLiteral("semanticTolerance"),
            .label =
                [=](const AppSettings& s) {
                    return tr("Duration tolerance: %1% / %2s").arg(percent(s), seconds(s));
                },
            .help =
                [] {
                    return tr("Only compare videos whose durations stay within this tolerance.\n"
                              "This reduces false positives and pair explosion.\n"
                              "\n"
                              "Increase for trimmed edits; decrease for exact duplicates.\n"
                              "\n"
                              "Default: 20% / 8.0s");
                },
            .sliders = {{.name = QStringLiteral("semanticTolerancePctSlider"),
                         .scale = {0, 1, 50, 100},
                         .read = [](const AppSettings& s) { return s.clip_duration_tolerance_pct; },
                         .write = [](AppSettings& s, double v) { s.clip_duration_tolerance_pct = v; },
                         .valueText = [=](const AppSettings& s) { return percent(s) + QLatin1Char('%'); }},
                        {.name = QStringLiteral("semanticToleranceSecSlider"),
                         .scale = {0, 1, 60},
                         .read = [](const AppSettings& s) { return s.clip_duration_tolerance_sec; },
                         .write = [](AppSettings& s, double v) { s.clip_duration_tolerance_sec = v; },
                         .valueText = [=](const AppSettings& s) { return tr("%1s").arg(seconds(s)); },
                         .accessibleName = [] { return tr("Duration tolerance seconds"); }}}});

    // The slider works in double while the setting is an int. Rounding keeps a value such as
    // 49.9999 at 50, where a plain conversion would cut it to 49.
    addRow({.name = QStringLiteral("semanticMaxMatches"),
            .label =
                [](const AppSettings& s) {
                    return tr("Max matches per video: %1").arg(s.clip_max_matches_per_video);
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
            .sliders = {{.name = QStringLiteral("semanticMaxMatchesSlider"),
                         .scale = {10, 5, 38},
                         .read = [](const AppSettings& s) { return double(s.clip_max_matches_per_video); },
                         .write = [](AppSettings& s,
                                     double v) { s.clip_max_matches_per_video = int(std::lround(v)); },
                         .valueText =
                             [](const AppSettings& s) {
                                 return QString::number(s.clip_max_matches_per_video);
                             }}}});

    // Whole seconds, rounded on writing in the same way as the maximum of matches.
    addRow({.name = QStringLiteral("semanticTimeout"),
            .label =
                [](const AppSettings& s) {
                    return tr("Embedding timeout: %1s").arg(s.clip_embedding_timeout_sec);
                },
            .help =
                [] {
                    return tr("Maximum time allowed for generating a semantic embedding for one video.\n"
                              "Increase for long videos or slower hardware.\n"
                              "\n"
                              "Default: 180s");
                },
            .sliders = {{.name = QStringLiteral("semanticTimeoutSlider"),
                         .scale = {60, 30, 18},
                         .read = [](const AppSettings& s) { return double(s.clip_embedding_timeout_sec); },
                         .write = [](AppSettings& s,
                                     double v) { s.clip_embedding_timeout_sec = int(std::lround(v)); },
                         .valueText =
                             [](const AppSettings& s) {
                                 return tr("%1s").arg(s.clip_embedding_timeout_sec);
                             }}}});
}

// Brings the chips in line with modelIds. An unchanged list keeps its buttons, which matters
// because refresh also runs for each progress report of a download. Texts, checked and enabled
// states are not set here but by refreshOwnParts, which therefore updates kept chips too.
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
        chip->setCursor(Qt::PointingHandCursor);
        // The id is captured by value, so each chip keeps its own after the loop has moved on.
        connect(chip, &QPushButton::clicked, this, [this, id] {
            chooseModel(id);
            refresh(); // a click on the selected chip leaves it selected
        });
        m_chipRow->layout()->addWidget(chip);
        m_chips.insert(id, chip);
    }
}

// Draws the panel from the settings, the shared model lists and the installation members. The rest
// of the class changes that data and calls refresh instead of setting widgets itself, so a new
// piece of visible state belongs here.
void SemanticPanel::refreshOwnParts(const AppSettings& settings)
{
    // The lists are shared with the engine, which replaces the installed one when it had to
    // read the disk.
    m_installed = m_services.models->installed();
    m_published = m_services.models->published();
    const bool en = settings.isEnglish();
    const bool enabled = panelEnabled();
    const QString selected = selectedModelId(settings.clip_package_id);
    // These point into the two member lists and stay valid only as long as those are not assigned
    // again. The lists are therefore reloaded above, before the lookups.
    const ModelPackage* m = findId(m_published, selected);
    const InstalledModelPackage* i = findId(m_installed, selected);
    const ThemeColors& colors = themeColors(settings.theme_mode);

    m_busy->setVisible(isRefreshing());
    m_busy->setAccessibleName(tr("Refreshing"));
    clearCacheButton()->setIcon(makeIcon(IconKind::trash, enabled ? colors.error : kDisabledGrey, 16));

    m_modelLabel->setText(tr("Model"));
    // Must come before the loop, which goes through m_chips and would otherwise miss a newly
    // listed model.
    rebuildChips();
    for (auto it = m_chips.constBegin(); it != m_chips.constEnd(); ++it) {
        QPushButton* chip = it.value();
        chip->setText(modelLabel(it.key(), findId(m_published, it.key()), findId(m_installed, it.key()), en));
        chip->setChecked(it.key() == selected);
        chip->setEnabled(enabled);
    }
    // Download and Delete exclude each other: one is shown while the selected model is missing,
    // the other once it is installed.
    m_download->setVisible(!i);
    m_download->setText(tr("Download Selected Model"));
    // Without a published package for the selected model there is nothing to download, so the
    // button stays visible but disabled.
    m_download->setEnabled(enabled && m);
    m_download->setAccessibleName(m_download->text());
    m_installFile->setText(tr("Install from File…"));
    m_installFile->setAccessibleName(m_installFile->text());
    m_installFile->setEnabled(enabled);

    m_status->setText(statusLine());
    m_delete->setVisible(i);
    m_delete->setText(tr("Delete Model"));
    m_delete->setIcon(makeIcon(IconKind::trash, enabled ? colors.error : kDisabledGrey, 16));
    m_delete->setEnabled(enabled);

    m_progressBar->setVisible(m_installing);
    m_progressText->setVisible(m_installing);
    m_cancel->setVisible(m_installing);
    m_cancel->setText(tr("Cancel"));
    m_cancel->setAccessibleName(m_cancel->text());
    // After the first press the button is disabled until finishInstall clears the request; the
    // installation itself still counts as running until then.
    m_cancel->setEnabled(m_installing && !m_cancelRequested);
    // Three cases: a file installation has no measurable progress, a download may report a
    // fraction, and a download without one shows the busy bar. The fraction 0.426 sets the bar to
    // 426 and the text to 43%. Values outside 0 to 1 are clamped, so 1.2 shows as 100%.
    if (m_installing) {
        if (m_installingFile) {
            m_progressBar->setBusy(true);
            m_progressText->setText(tr("Installing model package..."));
        } else if (m_progress) {
            const int percent = int(std::lround(std::clamp(*m_progress * 100.0, 0.0, 100.0)));
            m_progressBar->setRange(0, 1000);
            m_progressBar->setValue(int(std::lround(std::clamp(*m_progress, 0.0, 1.0) * 1000)));
            m_progressText->setText(tr("Downloading model package... %1%").arg(percent));
        } else {
            m_progressBar->setBusy(true);
            m_progressText->setText(tr("Downloading model package..."));
        }
    }

    m_error->setVisible(m_errorText.has_value());
    m_error->setText(m_errorText.value_or(QString()));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(colors.error.name()));
    emit stateChanged();
}

// Asks the library for the installed models and, depending on fetchManifest, the published ones.
// m_refreshing is a counter because requests can overlap: the constructor's connection can start
// one while another is under way. The callback takes back exactly the one added here.
void SemanticPanel::refreshSemanticState(bool fetchManifest)
{
    ++m_refreshing;
    m_errorText.reset();
    refresh();
    m_services.library->refresh(fetchManifest, this, [this](const ModelLibrary::Listing& listing) {
        const bool en = english();
        // A list missing from the listing leaves the former one in place, so a failed fetch does
        // not empty the chips.
        if (listing.installed)
            m_installed = *listing.installed;
        if (listing.published)
            m_published = *listing.published;
        std::optional<QString> error;
        if (listing.installedError)
            error = manifestErrorMessage(*listing.installedError, en);
        // A failed manifest fetch is shown only if no model is installed, since installed models
        // can be used without it. The test needs m_installed as just updated above. If both errors
        // are present and nothing is installed, this one replaces the error about the installed
        // models.
        if (listing.manifestError && m_installed.isEmpty())
            error = manifestErrorMessage(*listing.manifestError, en);
        m_errorText = error;
        // Set even if the listing brought errors: from now on startBlockedReason judges by the
        // lists it has.
        m_listed = true;
        // Written to the shared store before refresh, which reads both lists back from there.
        m_services.models->setInstalled(m_installed);
        m_services.models->setPublished(m_published);
        // Lowered before the redraw, so that the redraw already sees this request as finished.
        --m_refreshing;
        refresh();
        emit refreshFinished();
    });
    refreshSemanticCacheSize();
}

// Puts the panel into a given state without involving the library. The lists go into the shared
// store because refresh would overwrite the members from there, and m_listed makes
// startBlockedReason judge by these lists.
void SemanticPanel::showForReview(QList<InstalledModelPackage> installed, QList<ModelPackage> published,
                                  bool installing, std::optional<double> progress,
                                  std::optional<QString> error)
{
    m_services.models->setInstalled(std::move(installed));
    m_services.models->setPublished(std::move(published));
    m_installing = installing;
    m_progress = progress;
    m_errorText = std::move(error);
    m_listed = true;
    refresh();
}

void SemanticPanel::refreshSemanticCacheSize()
{
    // The application's meter measures the whole cache and each family off the event loop;
    // the page takes the figures (the semantic one is shown here).
    m_app.refreshCacheFigures();
}

void SemanticPanel::chooseModel(const QString& id)
{
    const AppSettings& settings = m_app.settings().settings();
    // Choosing the current model again is no change, so the results on show are neither saved nor
    // restored.
    if (!panelEnabled() || selectedModelId(settings.clip_package_id) == id)
        return;
    // Results live per model: keep the ones shown, bring back the new model's.
    m_state.saveResults(m_app.detection().currentResultKey(m_state));
    m_app.settings().change([id](AppSettings& s) { s.clip_package_id = id; });
    m_state.restoreResults(m_app.detection().currentResultKey(m_state));
}

// Ends a download or a file installation in one of four ways: no package to install, cancelled,
// failed, or installed. Each path redraws the panel, shows one message and emits installFinished
// once, with true only for the last.
void SemanticPanel::finishInstall(const ModelLibrary::Installation& result)
{
    const bool en = english();
    // The flags are copied before they are cleared. The wording below still needs them, while the
    // redraw and chooseModel must already find the installation over.
    const bool cancelled = m_cancelRequested;
    const bool fromFile = m_installingFile;
    m_installing = false;
    m_installingFile = false;
    m_cancelRequested = false;
    m_progress.reset();
    // No package was found to install: either the fetch failed, which is reported with its reason,
    // or none is published for this platform.
    if (!result.published) {
        refresh();
        m_state.showMessage(
            result.fetchError
                ? tr("Failed to fetch model package: %1").arg(manifestErrorMessage(*result.fetchError, en))
                : tr("No model package is published for this platform yet."),
            4000);
        emit installFinished(false);
        return;
    }
    if (!result.record) {
        // A cancelled installation is reported as such and leaves no error text in the panel. This
        // is reached only without a record: a package that was installed before the cancellation
        // took effect counts as a success.
        if (cancelled) {
            refresh();
            m_state.showMessage(fromFile ? tr("Installation cancelled.") : tr("Download cancelled."), 4000);
            emit installFinished(false);
            return;
        }
        const QString message = manifestErrorMessage(result.error.value_or(QString()), en);
        m_errorText = message;
        refresh();
        m_state.showMessage(fromFile ? tr("Model package installation failed: %1").arg(message)
                                     : tr("Model package download failed: %1").arg(message),
                            4000);
        emit installFinished(false);
        return;
    }
    m_installed = result.installed;
    // The published list is taken from the result of a download only; after a file installation
    // the known one is kept.
    if (!fromFile)
        m_published = result.candidates;
    // The store has to hold the new lists before chooseModel and refresh below, because the redraw
    // reads from it.
    m_services.models->setInstalled(m_installed);
    m_services.models->setPublished(m_published);
    refreshSemanticCacheSize();
    // A package from a file may be another model than the selected one: it is the one wanted.
    if (fromFile)
        chooseModel(result.record->id);
    refresh();
    // The name comes from the installed record itself, so it is right even when that model is not
    // the selected one.
    const QString label = modelLabel(result.record->id, nullptr, &*result.record, en);
    m_state.showMessage(tr("%1 installed successfully.").arg(label), 4000);
    emit installFinished(true);
}

// Starts the download of the selected model. If the library does not accept the request, the panel
// stays as it was, without a message.
void SemanticPanel::downloadSelectedModel()
{
    if (m_installing)
        return;
    const QString id = selectedModelId(m_app.settings().settings().clip_package_id);
    // An empty fraction means that the progress is unknown, which refreshOwnParts shows as a busy
    // bar.
    const auto progress = [this](std::optional<double> fraction) {
        m_progress = fraction;
        refresh();
    };
    // Claimed at once: a second click finds it set.
    if (!m_services.library->install(id, m_published, this, progress,
                                     [this](const ModelLibrary::Installation& r) { finishInstall(r); }))
        return;
    // The state is set after the library has accepted, so finishInstall has to come later than the
    // return of install. If it ran within that call, these lines would mark a finished
    // installation as running.
    m_installing = true;
    m_installingFile = false;
    m_cancelRequested = false;
    // Zero rather than empty, so the bar starts at 0% instead of as a busy bar.
    m_progress = 0.0;
    m_errorText.reset();
    refresh();
}

void SemanticPanel::installFromFile()
{
    if (m_installing || !panelEnabled())
        return;
    OpenFileDialog* dialog = m_app.platform().openFileDialog;
    if (!dialog)
        return;
    const std::optional<QString> path =
        dialog->chooseOpenFile(tr("Choose a Model Package"), QStringLiteral("zip"));
    // m_installing is tested again because events may be handled while the dialog is open, and a
    // download could have started in that time.
    if (!path || m_installing)
        return;
    if (!m_services.library->installFile(*path, this,
                                         [this](const ModelLibrary::Installation& r) { finishInstall(r); }))
        return;
    m_installing = true;
    m_installingFile = true;
    m_cancelRequested = false;
    // Left empty because a file installation reports no fraction; m_installingFile selects the
    // busy bar and its text.
    m_progress.reset();
    m_errorText.reset();
    refresh();
}

// Only asks the library to stop. The installation counts as running until finishInstall is called,
// which uses m_cancelRequested to tell a cancellation from a failure. Further presses are ignored.
void SemanticPanel::cancelInstall()
{
    if (!m_installing || m_cancelRequested)
        return;
    m_cancelRequested = true;
    m_services.library->cancelInstall();
    refresh();
}

// Deletes the selected model's package after a confirmation; without a confirm dialog nothing is
// deleted. The setting is left alone, so the model stays selected, and once it is gone from the
// list startBlockedReason asks for a download.
void SemanticPanel::deleteSelectedModel()
{
    const std::optional<InstalledModelPackage> p = selectedInstalled();
    if (!p || !panelEnabled())
        return;
    const bool en = english();
    // Taken from the copy before the deletion, because the messages below still need the name when
    // the package has left the list.
    const QString label = modelLabel(p->id, nullptr, &*p, en);
    ConfirmDialog* confirm = m_app.platform().confirmDialog;
    if (!confirm || !confirm->confirm(tr("Delete Model Package"),
                                      tr("Delete %1 %2 from local storage?").arg(label, p->version),
                                      tr("Delete"), tr("Cancel")))
        return;
    try {
        // The library returns the list of models that remain, so it need not be read again here.
        m_installed = m_services.library->deleteModel(p->id);
    } catch (const ModelInUseError&) {
        // A run is using the model: the function ends here, with the lists and the figures
        // unchanged.
        m_state.showMessage(
            tr("%1 is in use by a detection run. Delete it when the run has finished.").arg(label), 4000);
        return;
    } catch (const std::exception&) {
        // a package that cannot be deleted is not reported; the list shows what is there
    }
    // The engine reads the same store, so it has to learn of the shorter list too, and refresh
    // would otherwise bring the former one back.
    m_services.models->setInstalled(m_installed);
    m_progress.reset();
    refreshSemanticCacheSize();
    refresh();
    m_state.showMessage(tr("%1 deleted.").arg(label), 4000);
}

} // namespace vizeru
