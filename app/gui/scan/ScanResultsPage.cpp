/*
 * Shows the outcome of a scan, redrawn from the controller's ScanState whenever stateChanged
 * arrives. showState sets the figures, rebuilds the format rows and has showList bind the files,
 * at once for a short list and on a later turn of the event loop for a long one. Saving writes a
 * report from the state as it is at that moment. Deleting asks first, requests the move to the
 * trash, and on success removes the file from the scan state rather than from the widgets.
 */
#include "gui/scan/ScanResultsPage.h"

#include "common/AtomicFile.h"
#include "common/SavePath.h"
#include "gui/scan/FileListView.h"
#include "gui/scan/FormatStatRow.h"
#include "gui/shell/AccentButton.h"
#include "gui/shell/Application.h"
#include "gui/shell/LabeledSwitch.h"
#include "gui/shell/ResponsiveBox.h"
#include "gui/shell/RootView.h"
#include "gui/shell/SectionCard.h"
#include "gui/shell/ToggleSwitch.h"
#include "scan/ScanReport.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace vizeru {

namespace {
// The limit is inclusive: 5,000 files are bound at once, 5,001 wait for the next turn.
constexpr qsizetype kListBoundAtOnce = 5000;
} // namespace

// Builds the two cards, connects them, and then calls retranslate and showState, which need the
// widgets to exist. The page can be opened after the scan has ended, so it draws the current state
// itself instead of waiting for the next stateChanged.
ScanResultsPage::ScanResultsPage(Application& app, QWidget* parent) : Page(app, parent)
{
    setObjectName(QStringLiteral("scanResultsPage"));
    addHeader(true);

    // Totals and formats.
    m_resultsCard = new SectionCard(IconKind::chart, content());
    m_statsRow = new ResponsiveBox(kWideWidth, m_resultsCard);
    QBoxLayout* stats = m_statsRow->boxLayout();
    stats->setSpacing(24);

    auto* totals = new QWidget(m_statsRow);
    totals->setObjectName(QStringLiteral("totalsBlock"));
    auto* totalsLayout = new QVBoxLayout(totals);
    totalsLayout->setContentsMargins(0, 0, 0, 0);
    totalsLayout->setSpacing(4);
    m_totalCaption = new QLabel(totals);
    m_totalCaption->setTextFormat(Qt::PlainText);
    m_totalCaption->setObjectName(QStringLiteral("totalCaptionLabel"));
    m_totalCaption->setProperty("role", QStringLiteral("muted"));
    m_total = new QLabel(totals);
    m_total->setTextFormat(Qt::PlainText);
    m_total->setObjectName(QStringLiteral("totalFilesLabel"));
    m_total->setProperty("role", QStringLiteral("bigNumber"));
    m_scanTime = new QLabel(totals);
    m_scanTime->setTextFormat(Qt::PlainText);
    m_scanTime->setObjectName(QStringLiteral("scanTimeLabel"));
    m_scanTime->setProperty("role", QStringLiteral("small"));
    totalsLayout->addWidget(m_totalCaption);
    totalsLayout->addWidget(m_total);
    m_leftOut = new QLabel(totals);
    m_leftOut->setObjectName(QStringLiteral("leftOutLabel"));
    m_leftOut->setProperty("role", QStringLiteral("small"));
    m_leftOut->setWordWrap(true);
    m_leftOut->setTextFormat(Qt::PlainText);
    totalsLayout->addWidget(m_scanTime);
    totalsLayout->addWidget(m_leftOut);
    totalsLayout->addStretch(1);
    totals->setMinimumWidth(220);

    m_divider = new QFrame(m_statsRow);
    m_divider->setProperty("divider", true);
    m_divider->setFixedSize(1, 110);

    auto* formats = new QWidget(m_statsRow);
    formats->setObjectName(QStringLiteral("formatStatistics"));
    auto* formatsLayout = new QVBoxLayout(formats);
    formatsLayout->setContentsMargins(0, 0, 0, 0);
    formatsLayout->setSpacing(8);
    m_formatHeading = new QLabel(formats);
    m_formatHeading->setTextFormat(Qt::PlainText);
    m_formatHeading->setObjectName(QStringLiteral("formatHeadingLabel"));
    m_formatHeading->setProperty("role", QStringLiteral("heading"));
    m_formatRows = new QWidget(formats);
    m_formatRowsLayout = new QVBoxLayout(m_formatRows);
    m_formatRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_formatRowsLayout->setSpacing(6);
    m_noFormats = new QLabel(formats);
    m_noFormats->setTextFormat(Qt::PlainText);
    m_noFormats->setObjectName(QStringLiteral("noFormatsLabel"));
    m_noFormats->setProperty("role", QStringLiteral("muted"));
    formatsLayout->addWidget(m_formatHeading);
    formatsLayout->addWidget(m_formatRows);
    formatsLayout->addWidget(m_noFormats);
    formatsLayout->addStretch(1);

    stats->addWidget(totals, 0);
    stats->addWidget(m_divider, 0, Qt::AlignVCenter);
    stats->addWidget(formats, 1);
    // The divider is a vertical line between the two blocks, so it is shown only while they stand
    // side by side.
    m_statsRow->setModeHandler([this](bool wide) { m_divider->setVisible(wide); });
    m_resultsCard->contentLayout()->addWidget(m_statsRow);
    contentLayout()->addWidget(m_resultsCard);

    // File list.
    m_listCard = new SectionCard(IconKind::list, content());
    m_alwaysOnTop = new LabeledSwitch(m_listCard);
    m_alwaysOnTop->setObjectName(QStringLiteral("alwaysOnTopSwitch"));
    m_alwaysOnTop->toggle()->setObjectName(QStringLiteral("alwaysOnTopToggleSwitch"));
    m_listCard->addTrailing(m_alwaysOnTop);
    auto* box = new QFrame(m_listCard);
    box->setObjectName(QStringLiteral("fileListBox"));
    box->setFixedHeight(kListHeight);
    // The list and the "no files" label share one place in the box; showList decides which of them
    // is in front.
    m_listStack = new QStackedLayout(box);
    m_listStack->setContentsMargins(1, 1, 1, 1);
    m_list = new FileListView(box);
    m_noFiles = new QLabel(box);
    m_noFiles->setTextFormat(Qt::PlainText);
    m_noFiles->setObjectName(QStringLiteral("noFilesLabel"));
    m_noFiles->setProperty("role", QStringLiteral("muted"));
    m_noFiles->setAlignment(Qt::AlignCenter);
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_noFiles);
    m_listCard->contentLayout()->addWidget(box);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(14);
    actions->addStretch(1);
    m_save = new QPushButton(m_listCard);
    m_save->setObjectName(QStringLiteral("saveResultsButton"));
    m_save->setProperty("variant", QStringLiteral("success"));
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setIcon(makeIcon(IconKind::save, Qt::white, 18));
    m_save->setIconSize(QSize(18, 18));
    m_detect = new AccentButton(IconKind::copy, m_listCard);
    m_detect->setObjectName(QStringLiteral("detectDuplicatesButton"));
    actions->addWidget(m_save);
    actions->addWidget(m_detect);
    actions->addStretch(1);
    m_listCard->contentLayout()->addSpacing(4);
    m_listCard->contentLayout()->addLayout(actions);
    contentLayout()->addWidget(m_listCard);
    contentLayout()->addStretch(1);

    // The choice is stored first and then applied to the window. Without a window manager from the
    // platform it is still stored.
    connect(m_alwaysOnTop, &LabeledSwitch::toggled, this, [this](bool on) {
        this->app().settings().change([on](AppSettings& s) { s.always_on_top = on; });
        if (WindowManager* window = this->app().platform().windowManager)
            window->setAlwaysOnTop(on);
    });
    connect(&app.settings(), &SettingsController::settingsChanged, this,
            [this](const AppSettings& s) { m_alwaysOnTop->setChecked(s.always_on_top); });
    connect(m_list, &FileListView::openRequested, this,
            [this](const VideoFile& f) { this->app().fileActions().openFile(f.path); });
    connect(m_list, &FileListView::revealRequested, this,
            [this](const VideoFile& f) { this->app().fileActions().revealInFolder(f.path); });
    connect(m_list, &FileListView::deleteRequested, this, &ScanResultsPage::deleteFile);
    connect(m_save, &QPushButton::clicked, this, &ScanResultsPage::saveResults);
    connect(m_detect, &QPushButton::clicked, this,
            [this] { this->app().rootView()->push(this->app().createDetectionPage()); });
    // The page is the context of this connection, so Qt drops it when the page is destroyed.
    connect(&app.scan(), &ScanController::stateChanged, this, &ScanResultsPage::showState);

    m_alwaysOnTop->setChecked(app.settings().settings().always_on_top);
    retranslate();
    showState(app.scan().state());
}

