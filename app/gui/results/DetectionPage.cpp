/*
 * Runs duplicate detection from one page and lets the user review, mark, compare and delete what
 * was found. Actions change m_state, whose changed signal leads to refresh, and refresh redraws
 * the cards, progress, summary and groups from it. The group list and the selection are shared and
 * often edited in place, so code that alters the groups also sets m_groupsDirty for refreshGroups
 * to notice. Deletions go through a confirmation, the Trash request, removeDeletedFile and an
 * offer to undo based on a snapshot taken beforehand. Keep rules and reference folders are read
 * from the settings each time they are needed.
 */
#include "gui/results/DetectionPage.h"

#include "common/AtomicFile.h"
#include "common/FileSize.h"
#include "common/SavePath.h"
#include "detection/DetectionOrchestrator.h"
#include "detection/DetectionProgress.h"
#include "detection/DuplicateReport.h"
#include "detection/GroupEditing.h"
#include "detection/KeepRules.h"
#include "detection/NotDuplicates.h"
#include "gui/results/CompareDialog.h"
#include "gui/results/DetectionProgressBar.h"
#include "gui/results/GradientActionButton.h"
#include "gui/results/GroupFileRow.h"
#include "gui/results/GroupListView.h"
#include "gui/results/KeepRuleBox.h"
#include "gui/results/MethodSettingsPanel.h"
#include "gui/results/ModeCard.h"
#include "gui/results/ModeCardsBox.h"
#include "gui/results/NotDuplicatesBox.h"
#include "gui/results/ResultsTheme.h"
#include "gui/results/ThumbnailLoader.h"
#include "gui/shell/AccentButton.h"
#include "gui/shell/Application.h"
#include "gui/shell/FlowLayout.h"
#include "gui/shell/Icons.h"
#include "gui/shell/ResponsiveBox.h"
#include "gui/shell/SectionCard.h"
#include "platform/TrashRestore.h"
#include "scan/Paths.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>

