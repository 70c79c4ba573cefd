/*
 * Builds the page where a folder and a set of video extensions are chosen, and runs the scan.
 * Formats and custom text are written to the application settings as they change, while the folder
 * stays in the line edit until it is browsed to or a scan starts. Changes come back through
 * settingsChanged and stateChanged, which showSettings and showScanState turn into widget states.
 * m_selected is the working copy of the selection, and the chips are redrawn from it. startScan
 * combines it with the stored custom text, and its callback opens the results page.
 */
#include "gui/scan/ScanPage.h"

#include "gui/scan/ScanResultsPage.h"
#include "gui/shell/AccentButton.h"
#include "gui/shell/Application.h"
#include "gui/shell/FlowLayout.h"
#include "gui/shell/ResponsiveBox.h"
#include "gui/shell/RootView.h"
#include "gui/shell/SectionCard.h"
#include "gui/shell/SlimProgressBar.h"
#include "scan/VideoFormats.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace vizeru {

namespace {

// Drops the first character, taken to be the dot, and upper-cases the rest: ".webm" gives "WEBM".
QString chipLabel(const QString& extension)
{
    return extension.mid(1).toUpper();
}

// Keeps the case of the extension: ".mkv" gives "mkvChipButton".
QString chipName(const QString& extension)
{
    return extension.mid(1) + QStringLiteral("ChipButton");
}

} // namespace

// Widgets are built first, then connected, then filled by showSelection, showSettings and
// retranslate, which dereference them and so must come last. The stored selection is not taken
// over here: m_selectionFollowsSettings is still false when showSettings runs, so the page starts
// with the built-in formats selected.
ScanPage::ScanPage(Application& app, QWidget* parent) : Page(app, parent), m_selected(allBuiltInFormats())
{
    setObjectName(QStringLiteral("scanPage"));
    addHeader(false);

    // Directory.
    m_directoryCard = new SectionCard(IconKind::folder, content());
    m_directoryRow = new ResponsiveBox(kWideWidth, m_directoryCard);
    m_directoryRow->boxLayout()->setSpacing(12);
    m_path = new QLineEdit(m_directoryRow);
    m_path->setObjectName(QStringLiteral("pathLineEdit"));
    // The folder icon in front of the field opens the chooser too.
    m_pathBrowse =
        m_path->addAction(makeIcon(IconKind::folder, palette().color(QPalette::PlaceholderText), 18),
                          QLineEdit::LeadingPosition);
    // The line edit creates a tool button of its own for the action, and looking among its
    // children is the way to name it. This has to follow addAction, and it would rename the
    // buttons of further actions too if they were added before this loop.
    for (QToolButton* button : m_path->findChildren<QToolButton*>())
        button->setObjectName(QStringLiteral("pathFolderToolButton"));
    m_path->setText(app.initialDirectory());
    m_browse = new AccentButton(IconKind::folderOpen, m_directoryRow);
    m_browse->setObjectName(QStringLiteral("browseButton"));
    m_directoryRow->boxLayout()->addWidget(m_path, 1);
    m_directoryRow->boxLayout()->addWidget(m_browse);
    m_directoryCard->contentLayout()->addWidget(m_directoryRow);
    contentLayout()->addWidget(m_directoryCard);

    // Formats.
    m_formatsCard = new SectionCard(IconKind::film, content());
    m_selectAll = new QPushButton(m_formatsCard);
    m_selectAll->setObjectName(QStringLiteral("selectAllButton"));
    m_selectAll->setProperty("variant", QStringLiteral("text"));
    m_selectAll->setCursor(Qt::PointingHandCursor);
    m_deselectAll = new QPushButton(m_formatsCard);
    m_deselectAll->setObjectName(QStringLiteral("deselectAllButton"));
    m_deselectAll->setProperty("variant", QStringLiteral("text"));
    m_deselectAll->setCursor(Qt::PointingHandCursor);
    m_formatsCard->addTrailing(m_selectAll);
    m_formatsCard->addTrailing(m_deselectAll);

    QVBoxLayout* formats = m_formatsCard->contentLayout();
    formats->setSpacing(10);
    // Capturing by reference is enough because the lambda is called only within this constructor.
    // Each list gets a box of its own, so its chips wrap separately from the other list's.
    auto addChipList = [&](const QStringList& list, bool modern) {
        auto* box = new QWidget(m_formatsCard);
        auto* flow = new FlowLayout(8, 8, box);
        for (const QString& extension : list)
            flow->addWidget(addChip(extension, modern, box));
        formats->addWidget(box);
    };
    m_modernHeading = new QLabel(m_formatsCard);
    m_modernHeading->setTextFormat(Qt::PlainText);
    m_modernHeading->setObjectName(QStringLiteral("modernFormatsLabel"));
    m_modernHeading->setProperty("role", QStringLiteral("subheading"));
    formats->addWidget(m_modernHeading);
    addChipList(modernFormats, true);
    formats->addSpacing(6);
    m_outdatedHeading = new QLabel(m_formatsCard);
    m_outdatedHeading->setTextFormat(Qt::PlainText);
    m_outdatedHeading->setObjectName(QStringLiteral("outdatedFormatsLabel"));
    m_outdatedHeading->setProperty("role", QStringLiteral("subheading"));
    formats->addWidget(m_outdatedHeading);
    addChipList(outdatedFormats, false);
    formats->addSpacing(6);
    m_customEnabled = new QCheckBox(m_formatsCard);
    m_customEnabled->setObjectName(QStringLiteral("customFormatsCheckBox"));
    formats->addWidget(m_customEnabled, 0, Qt::AlignLeft);
    m_custom = new QLineEdit(m_formatsCard);
    m_custom->setObjectName(QStringLiteral("customFormatsLineEdit"));
    formats->addWidget(m_custom);
    contentLayout()->addWidget(m_formatsCard);

    // Start area.
    auto* start = new QVBoxLayout;
    start->setSpacing(10);
    start->setAlignment(Qt::AlignHCenter);
    m_start = new AccentButton(IconKind::search, content());
    m_start->setObjectName(QStringLiteral("startScanButton"));
    m_start->setMinimumWidth(240);
    m_start->setMinimumHeight(46);
    m_working = new QLabel(content());
    m_working->setTextFormat(Qt::PlainText);
    m_working->setObjectName(QStringLiteral("workingLabel"));
    m_working->setProperty("role", QStringLiteral("muted"));
    m_working->setAlignment(Qt::AlignCenter);
    m_progress = new SlimProgressBar(content());
    m_progress->setObjectName(QStringLiteral("scanProgressBar"));
    m_progress->setFixedSize(300, 6);
    start->addWidget(m_start, 0, Qt::AlignHCenter);
    start->addWidget(m_working, 0, Qt::AlignHCenter);
    start->addWidget(m_progress, 0, Qt::AlignHCenter);
    contentLayout()->addLayout(start);
    contentLayout()->addStretch(1);

    connect(m_browse, &QPushButton::clicked, this, &ScanPage::browse);
    connect(m_pathBrowse, &QAction::triggered, this, &ScanPage::browse);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { setSelection(allBuiltInFormats()); });
    connect(m_deselectAll, &QPushButton::clicked, this, [this] { setSelection({}); });
    // Inside the constructor the name app means the parameter, so the lambdas call this->app() to
    // reach the member function without capturing the parameter.
    connect(m_customEnabled, &QCheckBox::toggled, this, [this](bool on) {
        this->app().settings().change([on](AppSettings& s) { s.custom_formats_enabled = on; });
    });
    // textEdited is emitted for typing but not for setText, so showSettings can fill the field
    // without the text being written back. The text is captured by reference, so the change has to
    // be applied before the handler returns.
    connect(m_custom, &QLineEdit::textEdited, this, [this](const QString& text) {
        this->app().settings().change([&text](AppSettings& s) { s.custom_formats = text; });
    });
    connect(m_start, &QPushButton::clicked, this, &ScanPage::startScan);
    connect(&app.settings(), &SettingsController::settingsChanged, this, &ScanPage::showSettings);
    connect(&app.scan(), &ScanController::stateChanged, this, &ScanPage::showScanState);

    m_directoryRow->setModeHandler(
        [this](bool wide) { m_directoryRow->boxLayout()->setSpacing(wide ? 12 : 10); });
    showSelection();
    showSettings(app.settings().settings());
    // Also ends in showScanState, which gives the start button its text and sets the visibility of
    // the working label.
    retranslate();
}