// The cast cuts off parts of a millisecond before the unit is chosen: 999,999 µs is 999 ms and
// stays in milliseconds, while 1,000,000 µs becomes "1.00 s". 1,234,567 µs is cut to 1234 ms and
// shown as "1.23 s". Rounding to milliseconds instead would turn the first case into 1000 ms.
QString ScanResultsPage::scanTimeText(std::optional<std::chrono::microseconds> duration)
{
    if (!duration)
        return tr("Scan time: -");
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(*duration).count();
    if (ms <= 999)
        return tr("Scan completed in %1 ms").arg(ms);
    return tr("Scan completed in %1 s").arg(QString::number(double(ms) / 1000.0, 'f', 2));
}

// Each count above zero adds one part, joined by " | ". Two folders and no files give "2 folder(s)
// skipped (cannot be listed)" without a separator. Both counts at zero give an empty text, on
// which showState hides the label.
QString ScanResultsPage::leftOutText(int skippedFolders, int unreadableFiles)
{
    QStringList parts;
    if (skippedFolders > 0)
        parts.append(tr("%1 folder(s) skipped (cannot be listed)").arg(skippedFolders));
    if (unreadableFiles > 0)
        parts.append(tr("%1 file(s) could not be examined").arg(unreadableFiles));
    return parts.join(QStringLiteral(" | "));
}