namespace vizeru {

// One bulk deletion in progress. It does not belong to the page: files the user confirmed
// still go to the Trash when the page is closed half-way.
struct DetectionPage::BulkDeletion
{
    QStringList paths; // what the user saw marked and confirmed
    // Index of the next path to request. It moves on before the request is made, so the callback
    // continues with the following file.
    int next = 0;
    int deleted = 0;
    int refused = 0;
    QStringList moved; // in the Trash now, for "Undo"
    // The page's state from before the first file went, shared with the undo action so that it
    // outlives this run.
    std::shared_ptr<const DetectionState::Snapshot> before;
    // Both pointers turn null when their object goes: without the page the run continues, without
    // the application it stops.
    QPointer<DetectionPage> page;
    QPointer<Application> app;
};

// Creates the widgets mostly without texts, then connects them. The retranslate at the end fills
// the texts in and does the first refresh, so a widget used by either has to be created before
// that point.
DetectionPage::DetectionPage(Application& app, QWidget* parent) : Page(app, parent)
{
    setObjectName(QStringLiteral("detectionPage"));
    addHeader(true);

    // Method, start and progress.
    m_detectionCard = new SectionCard(IconKind::search, content());
    QVBoxLayout* detection = m_detectionCard->contentLayout();
    m_modeHeading = new QLabel(m_detectionCard);
    m_modeHeading->setTextFormat(Qt::PlainText);
    m_modeHeading->setObjectName(QStringLiteral("detectionModeLabel"));
    m_modeHeading->setProperty("role", QStringLiteral("heading"));
    detection->addWidget(m_modeHeading);
    m_modeCards = new ModeCardsBox(app.methods(), m_detectionCard);
    detection->addWidget(m_modeCards);

    // The settings panel of the selected method (audio, visual perception, semantic) is
    // placed here by its own subsystem; size and hash matching have none.
    m_panelSlot = new QWidget(m_detectionCard);
    m_panelSlot->setObjectName(QStringLiteral("modeSettingsPanelSlot"));
    auto* panelLayout = new QVBoxLayout(m_panelSlot);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_panelSlot->hide();
    detection->addWidget(m_panelSlot);
    const auto& factories = app.modePanels();
    // In the order of the methods, so that the tab order follows the cards.
    for (const DetectionMethod& method : app.methods().methods()) {
        // Panels are stored under the method's mode as an int, the same key that refresh,
        // startDetection and chooseMode use to find them. A method without a factory has no panel.
        const auto it = factories.constFind(int(method.mode));
        if (it == factories.cend())
            continue;
        // The factory gets the page while it is still being built: the start button, the group
        // list and the connections do not exist yet, so a panel must not use them here.
        QWidget* panel = it->make(app, *this);
        panel->setParent(m_panelSlot);
        panel->hide();
        panelLayout->addWidget(panel);
        m_panels.insert(it.key(), panel);
    }

    m_start = new AccentButton(IconKind::search, m_detectionCard);
    m_start->setObjectName(QStringLiteral("startDetectionButton"));
    m_start->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    detection->addWidget(m_start);
    m_startBlocked = new QLabel(m_detectionCard);
    m_startBlocked->setObjectName(QStringLiteral("startBlockedLabel"));
    m_startBlocked->setTextFormat(Qt::PlainText);
    m_startBlocked->setProperty("role", QStringLiteral("muted"));
    m_startBlocked->setWordWrap(true);
    m_startBlocked->hide();
    detection->addWidget(m_startBlocked);
    // A panel tells when its method can run; the page asks the one of the selected method.
    for (QWidget* panel : std::as_const(m_panels))
        if (auto* settings = qobject_cast<MethodSettingsPanel*>(panel))
            connect(settings, &MethodSettingsPanel::refreshed, this, &DetectionPage::refreshStart);

    m_progressRow = new QWidget(m_detectionCard);
    m_progressRow->setObjectName(QStringLiteral("progressRow"));
    auto* progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(14);
    m_progressBar = new DetectionProgressBar(m_progressRow);
    progress->addWidget(m_progressBar, 1, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->setContentsMargins(0, 0, 0, 0);
    m_progressLine = new QLabel(m_progressRow);
    m_progressLine->setObjectName(QStringLiteral("progressTextLabel"));
    m_progressLine->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_progressDetail = new QLabel(m_progressRow);
    m_progressDetail->setTextFormat(Qt::PlainText);
    m_progressDetail->setObjectName(QStringLiteral("progressDetailLabel"));
    m_progressDetail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    texts->addWidget(m_progressLine);
    texts->addWidget(m_progressDetail);
    progress->addLayout(texts);
    m_stop = new QPushButton(m_progressRow);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setProperty("variant", QStringLiteral("danger"));
    m_stop->setCursor(Qt::PointingHandCursor);
    m_stop->setMinimumWidth(84);
    progress->addWidget(m_stop, 0, Qt::AlignVCenter);
    m_progressRow->hide();
    detection->addWidget(m_progressRow);
    // Refreshes the progress once a second, so that the time shown moves on even while the state
    // reports no change.
    m_runTick = new QTimer(this);
    m_runTick->setInterval(1000);
    connect(m_runTick, &QTimer::timeout, this, [this] {
        if (m_state.isDetecting)
            refreshProgress();
    });
    contentLayout()->addWidget(m_detectionCard);

    // Summary and bulk actions.
    m_summaryCard = new SectionCard(IconKind::chart, content());
    m_summaryRow = new ResponsiveBox(kSummaryWideWidth, m_summaryCard);
    m_summaryRow->setObjectName(QStringLiteral("summaryRow"));
    m_summaryRow->boxLayout()->setSpacing(14);
    m_summaryLine = new QLabel(m_summaryRow);
    m_summaryLine->setTextFormat(Qt::PlainText);
    m_summaryLine->setObjectName(QStringLiteral("summaryLabel"));
    m_summaryLine->setWordWrap(true);
    m_summaryLine->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto* actions = new QWidget(m_summaryRow);
    actions->setObjectName(QStringLiteral("summaryActions"));
    auto* actionFlow = new FlowLayout(12, 10, actions);
    actionFlow->setContentsMargins(0, 0, 0, 0);
    m_save = new GradientActionButton(IconKind::save, kSaveGradientStart, kSaveGradientEnd, actions);
    m_save->setObjectName(QStringLiteral("saveResultsButton"));
    m_deleteMarked =
        new GradientActionButton(IconKind::trash, kDeleteGradientStart, kDeleteGradientEnd, actions);
    m_deleteMarked->setObjectName(QStringLiteral("deleteMarkedButton"));
    actionFlow->addWidget(m_save);
    actionFlow->addWidget(m_deleteMarked);
    m_summaryRow->boxLayout()->addWidget(m_summaryLine, 1);
    m_summaryRow->boxLayout()->addWidget(actions, 0);
    m_summaryRow->setModeHandler([this, actions](bool wide) {
        // One row: the line takes the free space; stacked: the buttons wrap under it.
        m_summaryRow->boxLayout()->setAlignment(m_summaryLine, wide ? Qt::AlignVCenter : Qt::Alignment());
        m_summaryRow->boxLayout()->setStretchFactor(actions, wide ? 0 : 1);
    });
    m_summaryCard->contentLayout()->addWidget(m_summaryRow);
    m_summaryCard->hide();
    contentLayout()->addWidget(m_summaryCard);

    // Groups.
    m_groupsCard = new SectionCard(IconKind::copy, content());
    m_deselectAll = new QPushButton(m_groupsCard);
    m_deselectAll->setObjectName(QStringLiteral("deselectAllButton"));
    m_deselectAll->setProperty("variant", QStringLiteral("text"));
    m_deselectAll->setCursor(Qt::PointingHandCursor);
    m_resetSelection = new QPushButton(m_groupsCard);
    m_resetSelection->setObjectName(QStringLiteral("resetSelectionButton"));
    m_resetSelection->setProperty("variant", QStringLiteral("text"));
    m_resetSelection->setCursor(Qt::PointingHandCursor);
    m_groupsCard->addTrailing(m_deselectAll);
    m_groupsCard->addTrailing(m_resetSelection);
    // Size groups are only candidates: one line says so and offers to compare contents.
    m_sizeNote = new QWidget(m_groupsCard);
    m_sizeNote->setObjectName(QStringLiteral("sizeOnlyNote"));
    auto* note = new QHBoxLayout(m_sizeNote);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(10);
    m_sizeNoteIcon = new QLabel(m_sizeNote);
    m_sizeNoteIcon->setFixedSize(18, 18);
    m_sizeNoteText = new QLabel(m_sizeNote);
    m_sizeNoteText->setTextFormat(Qt::PlainText);
    m_sizeNoteText->setObjectName(QStringLiteral("sizeOnlyNoteLabel"));
    m_sizeNoteText->setProperty("role", QStringLiteral("muted"));
    m_sizeNoteText->setWordWrap(true);
    m_checkContents = new QPushButton(m_sizeNote);
    m_checkContents->setObjectName(QStringLiteral("checkContentsButton"));
    m_checkContents->setCursor(Qt::PointingHandCursor);
    note->addWidget(m_sizeNoteIcon, 0, Qt::AlignVCenter);
    note->addWidget(m_sizeNoteText, 1, Qt::AlignVCenter);
    note->addWidget(m_checkContents, 0, Qt::AlignVCenter);
    m_sizeNote->hide();
    m_groupsCard->contentLayout()->addWidget(m_sizeNote);
    m_keepBox = new KeepRuleBox(m_groupsCard);
    m_keepBox->showSettings(app.settings().settings());
    m_groupsCard->contentLayout()->addWidget(m_keepBox);
    m_notDuplicatesBox = new NotDuplicatesBox(m_groupsCard);
    m_groupsCard->contentLayout()->addWidget(m_notDuplicatesBox);
    m_groupArea = new QFrame(m_groupsCard);
    m_groupArea->setObjectName(QStringLiteral("groupAreaFrame"));
    m_groupStack = new QStackedLayout(m_groupArea);
    // One free pixel on each side leaves room for the border that restyleGroupArea gives the
    // frame.
    m_groupStack->setContentsMargins(1, 1, 1, 1);
    m_groupList = new GroupListView(m_groupArea);
    m_emptyLabel = new QLabel(m_groupArea);
    m_emptyLabel->setTextFormat(Qt::PlainText);
    m_emptyLabel->setObjectName(QStringLiteral("emptyGroupsLabel"));
    m_emptyLabel->setProperty("role", QStringLiteral("muted"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setMinimumHeight(kEmptyAreaHeight);
    if (app.thumbnailsEnabled()) {
        // Thumbnails are requested in device pixels: at a ratio of 2 they are twice the row's
        // frame in both directions. The ratio is not allowed below 1, so they are never smaller
        // than the frame.
        const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
        m_thumbnails = std::make_unique<ThumbnailLoader>(
            app.thumbnailPool(),
            QSize(GroupFileRow::kFrameWidth, GroupFileRow::kFrameHeight) * std::max<qreal>(1.0, ratio));
        m_groupList->setThumbnailLoader(m_thumbnails.get());
    }
    m_groupStack->addWidget(m_groupList);
    m_groupStack->addWidget(m_emptyLabel);
    m_groupsCard->contentLayout()->addWidget(m_groupArea);
    contentLayout()->addWidget(m_groupsCard);
    contentLayout()->addStretch(1);
    // The page scrolls the groups with everything else.
    m_groupList->setOuterScrollArea(scrollArea());
    m_groupList->setReferenceFolders(app.settings().settings().reference_folders);
    restyleGroupArea();

    connect(m_modeCards, &ModeCardsBox::modeClicked, this, &DetectionPage::chooseMode);
    connect(m_start, &QPushButton::clicked, this, &DetectionPage::startDetection);
    connect(m_stop, &QPushButton::clicked, this, &DetectionPage::stopDetection);
    connect(m_checkContents, &QPushButton::clicked, this, &DetectionPage::checkContents);
    connect(m_deselectAll, &QPushButton::clicked, this, &DetectionPage::deselectAll);
    connect(m_resetSelection, &QPushButton::clicked, this, &DetectionPage::resetSelection);
    connect(m_keepBox, &KeepRuleBox::rulesChosen, this, &DetectionPage::chooseKeepRules);
    connect(m_keepBox, &KeepRuleBox::preferredFolderRequested, this, &DetectionPage::choosePreferredFolder);
    connect(m_keepBox, &KeepRuleBox::addReferenceRequested, this, [this] {
        // The constructor's parameter hides the app() method and is not captured, so the lambdas
        // here reach the application through this.
        DirectoryChooser* chooser = this->app().platform().directoryChooser;
        if (!chooser)
            return;
        const QString scanned = this->app().scan().state().directory.value_or(QString());
        if (const std::optional<QString> folder =
                chooser->chooseDirectory(tr("Choose a Reference Folder"), scanned))
            addReferenceFolder(*folder);
    });
    connect(m_keepBox, &KeepRuleBox::removeReferenceRequested, this, &DetectionPage::removeReferenceFolder);
    connect(m_save, &QPushButton::clicked, this, &DetectionPage::saveDuplicateReport);
    connect(m_deleteMarked, &QPushButton::clicked, this, &DetectionPage::deleteMarkedFiles);
    connect(&app.cacheMeter(), &CacheMeter::measured, this, &DetectionPage::showCacheFigures);
    connect(m_groupList, &GroupListView::markToggled, this, &DetectionPage::setMarked);
    connect(m_groupList, &GroupListView::openRequested, this,
            [this](const VideoFile& f) { this->app().fileActions().openFile(f.path); });
    connect(m_groupList, &GroupListView::revealRequested, this,
            [this](const VideoFile& f) { this->app().fileActions().revealInFolder(f.path); });
    connect(m_groupList, &GroupListView::deleteRequested, this, &DetectionPage::deleteFile);
    connect(m_groupList, &GroupListView::dismissRequested, this, &DetectionPage::dismissGroup);
    connect(m_groupList, &GroupListView::compareRequested, this, &DetectionPage::compareGroup);
    connect(m_notDuplicatesBox, &NotDuplicatesBox::forgetRequested, this, &DetectionPage::forgetDecision);
    connect(m_notDuplicatesBox, &NotDuplicatesBox::forgetAllRequested, this,
            &DetectionPage::forgetAllDecisions);
    // The link that keeps the page up to date: actions change m_state and leave the redrawing to
    // refresh.
    connect(&m_state, &DetectionState::changed, this, &DetectionPage::refresh);
    connect(&m_state, &DetectionState::messageShown, this,
            [this](const QString& text, int durationMs) { showMessage(text, durationMs); });
    connect(&m_state, &DetectionState::noticeShown, this,
            [this](DetectionNotice notice) { showMessage(noticeText(notice)); });
    // The summary's language follows the settings, which may change before the translator.
    connect(&app.settings(), &SettingsController::settingsChanged, this, [this](const AppSettings& settings) {
        m_keepBox->showSettings(settings);
        m_groupList->setReferenceFolders(settings.reference_folders);
        retranslate();
    });

    retranslate();
}

DetectionPage::~DetectionPage()
{
    // The rows let go of their requests before the loader closes its share of the pool.
    m_groupList->setThumbnailLoader(nullptr);
}

bool DetectionPage::english() const
{
    return app().settings().settings().isEnglish();
}

ModeCard* DetectionPage::modeCard(DuplicateMode mode) const
{
    return m_modeCards->card(mode);
}

// Whole milliseconds up to 999, seconds with two decimals above. 1234567 microseconds become 1234
// ms and read as 1.23 s; an unknown time is a dash.
QString DetectionPage::detectionTimeText(std::optional<std::chrono::microseconds> elapsed)
{
    if (!elapsed)
        return QStringLiteral("-");
    const qint64 ms = elapsed->count() / 1000;
    if (ms > 999)
        return tr("%1 s").arg(QString::number(double(ms) / 1000.0, 'f', 2));
    return tr("%1 ms").arg(ms);
}

QString DetectionPage::summaryText(qsizetype groups, qint64 savings,
                                   std::optional<std::chrono::microseconds> elapsed, qint64 unexamined)
{
    // The last two texts go into one arg call, which places both at once. In separate calls, a
    // percent sign and digit inside the first could be taken for a placeholder by the second.
    QString text = tr("Found %1 duplicate group(s) | Save %2 by deleting | Scan time: %3")
                       .arg(groups)
                       .arg(formatFileSize(savings), detectionTimeText(elapsed));
    if (unexamined > 0)
        text += QStringLiteral(" | ") + tr("%1 file(s) could not be examined").arg(unexamined);
    return text;
}

QString DetectionPage::noticeText(DetectionNotice notice)
{
    switch (notice) {
    case DetectionNotice::resultsNotCached:
        return tr("Results could not be cached");
    }
    return {};
}

// Only the first show starts the work of afterOpen; coming back to the page keeps the results that
// are there.
void DetectionPage::showEvent(QShowEvent* event)
{
    Page::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    // Queued behind the paint of the first frame.
    QTimer::singleShot(0, this, &DetectionPage::afterOpen);
}

void DetectionPage::afterOpen()
{
    // Size matching of the current scan, at once and without a rescan.
    app().detection().startDetection(m_state, false);
    refreshCacheFigures();
    // Tells the panels that the page is open. Both the hook and the panel are optional, so each is
    // checked first.
    const auto& factories = app().modePanels();
    for (auto it = factories.cbegin(); it != factories.cend(); ++it)
        if (it->opened)
            if (QWidget* panel = m_panels.value(it.key()))
                it->opened(panel);
}

void DetectionPage::refreshCacheFigures()
{
    // Measured off the event loop; showCacheFigures takes the answer.
    app().refreshCacheFigures();
}

void DetectionPage::showCacheFigures(const CacheFigures& figures)
{
    m_state.update([&](DetectionState& s) { s.cacheFigures = figures; });
}

// Swaps the results on show along with the method: those of the old mode are stored, and those
// kept for the new one come back. Does nothing but redraw during a run or for the current mode.
void DetectionPage::chooseMode(DuplicateMode mode)
{
    if (m_state.isDetecting || mode == m_state.mode) {
        refresh(); // a click on the radio mark of the current card leaves it set
        return;
    }
    DetectionOrchestrator& orchestrator = app().detection();
    m_state.update([&](DetectionState& s) {
        // The result key is computed from the state, so the save has to come before the mode
        // changes and the restore after it. In another order, results would be filed under the
        // wrong method.
        s.saveResults(orchestrator.currentResultKey(s));
        s.mode = mode;
        s.restoreResults(orchestrator.currentResultKey(s));
    });
    // The panel's hook runs once the state has switched, so it already sees the new mode;
    // modeChanged follows last.
    if (const auto it = app().modePanels().constFind(int(mode));
        it != app().modePanels().cend() && it->chosen)
        if (QWidget* panel = m_panels.value(int(mode)))
            it->chosen(panel);
    emit modeChanged(mode);
}

// Works only for a method that names a closer one in checkedBy, and only while groups are on show
// and no run is going.
void DetectionPage::checkContents()
{
    const DetectionMethod* method = app().methods().find(m_state.mode);
    if (m_state.isDetecting || !method || !method->checkedBy || m_state.groups->isEmpty())
        return;
    // The closer method is run over the files of the groups alone (Hash Match over size
    // groups: it reads only files that share their size with another, so it finds what it
    // would over the whole scan, without a rescan).
    VideoFileList files;
    // A file may be a member of more than one group; this set passes it on once.
    QSet<QString> listed;
    for (const DuplicateGroup& group : *m_state.groups)
        for (const VideoFile& file : group.files)
            if (!listed.contains(file.path)) {
                listed.insert(file.path);
                files.append(file);
            }
    // The files had to be gathered before this call, because chooseMode replaces m_state.groups
    // with the results of the other method.
    chooseMode(*method->checkedBy);
    app().detection().startDetectionOn(m_state, std::move(files));
}

void DetectionPage::startDetection()
{
    // Asks the panel again instead of relying on the disabled button, so a call from elsewhere
    // meets the same condition. A method without such a panel is not held back.
    if (const auto* panel = qobject_cast<const MethodSettingsPanel*>(m_panels.value(int(m_state.mode))))
        if (!panel->startBlockedReason().isEmpty())
            return;
    app().detection().startDetection(m_state, true);
}

void DetectionPage::stopDetection()
{
    m_state.requestStop();
}

// Empties the shared set in place and keeps the pointer, so refreshGroups merely updates the marks
// and does not rebuild the rows. The notes that m_marks holds about this set are dropped along
// with its contents.
void DetectionPage::deselectAll()
{
    m_marks.forget(m_state.deletionSelection);
    m_state.update([](DetectionState& s) { s.deletionSelection->clear(); });
}

// Puts back the marks that the keep rules give for the present groups and discards those set by
// hand. An unknown method is treated like one that marks copies.
void DetectionPage::resetSelection()
{
    m_marks.forget(m_state.deletionSelection);
    const DetectionMethod* method = app().methods().find(m_state.mode);
    const KeepPolicy policy = KeepPolicy::of(app().settings().settings());
    m_state.update([method, &policy](DetectionState& s) {
        // The rule picks the copy kept; a method that marks no copies starts with no mark.
        *s.deletionSelection = !method || method->marksCopies ? policy.marks(*s.groups) : PathSet();
    });
}

// Brings groups and marks in line with the settings after a rule or folder has changed. Groups in
// which the policy sees no work are removed; the marks are then computed from the ones that
// remain, so the order of the two steps matters.
void DetectionPage::applyKeepRule()
{
    const DetectionMethod* method = app().methods().find(m_state.mode);
    const KeepPolicy policy = KeepPolicy::of(app().settings().settings());
    m_marks.forget(m_state.deletionSelection);
    m_state.update([&](DetectionState& s) {
        // In place: the result memory shares the list, as after a deletion.
        const qsizetype before = s.groups->size();
        s.groups->removeIf([&policy](const DuplicateGroup& g) { return !policy.hasWork(g); });
        // The list object stays the same, so refreshGroups cannot tell from the pointer that
        // groups are gone and needs this flag.
        if (s.groups->size() != before)
            m_groupsDirty = true;
        if (!method || method->marksCopies)
            *s.deletionSelection = policy.marks(*s.groups);
        else
            s.deletionSelection->removeIf(
                [&policy](const QString& path) { return policy.isReference(path); });
    });
    // Called here too, because refreshGroups updates these figures only when it reloads or
    // rebuilds the list, and a new rule can change them with the groups left as they are.
    refreshKeepFigures();
}

// The settings have to change first: applyKeepRule builds its policy from them.
void DetectionPage::chooseKeepRules(const QStringList& names)
{
    app().settings().change([&names](AppSettings& s) { s.keep_rules = names; });
    applyKeepRule();
}

// Opens the folder chooser at the present preferred folder, or at the scanned folder if none is
// set. The choice replaces the whole list of preferred folders; a cancelled dialog changes
// nothing.
void DetectionPage::choosePreferredFolder()
{
    DirectoryChooser* chooser = app().platform().directoryChooser;
    if (!chooser)
        return;
    const AppSettings& current = app().settings().settings();
    const QString start = current.keep_preferred_folders.isEmpty()
                              ? app().scan().state().directory.value_or(QString())
                              : current.keep_preferred_folders.first();
    const std::optional<QString> folder = chooser->chooseDirectory(tr("Choose a Preferred Folder"), start);
    if (!folder)
        return;
    // The path is made absolute and normalized before it is stored, so the setting does not depend
    // on how the dialog spelled it.
    const QString chosen = absoluteNormalizedPath(*folder);
    app().settings().change([&chosen](AppSettings& s) { s.keep_preferred_folders = {chosen}; });
    applyKeepRule();
}

// Adds a folder whose files are to be kept as reference copies. A folder outside the scanned one
// is refused with a message, and one already listed is ignored; without a scanned folder the place
// is not checked.
void DetectionPage::addReferenceFolder(const QString& folder)
{
    // Normalizing comes first because both the test for the scanned folder and the search for a
    // duplicate entry compare this text.
    const QString chosen = absoluteNormalizedPath(folder);
    const std::optional<QString> scanned = app().scan().state().directory;
    // Only a folder of this library can hold its reference copies.
    if (scanned && !scanned->trimmed().isEmpty() && !isInFolder(chosen, *scanned)) {
        showMessage(tr("Choose a folder inside the scanned folder"));
        return;
    }
    if (app().settings().settings().reference_folders.contains(chosen))
        return;
    app().settings().change([&chosen](AppSettings& s) { s.reference_folders.append(chosen); });
    applyKeepRule();
}

// Matches the stored text exactly, so the folder has to be passed as the settings hold it.
void DetectionPage::removeReferenceFolder(const QString& folder)
{
    app().settings().change([&folder](AppSettings& s) { s.reference_folders.removeAll(folder); });
    applyKeepRule();
}

// Shows how many files, and how many bytes, the keep rules would mark. This is computed from the
// policy and not from the present selection, so marks set by hand do not change it.
void DetectionPage::refreshKeepFigures()
{
    const DetectionMethod* method = app().methods().find(m_state.mode);
    const bool marks = !method || method->marksCopies;
    qsizetype files = 0;
    qint64 bytes = 0;
    if (marks) {
        const PathSet marked = KeepPolicy::of(app().settings().settings()).marks(*m_state.groups);
        // Counts a file once even if several groups contain it: a marked file of 700 bytes in two
        // groups adds 1 file and 700 bytes.
        QSet<QString> counted;
        for (const DuplicateGroup& g : *m_state.groups)
            for (const VideoFile& f : g.files)
                if (marked.contains(f.path) && !counted.contains(f.path)) {
                    counted.insert(f.path);
                    ++files;
                    bytes += f.size;
                }
    }
    // The last argument tells the box that the method marks no copies; both figures are then 0.
    m_keepBox->showMarkedFigures(files, bytes, !marks);
}

// Marks from the group list and from the compare dialog both arrive here, so this is where a
// request for a reference copy is turned down. Unmarking is not restricted.
void DetectionPage::setMarked(const QString& path, bool marked)
{
    if (marked && KeepPolicy::of(app().settings().settings()).isReference(path))
        return; // reference copies are never marked
    if (marked)
        m_marks.noteMarked(m_state.deletionSelection, path);
    m_state.update([&](DetectionState& s) {
        if (marked)
            s.deletionSelection->insert(path);
        else
            s.deletionSelection->remove(path);
    });
}

// Records that the files of a group are not duplicates and hides the groups this covers. An index
// that no longer fits the list, or a run in progress, makes it return without effect.
void DetectionPage::dismissGroup(int groupIndex)
{
    if (m_state.isDetecting || groupIndex < 0 || groupIndex >= m_state.groups->size())
        return;
    NotDuplicateStore& store = app().notDuplicates();
    // The store must know the decision before the update below, since covers() asks it for each
    // group. A failure concerns the saving alone: the groups are hidden either way, and the
    // message says the decision may not last beyond this session.
    const std::optional<QString> failure =
        store.dismiss(m_state.groups->at(groupIndex), m_state.mode, app().now().toMSecsSinceEpoch());
    m_state.update([&](DetectionState& s) {
        // Every result the page holds: the same files found by another method go too.
        if (s.dropGroups([&store](const DuplicateGroup& g) { return store.covers(g); }))
            m_groupsDirty = true;
        ++s.dismissedCount;
    });
    refreshKeepFigures();
    refreshDecisions();
    if (failure)
        showMessage(tr("Could not remember the decision after this session: %1").arg(*failure),
                    kLongMessageMs);
    else
        showMessage(tr("These files will not be grouped as duplicates again"));
}

CompareDialog* DetectionPage::compareDialog() const
{
    return m_compare.data();
}

// Keeps one compare dialog at a time by closing the previous one. The dialog gets its own copy of
// the group, so the list may change while it is open.
void DetectionPage::compareGroup(int groupIndex)
{
    if (groupIndex < 0 || groupIndex >= m_state.groups->size())
        return;
    if (m_compare)
        m_compare->close();
    CompareDialog::Marks marks;
    const QPointer<DetectionPage> self(this);
    // Looks in the current selection on each call, so the dialog follows marks made on the page.
    // The guarded pointer makes both callbacks answer no once the page is gone.
    marks.isMarked = [self](const QString& path) {
        return self && self->m_state.deletionSelection->contains(path);
    };
    marks.isReference = [self](const QString& path) {
        return self && KeepPolicy::of(self->app().settings().settings()).isReference(path);
    };
    m_compare = new CompareDialog(app(), m_state.groups->at(groupIndex), groupIndex, std::move(marks), this);
    connect(m_compare, &CompareDialog::openRequested, this,
            [this](const QString& path) { this->app().fileActions().openFile(path); });
    connect(m_compare, &CompareDialog::markRequested, this, &DetectionPage::setMarked);
    // Has the dialog redraw its mark buttons after a change of the state. With the dialog as
    // receiver, the connection ends when the dialog is deleted.
    connect(&m_state, &DetectionState::changed, m_compare, &CompareDialog::refreshMarks);
    m_compare->show();
}

// Removes one decision by its place in the store. Groups hidden because of it do not return at
// once; the next detection can form them again.
void DetectionPage::forgetDecision(int index)
{
    if (const std::optional<QString> failure = app().notDuplicates().forget(index))
        showMessage(tr("Error saving: ") + *failure);
    else
        showMessage(tr("Forgotten: the files can be grouped again from the next detection"));
    refreshDecisions();
}

// Asks first, and treats a missing dialog like a refusal. With no decisions stored there is
// nothing to ask about.
void DetectionPage::forgetAllDecisions()
{
    if (app().notDuplicates().isEmpty())
        return;
    ConfirmDialog* confirm = app().platform().confirmDialog;
    if (!confirm || !confirm->confirm(ConfirmRequest{tr("Forget All"),
                                                     tr("Forget every \"Not Duplicates\" decision?"),
                                                     tr("Forget All"),
                                                     tr("Cancel"),
                                                     {},
                                                     {},
                                                     false}))
        return;
    if (const std::optional<QString> failure = app().notDuplicates().forgetAll())
        showMessage(tr("Error saving: ") + *failure);
    else
        showMessage(tr("Forgotten: the files can be grouped again from the next detection"));
    refreshDecisions();
}

void DetectionPage::refreshDecisions()
{
    const bool en = english();
    // Entries keep the order of the store, because forgetDecision hands the index it gets from the
    // box straight to the store.
    QList<NotDuplicatesBox::Entry> entries;
    for (const NotDuplicateDecision& d : app().notDuplicates().decisions()) {
        QStringList names;
        QStringList paths;
        for (const NotDuplicateDecision::Member& m : d.members) {
            names << pathBaseName(m.path);
            paths << m.path;
        }
        const DetectionMethod* method = app().methods().find(d.mode);
        const QString day =
            QDateTime::fromMSecsSinceEpoch(d.decidedMs).toString(QStringLiteral("yyyy-MM-dd"));
        entries.append({names.join(QStringLiteral(", ")),
                        method ? methodLabel(*method, en) + QStringLiteral(", ") + day : day,
                        paths.join(QLatin1Char('\n'))});
    }
    m_notDuplicatesBox->showEntries(entries);
}

// Takes a file that has gone to the Trash out of the state, for single and bulk deletions alike.
// The rebuild is requested only if forgetFile reports a change.
void DetectionPage::removeDeletedFile(const QString& path)
{
    m_state.update([&](DetectionState& s) {
        if (s.forgetFile(path))
            m_groupsDirty = true;
    });
}

// Builds the question for one file or many. The paths are counted together against the groups:
// with all three members of a group among them, that group adds 1 to the warning, while two of the
// three add nothing.
ConfirmRequest DetectionPage::deletionRequest(const QString& text, const PathSet& paths) const
{
    ConfirmRequest request{tr("Confirm Delete"), text, tr("Delete"), tr("Cancel"), {}, {}, false};
    // Keeping one file of each group is the point of the page: taking a whole group is said
    // out loud, and a bare Enter does not do it.
    if (const qsizetype whole = groupsLosingEveryFile(*m_state.groups, paths); whole > 0) {
        request.warning = tr("This removes every copy in %1 group(s).").arg(whole);
        request.cancelIsDefault = true;
    }
    return request;
}

// Moves one file to the Trash after a confirmation; a reference copy is passed over without a
// question. The file leaves the list only once the Trash request has reported success.
void DetectionPage::deleteFile(const VideoFile& file)
{
    if (KeepPolicy::of(app().settings().settings()).isReference(file.path))
        return;
    ConfirmDialog* confirm = app().platform().confirmDialog;
    // Nothing leaves the disk without an explicit yes.
    if (!confirm ||
        !confirm->confirm(deletionRequest(tr("Move this file to Trash?\n\n%1").arg(file.name), {file.path})))
        return;
    QPointer<DetectionPage> self(this);
    // Copied because the answer arrives through a callback, when the caller's file object may have
    // changed or gone.
    const QString path = file.path;
    // Taken before the request, as undo needs the groups and marks that still contain the file.
    auto before = std::make_shared<const DetectionState::Snapshot>(m_state.snapshot());
    app().fileActions().requestTrash(path, [self, path, before](bool moved) {
        if (!self)
            return;
        if (!moved) {
            self->showMessage(tr("Error deleting file"));
            return;
        }
        try {
            self->removeDeletedFile(path);
        } catch (...) {
            self->showMessage(tr("Error deleting file"));
            return;
        }
        self->offerUndo(tr("File moved to Trash"), {path}, before);
    });
}

// Starts the deletion of the marked files, unless nothing is marked or another bulk run is still
// going. The run object is shared between the callbacks and goes on its own from here.
void DetectionPage::deleteMarkedFiles()
{
    const qsizetype n = m_state.deletionSelection->size();
    if (n == 0 || m_bulkRunning)
        return;
    ConfirmDialog* confirm = app().platform().confirmDialog;
    if (!confirm)
        return;
    // What the person confirms is exactly what goes, in this order.
    const QStringList paths = m_marks.ordered(m_state.deletionSelection, *m_state.groups);
    ConfirmRequest request =
        deletionRequest(tr("Move %1 file(s) to Trash?").arg(n), *m_state.deletionSelection);
    request.items = paths;
    if (!confirm->confirm(request))
        return;
    auto run = std::make_shared<BulkDeletion>();
    run->paths = paths;
    run->page = this;
    run->app = &app();
    run->before = std::make_shared<const DetectionState::Snapshot>(m_state.snapshot());
    // Set before the refresh, which disables the delete button on seeing it; finishBulkDeletion
    // clears it again.
    m_bulkRunning = true;
    refresh();
    continueBulkDeletion(run);
}

// Handles one file and is called again from that file's callback, so requests follow one another
// and do not pile up. With three paths the fourth call finds next at 3 and finishes. It uses no
// page of its own, only run->page when that still exists.
void DetectionPage::continueBulkDeletion(const std::shared_ptr<BulkDeletion>& run)
{
    if (run->next >= run->paths.size()) {
        if (run->page)
            run->page->finishBulkDeletion(*run);
        return;
    }
    // Without the application there is nothing left to carry out the request, so the run ends
    // here.
    if (!run->app)
        return;
    const QString path = run->paths.at(run->next++);
    run->app->fileActions().requestTrash(path, [run, path](bool moved) {
        // A refused file is still on disk: it stays listed and marked, as after a single
        // deletion. A failing file does not stop the others.
        if (moved) {
            ++run->deleted;
            run->moved.append(path);
            if (run->page) {
                // The file is already in the Trash at this point. An exception from updating the
                // page is swallowed so that the remaining files still get their turn.
                try {
                    run->page->removeDeletedFile(path);
                } catch (...) {
                }
            }
        } else {
            ++run->refused;
        }
        continueBulkDeletion(run);
    });
}

// Clears the running flag before the refresh, so that the delete button can become available
// again. Undo is offered for the files that were really moved, not for the refused ones.
void DetectionPage::finishBulkDeletion(const BulkDeletion& run)
{
    m_bulkRunning = false;
    refresh();
    if (run.refused > 0)
        offerUndo(tr("Deleted %1 file(s), %2 could not be moved to Trash").arg(run.deleted).arg(run.refused),
                  run.moved, run.before);
    else
        offerUndo(tr("Deleted %1 file(s)").arg(run.deleted), run.moved, run.before);
    emit bulkDeletionFinished(run.deleted);
}

// Shows the result with an undo button, or as a plain message if no file was moved. The action
// holds its own copies of the paths and a share of the snapshot, so it does not depend on the run
// or on the page.
void DetectionPage::offerUndo(const QString& text, const QStringList& trashed,
                              std::shared_ptr<const DetectionState::Snapshot> before)
{
    if (trashed.isEmpty() || !before) {
        showMessage(text);
        return;
    }
    QPointer<DetectionPage> self(this);
    showMessage(text, kUndoMessageMs, tr("Undo"), [self, trashed, before] {
        if (self)
            self->undoDeletion(trashed, *before);
        else
            for (const QString& path : trashed)
                restoreFromTrash(path); // the page is gone: the files come back all the same
    });
}

// Brings files back from the Trash one by one and sorts them by outcome. The page's state is
// touched only if at least one file returned; the message names what could not be restored.
void DetectionPage::undoDeletion(const QStringList& trashed, const DetectionState::Snapshot& before)
{
    QStringList restored;
    QStringList taken;
    QStringList lost;
    for (const QString& path : trashed) {
        switch (restoreFromTrash(path)) {
        case RestoreOutcome::restored:
            restored << path;
            break;
        case RestoreOutcome::placeTaken:
            taken << pathBaseName(path);
            break;
        case RestoreOutcome::notInTrash:
        case RestoreOutcome::failed:
            lost << pathBaseName(path);
            break;
        }
    }
    if (!restored.isEmpty()) {
        m_state.update([&](DetectionState& s) {
            // The groups and marks as they were; files that stay in the Trash leave them again.
            s.restore(before);
            for (const QString& path : trashed)
                if (!restored.contains(path))
                    s.forgetFile(path);
            m_groupsDirty = true;
        });
        refreshKeepFigures();
    }
    QStringList parts;
    if (!restored.isEmpty())
        parts << tr("Restored %1 file(s) from the Trash").arg(restored.size());
    if (!taken.isEmpty())
        parts << tr("Left in the Trash, its place is taken now: %1").arg(taken.join(QStringLiteral(", ")));
    if (!lost.isEmpty())
        parts << tr("Not found in the Trash: %1").arg(lost.join(QStringLiteral(", ")));
    // A message that names files left behind stays for the longer time, so there is a chance to
    // read the names.
    showMessage(parts.join(QStringLiteral(" | ")),
                taken.isEmpty() && lost.isEmpty() ? kMessageMs : kLongMessageMs);
}

// Writes a text report of what the page shows now, including the current marks and the files left
// out of the comparison. A cancelled dialog or an unknown method ends it without a file.
void DetectionPage::saveDuplicateReport()
{
    SaveDialog* dialog = app().platform().saveDialog;
    if (!dialog)
        return;
    std::optional<QString> path = dialog->chooseSaveFile(
        tr("Save Duplicate Results"), duplicateReportFileName(app().now().date()), QStringLiteral("txt"));
    if (!path)
        return;
    path = withDefaultExtension(*path, QStringLiteral("txt"));
    const DetectionMethod* method = app().methods().find(m_state.mode);
    if (!method)
        return;
    DuplicateReportInput input = duplicateReportInput(*method, app().settings().settings());
    input.groups = *m_state.groups;
    input.elapsed = m_state.elapsed;
    input.unexaminedFiles = m_state.unexaminedCount;
    input.unexamined = m_state.unexamined;
    input.notComparable = m_state.notComparable;
    input.marked = *m_state.deletionSelection;
    input.referenceFolders = app().settings().settings().reference_folders;
    // The result holds the reason when writing fails and is empty on success.
    const auto failure = writeFileAtomically(*path, duplicateReportText(input).toUtf8());
    if (failure)
        showMessage(tr("Error saving: ") + *failure);
    else
        showMessage(tr("Results saved to: ") + *path);
}

// Tells a finished run without duplicates from one that has not taken place. The key is computed
// from the state, so the answer belongs to the method and settings in use.
QString DetectionPage::emptyMessage() const
{
    if (m_state.isDetecting)
        return tr("Detecting...");
    const QString key = app().detection().currentResultKey(m_state);
    if (m_state.completedKeys.value(key, false))
        return tr("No duplicates found");
    return tr("Click \"Start Detection\" to begin");
}

// Redraws everything that depends on m_state. It runs after each reported change, so the parts
// that are costly, such as rebuilding the rows, decide for themselves whether they are needed.
void DetectionPage::refresh()
{
    const bool detecting = m_state.isDetecting;
    for (ModeCard* card : m_modeCards->cards()) {
        card->setSelected(card->mode() == m_state.mode);
        card->setEnabled(!detecting);
    }
    QWidget* panel = m_panels.value(int(m_state.mode));
    // The other panels are hidden before the selected one appears, so two of them do not take up
    // room at the same time.
    for (QWidget* p : std::as_const(m_panels))
        if (p != panel)
            p->hide();
    if (panel)
        panel->show();
    m_panelSlot->setVisible(panel != nullptr);
    m_start->setVisible(!detecting);
    m_progressRow->setVisible(detecting);
    // The running timer doubles as the sign that this run has been seen: the clock starts on the
    // first refresh of a run and is not reset by later ones.
    if (detecting && !m_runTick->isActive()) {
        m_runClock.start();
        m_runTick->start();
    } else if (!detecting) {
        m_runTick->stop();
    }
    refreshStart();
    if (detecting)
        refreshProgress();
    refreshSummary();
    refreshGroups();
}

// Enables the start button and shows the reason if the method's panel blocks it. Panels trigger
// this through their refreshed signal; during a run no reason is asked for, since the button is
// hidden.
void DetectionPage::refreshStart()
{
    const auto* panel = qobject_cast<const MethodSettingsPanel*>(m_panels.value(int(m_state.mode)));
    const QString reason = panel && !m_state.isDetecting ? panel->startBlockedReason() : QString();
    m_start->setEnabled(reason.isEmpty());
    m_startBlocked->setText(reason);
    m_startBlocked->setVisible(!reason.isEmpty() && !m_state.isDetecting);
}

// Called by refresh for changes of the state and by the timer in between. Before the clock has
// first been started, the elapsed time is passed as unknown.
void DetectionPage::refreshProgress()
{
    const DetectionProgress p = DetectionProgress::of(
        m_state, app().methods().find(m_state.mode),
        m_runClock.isValid() ? std::optional<qint64>(m_runClock.elapsed()) : std::nullopt);
    m_progressBar->setProgress(p.fraction, p.phaseMark);
    const ThemeColors& c = themeColorsOf(this);
    if (!p.pieces.isEmpty()) {
        QStringList pieces;
        for (qsizetype i = 0; i < p.pieces.size(); ++i) {
            // The line is shown as rich text to emphasise one piece, so each piece is escaped
            // first; a less-than sign in it would otherwise begin a tag.
            const QString escaped = p.pieces[i].toHtmlEscaped();
            pieces.append(i == p.emphasised
                              ? QStringLiteral("<span style=\"font-weight:600; color:%1\">%2</span>")
                                    .arg(c.primary.name(), escaped)
                              : escaped);
        }
        m_progressLine->setTextFormat(Qt::RichText);
        m_progressLine->setText(pieces.join(p.separator.toHtmlEscaped()));
    } else {
        // Switched back because the pieces of an earlier update may have left the label in rich
        // text.
        m_progressLine->setTextFormat(Qt::PlainText);
        m_progressLine->setText(p.firstLine);
    }
    m_progressDetail->setText(p.secondLine);
    m_progressDetail->setVisible(!p.secondLine.isEmpty());
    const int kind = int(p.secondLineKind);
    // Setting a style sheet makes Qt work the widget's style out again, so it is done only when
    // the kind of line changes and not on each tick.
    if (kind != m_secondLineKind) {
        m_secondLineKind = kind;
        QString style;
        switch (p.secondLineKind) {
        case DetectionProgress::SecondLine::note:
            style = QStringLiteral("color: %1; font-size: 12px;").arg(c.textMuted.name());
            break;
        case DetectionProgress::SecondLine::checking:
            style = QStringLiteral("color: %1; font-size: 12px; font-weight: 300;").arg(c.primary.name());
            break;
        case DetectionProgress::SecondLine::on:
            style = QStringLiteral("color: %1; font-size: 12px; font-weight: 600;").arg(c.primary.name());
            break;
        case DetectionProgress::SecondLine::off:
            style = QStringLiteral("color: %1; font-size: 12px;").arg(c.textMuted.name());
            break;
        case DetectionProgress::SecondLine::none:
            break;
        }
        m_progressDetail->setStyleSheet(style);
    }
}

// Builds the summary line, its hover text and the state of the two buttons. During a run the card
// appears only if there are groups; files left out count once the run is over.
void DetectionPage::refreshSummary()
{
    const DuplicateGroupList& groups = *m_state.groups;
    // Files left out are worth a summary even when no group was found.
    const bool leftOut = m_state.unexaminedCount > 0 || !m_state.notComparable.isEmpty();
    m_summaryCard->setVisible(!groups.isEmpty() || (!m_state.isDetecting && leftOut));
    QString summary =
        summaryText(groups.size(), potentialSavings(groups), m_state.elapsed, m_state.unexaminedCount);
    QString notComparableList;
    if (!m_state.notComparable.isEmpty()) {
        // "N file(s) not comparable by sound", the files themselves in the hover text.
        const DetectionMethod* method = app().methods().find(m_state.mode);
        const QString wording =
            method ? methodText(method->notComparableWording, app().settings().settings().isEnglish())
                   : QString();
        summary += QStringLiteral(" | ") + tr("%1 file(s) %2").arg(m_state.notComparable.size()).arg(wording);
        notComparableList = m_state.notComparable.join(QLatin1Char('\n'));
    }
    // The files that could not be examined, each with its reason; a long list is cut so the
    // hover text stays on the screen (the saved report has them all).
    QStringList hover;
    constexpr qsizetype kListedAtMost = 40;
    // With 45 such files the hover text lists 40 and adds a line for the remaining 5.
    for (qsizetype i = 0; i < m_state.unexamined.size() && i < kListedAtMost; ++i)
        hover << m_state.unexamined[i].path + QStringLiteral(" — ") + m_state.unexamined[i].reason;
    if (m_state.unexamined.size() > kListedAtMost)
        hover << tr("… and %1 more").arg(m_state.unexamined.size() - kListedAtMost);
    if (!notComparableList.isEmpty())
        hover << notComparableList;
    if (m_state.dismissedCount > 0)
        summary +=
            QStringLiteral(" | ") + tr("%1 group(s) hidden as not duplicates").arg(m_state.dismissedCount);
    m_summaryLine->setText(summary);
    m_summaryLine->setToolTip(hover.join(QLatin1Char('\n')));
    // A run that left files out is worth saving even without a group: the report lists them.
    m_save->setEnabled(!groups.isEmpty() || (!m_state.isDetecting && leftOut));
    const qsizetype marked = m_state.deletionSelection->size();
    m_deleteMarked->setText(tr("Delete %1 Files").arg(marked));
    m_deleteMarked->setEnabled(marked > 0 && !m_bulkRunning);
    // The number in the text can change the button's width, so the layout is asked to measure it
    // again.
    m_deleteMarked->updateGeometry();
}

// Does as little as the change allows. Another list or selection object, as after a new method was
// chosen, loads the data afresh; the same objects with m_groupsDirty set rebuild the rows;
// otherwise just the marks are redrawn.
void DetectionPage::refreshGroups()
{
    if (m_state.groups != m_shownGroups || m_state.deletionSelection != m_shownSelection) {
        m_shownGroups = m_state.groups;
        m_shownSelection = m_state.deletionSelection;
        // Loading the data covers any pending edit as well, so the flag is cleared and the next
        // refresh does not rebuild for nothing.
        m_groupsDirty = false;
        m_groupList->setData(m_shownGroups, m_shownSelection);
        refreshKeepFigures();
    } else if (m_groupsDirty) {
        m_groupsDirty = false;
        m_groupList->rebuild();
        refreshKeepFigures();
    } else {
        m_groupList->refreshMarks();
    }
    const bool empty = m_state.groups->isEmpty();
    const DetectionMethod* method = app().methods().find(m_state.mode);
    // Shown for any method that names a closer one to check with, as long as it has found groups.
    m_sizeNote->setVisible(!empty && method && method->checkedBy);
    m_checkContents->setEnabled(!m_state.isDetecting);
    m_emptyLabel->setText(emptyMessage());
    m_groupStack->setCurrentWidget(empty ? static_cast<QWidget*>(m_emptyLabel) : m_groupList);
}

// Writes the theme's colours into a style sheet and an icon, neither of which follows the palette
// by itself, so changeEvent calls this again. A page background with a lightness below 128 of 255
// counts as dark.
void DetectionPage::restyleGroupArea()
{
    const ThemeColors& c = themeColorsOf(this);
    m_sizeNoteIcon->setPixmap(iconPixmap(IconKind::info, 18, c.textMuted));
    const bool dark = c.pageBackground.lightness() < 128;
    const QColor background = dark ? c.pageBackground : c.surfaceMuted.lighter(102);
    // The selector names the frame, so the border and background do not spread to the widgets
    // inside it.
    m_groupArea->setStyleSheet(
        QStringLiteral("QFrame#groupAreaFrame { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(background.name(), c.border.name()));
}

void DetectionPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        restyleGroupArea();
        // No real kind has this value, so the next refreshProgress sets the detail line's style
        // again with the new colours.
        m_secondLineKind = -1;
        if (m_state.isDetecting)
            refreshProgress();
    }
    Page::changeEvent(event);
}

// Sets the fixed texts, then refreshes the decisions and the rest of the page, whose texts combine
// the language with the state. It also runs on each change of the settings.
void DetectionPage::retranslate()
{
    m_detectionCard->setTitle(tr("Duplicate Detection"));
    m_modeHeading->setText(tr("Detection Mode"));
    const bool en = english();
    for (ModeCard* card : m_modeCards->cards())
        card->setLanguage(en);
    m_start->setText(tr("Start Detection"));
    m_stop->setText(tr("Stop"));
    m_summaryCard->setTitle(tr("Detection Summary"));
    m_save->setText(tr("Save Results"));
    m_groupsCard->setTitle(tr("Duplicate Groups"));
    m_sizeNoteText->setText(
        tr("Same size only: contents may differ, so no file is pre-marked for deletion."));
    m_checkContents->setText(tr("Check contents"));
    m_checkContents->setToolTip(tr("Compare these files byte for byte with Hash Match"));
    m_deselectAll->setText(tr("Deselect All"));
    m_resetSelection->setText(tr("Reset Selection"));
    refreshDecisions();
    refresh();
}

} // namespace vizeru