// Registers the chip in m_chips under its extension, dot included, which is the key showSelection
// compares with m_selected. Adding the same extension twice would replace the first entry, and
// showSelection would no longer reach the first chip.
QPushButton* ScanPage::addChip(const QString& extension, bool modern, QWidget* parent)
{
    auto* chip = new QPushButton(chipLabel(extension), parent);
    chip->setObjectName(chipName(extension));
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setProperty("chip", modern ? QStringLiteral("modern") : QStringLiteral("outdated"));
    // clicked, unlike toggled, is not emitted by setChecked, so showSelection can set the chips
    // without coming back to toggleFormat.
    connect(chip, &QPushButton::clicked, this, [this, extension] { toggleFormat(extension); });
    m_chips.insert(extension, chip);
    return chip;
}

bool ScanPage::isDirectoryRowWide() const
{
    return m_directoryRow->isWide();
}

void ScanPage::afterFirstFrame()
{
    // The page and the stored setting agree from the start; an earlier run's selection is
    // not restored.
    m_selectionFollowsSettings = true;
    setSelection(allBuiltInFormats());
    // The constructor filled the path field from the same directory, and startScan reads that
    // field. The selection is set beforehand because startScan refuses to run with an empty one.
    if (!app().initialDirectory().trimmed().isEmpty())
        startScan();
}

// Works on a copy and leaves storing and redrawing to setSelection. A format switched on again
// goes to the end: from .mp4, .mkv, .avi, two clicks on .mp4 lead to .mkv, .avi, .mp4.
void ScanPage::toggleFormat(const QString& extension)
{
    QStringList next = m_selected;
    if (next.contains(extension))
        next.removeAll(extension);
    else
        next.append(extension);
    setSelection(next);
}