bool ScanResultsPage::isStatisticsRowWide() const
{
    return m_statsRow->isWide();
}

// The figures and format rows are redrawn at once in any case; only the binding of the list may
// wait.
void ScanResultsPage::showState(const ScanState& state)
{
    m_total->setText(QString::number(state.files.size()));
    m_scanTime->setText(scanTimeText(state.scanDuration));
    m_leftOut->setText(leftOutText(state.skippedFolders, state.unreadableFiles));
    m_leftOut->setVisible(!m_leftOut->text().isEmpty());
    showFormatRows(state);
    // A large list is bound on a turn of the loop of its own, so that building the page and
    // binding its list never hold the window together (the binding sorts every file); the
    // list shown is then the latest state's.
    if (state.files.size() <= kListBoundAtOnce) {
        showList(state);
    } else if (!m_listPending) {
        // While a binding is pending, further large states do not queue another one. The callback
        // reads the controller's state anew instead of using the parameter, whose reference may no
        // longer be valid by then. With the page as context, the timer does not fire once the page
        // is gone.
        m_listPending = true;
        QTimer::singleShot(0, this, [this] {
            m_listPending = false;
            showList(this->app().scan().state());
        });
    }
}

void ScanResultsPage::showList(const ScanState& state)
{
    // The screen lists the largest files first (equal sizes in the scan's order); the report
    // keeps the scan's order. Positions are sorted and the list shared, not records copied:
    // copying 50,000 records cost the event loop more than the sort.
    std::vector<std::pair<qint64, qsizetype>> keyed;
    // Each entry pairs a file's size with its position in state.files, so the sort moves small
    // pairs.
    keyed.reserve(size_t(state.files.size()));
    for (qsizetype i = 0; i < state.files.size(); ++i)
        keyed.emplace_back(state.files[i].size, i);
    // The position as second criterion gives a fixed order although std::sort is not stable. Sizes
    // 5, 9, 5 at positions 0, 1, 2 are listed in the order 1, 0, 2.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<qsizetype> order;
    order.reserve(keyed.size());
    for (const auto& entry : keyed)
        order.push_back(entry.second);
    // The positions refer to exactly this file list, so the two have to be handed over together.
    m_list->setFiles(state.files, std::move(order));
    // The cast gives both branches of the conditional a common type; a QLabel pointer and a
    // FileListView pointer have none by themselves.
    m_listStack->setCurrentWidget(state.files.isEmpty() ? static_cast<QWidget*>(m_noFiles) : m_list);
}

// Rebuilds the rows from scratch for each state, sorted by falling count. Either the rows or the
// "no files" label is visible, depending on whether there is a count to show.
void ScanResultsPage::showFormatRows(const ScanState& state)
{
    // takeAt hands over the layout item but does not delete its widget, so both are deleted here.
    // It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_formatRowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QList<std::pair<QString, int>> rows;
    for (auto it = state.formatCounts.cbegin(); it != state.formatCounts.cend(); ++it)
        rows.append({it.key(), it.value()});
    // Being stable, the sort leaves formats with equal counts in the order in which formatCounts
    // lists them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    // After the sort the first row has the highest count, which is the full length for the bars.
    // With 12 MP4 and 3 MKV files the maximum is 12, and the MKV bar fills a quarter of its track.
    const int max = rows.isEmpty() ? 0 : rows.first().second;
    for (const auto& [extension, count] : rows)
        m_formatRowsLayout->addWidget(new FormatStatRow(extension, count, max, m_formatRows));
    m_formatRows->setVisible(!rows.isEmpty());
    m_noFormats->setVisible(rows.isEmpty());
}

// Returns without a message when there is no save dialog or it is cancelled. Otherwise the outcome
// is reported either way, with the path as completed by withDefaultExtension.
void ScanResultsPage::saveResults()
{
    SaveDialog* dialog = app().platform().saveDialog;
    if (!dialog)
        return;
    const QString name = scanReportFileName(app().now().date());
    std::optional<QString> path =
        dialog->chooseSaveFile(tr("Save Scan Results"), name, QStringLiteral("txt"));
    if (!path)
        return;
    path = withDefaultExtension(*path, QStringLiteral("txt"));
    // Always English, in the order of the scan.
    const auto failure = writeFileAtomically(*path, buildScanReport(app().scan().state().files,
                                                                    app().scan().state().skippedFolders,
                                                                    app().scan().state().unreadableFiles));
    if (failure)
        showMessage(tr("Error saving: ") + *failure);
    else
        showMessage(tr("Results saved to: ") + *path);
}

// Nothing is deleted without a confirmation: if the platform has no confirm dialog, the request is
// dropped.
void ScanResultsPage::deleteFile(const VideoFile& file)
{
    ConfirmDialog* confirm = app().platform().confirmDialog;
    if (!confirm ||
        !confirm->confirm(tr("Confirm Delete"), tr("Move this file to Trash?\n\n%1").arg(file.name),
                          tr("Delete"), tr("Cancel")))
        return;
    // The result may arrive after the page, or even the application object, is gone. self guards
    // the message and alive guards the raw application pointer. The file is captured by value
    // because the reference parameter need not live that long.
    QPointer<ScanResultsPage> self(this);
    Application* application = &app();
    QPointer<QObject> alive(application);
    app().fileActions().requestTrash(file.path, [self, alive, application, file](bool moved) {
        if (self && self->isCurrentPage())
            self->showMessage(moved ? tr("File moved to Trash") : tr("Error deleting file"));
        // Does not depend on the page: a file that was moved leaves the scan state even if the
        // user has gone elsewhere in the meantime.
        if (moved && alive)
            application->scan().removeFile(file);
    });
}

void ScanResultsPage::retranslate()
{
    m_resultsCard->setTitle(tr("Scan Results"));
    m_totalCaption->setText(tr("Total Files"));
    m_formatHeading->setText(tr("Format Statistics"));
    m_noFormats->setText(tr("No video files found"));
    m_listCard->setTitle(tr("File List"));
    m_alwaysOnTop->setText(tr("Always on Top"));
    m_noFiles->setText(tr("No video files found"));
    m_save->setText(tr("Save Results"));
    m_detect->setText(tr("Detect Duplicates"));
    // These two texts are composed from the state, so a new language means composing them again.
    // Their visibility stays as it is, since the language does not decide whether there is
    // something to say.
    m_scanTime->setText(scanTimeText(app().scan().state().scanDuration));
    m_leftOut->setText(
        leftOutText(app().scan().state().skippedFolders, app().scan().state().unreadableFiles));
}

} // namespace vizeru