// m_selected is replaced before the settings change, so when that change comes back through
// showSettings the two lists are equal and the selection is not applied a second time.
void ScanPage::setSelection(const QStringList& formats)
{
    m_selected = formats;
    showSelection();
    app().settings().change([&formats](AppSettings& s) { s.selected_formats = formats; });
}

// Sets the checked state of every chip from m_selected, including the one just clicked, which Qt
// has already toggled by itself. A selected format without a chip has no effect here.
void ScanPage::showSelection()
{
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
        it.value()->setChecked(m_selected.contains(it.key()));
}

void ScanPage::showSettings(const AppSettings& settings)
{
    {
        // Without the blocker setChecked would emit toggled, whose handler writes the very setting
        // being shown.
        const QSignalBlocker block(m_customEnabled);
        m_customEnabled->setChecked(settings.custom_formats_enabled);
    }
    // The field shows the stored custom formats: a rescan from the settings uses them, so a
    // scan from this page must see the same text.
    if (m_custom->text() != settings.custom_formats)
        m_custom->setText(settings.custom_formats);
    // The comparison takes order into account, so the same formats in another order are taken over
    // too. m_selected is assigned directly because setSelection would write the settings again
    // while their change is being handled.
    if (m_selectionFollowsSettings && m_selected != settings.selected_formats) {
        m_selected = settings.selected_formats;
        showSelection();
    }
    m_custom->setEnabled(settings.custom_formats_enabled);
    // The hint only shows while the field can be used.
    m_custom->setPlaceholderText(settings.custom_formats_enabled ? QStringLiteral(".abc,def") : QString());
}

// With 42 files found so far the button reads "Scanning... (42 files)" and is disabled. It becomes
// usable again with the first state that is not scanning.
void ScanPage::showScanState(const ScanState& state)
{
    m_start->setEnabled(!state.isScanning);
    m_start->setBusy(state.isScanning);
    m_start->setText(state.isScanning ? tr("Scanning... (%1 files)").arg(state.filesFound)
                                      : tr("Start Scan"));
    m_start->setAccessibleName(m_start->text());
    m_working->setVisible(state.isScanning);
    m_progress->setBusy(state.isScanning);
}

// Without a chooser, or when the dialog is cancelled, the field keeps its text. startScan relies
// on that and tests the field again after calling this.
void ScanPage::browse()
{
    DirectoryChooser* chooser = app().platform().directoryChooser;
    if (!chooser)
        return;
    const std::optional<QString> folder = chooser->chooseDirectory(tr("Directory Selection"), QString());
    if (!folder)
        return;
    m_path->setText(*folder);
    m_path->deselect();
    app().scan().setDirectory(*folder);
}

void ScanPage::startScan()
{
    if (app().scan().state().isScanning)
        return;
    if (m_path->text().trimmed().isEmpty()) {
        browse();
        if (m_path->text().trimmed().isEmpty())
            return;
    }
    // Only the chips count here: custom formats alone do not make a selection.
    if (m_selected.isEmpty()) {
        showMessage(tr("Please select at least one format"));
        return;
    }
    const AppSettings& settings = app().settings().settings();
    // The list is put together before the scan starts, so a format or custom text changed during
    // the scan counts from the next one.
    const QStringList extensions = scanExtensions(
        m_selected, customExtensions(settings.custom_formats_enabled, settings.custom_formats));
    // A path typed by hand reaches the controller here, trimmed; until then only the field knows
    // it.
    app().scan().setDirectory(m_path->text().trimmed());
    // The callback may run after the page is gone. The guarded pointer is null by then, and the
    // callback returns without touching the page.
    QPointer<ScanPage> self(this);
    app().scan().scan(extensions, [self](std::optional<QString> error) {
        if (!self)
            return;
        if (error) {
            self->showMessage(tr("Error scanning: ") + *error);
            return;
        }
        // On the next turn of the loop: the state change and the new page each get a turn of
        // their own, which keeps both short on a large result.
        QTimer::singleShot(0, self, [self] {
            if (self && self->isCurrentPage() && !self->app().scan().state().isScanning)
                self->app().rootView()->push(new ScanResultsPage(self->app()));
        });
    });
}

void ScanPage::retranslate()
{
    m_directoryCard->setTitle(tr("Directory Selection"));
    m_path->setPlaceholderText(tr("Enter path or click Browse"));
    m_path->setAccessibleName(tr("Directory Selection"));
    m_browse->setText(tr("Browse"));
    m_pathBrowse->setText(tr("Browse"));
    m_formatsCard->setTitle(tr("Video Formats"));
    m_selectAll->setText(tr("Select All"));
    m_deselectAll->setText(tr("Deselect All"));
    m_modernHeading->setText(tr("Modern Formats"));
    m_outdatedHeading->setText(tr("Outdated Formats"));
    m_customEnabled->setText(tr("Custom Formats"));
    m_custom->setAccessibleName(tr("Custom Formats"));
    m_working->setText(tr("Working..."));
    // The start button's text depends on the scan state as well as on the language, so
    // showScanState sets it.
    showScanState(app().scan().state());
}

} // namespace vizeru
