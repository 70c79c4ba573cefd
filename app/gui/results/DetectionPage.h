#pragma once

#include "cache/CacheMeter.h"
#include "detection/DetectionState.h"
#include "gui/results/MarkOrder.h"
#include "gui/shell/Page.h"
#include "platform/PlatformServices.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QStackedLayout;
class QTimer;

namespace vizeru {

class AccentButton;
class CompareDialog;
class DetectionProgressBar;
class GradientActionButton;
class GroupListView;
class KeepRuleBox;
class NotDuplicatesBox;
class ModeCard;
class ModeCardsBox;
class ResponsiveBox;
class SectionCard;
class ThumbnailLoader;

// The duplicate detection page: the method, Start/Stop with the progress of a run, the
// summary with Save Results and the bulk deletion, and the group cards. It owns the page's
// DetectionState; the orchestrator and the engines change it, and the page redraws from it.
class DetectionPage final : public Page
{
    Q_OBJECT
public:
    // The group area while it shows a message instead of groups.
    static constexpr int kEmptyAreaHeight = 160;
    static constexpr int kSummaryWideWidth = 640;
    // How long the message after a deletion offers "Undo".
    static constexpr int kUndoMessageMs = 8000;

    explicit DetectionPage(Application& app, QWidget* parent = nullptr);
    ~DetectionPage() override;

    DetectionState& state() { return m_state; }

    // "999 ms", "1.00 s", or "-" without a time.
    static QString detectionTimeText(std::optional<std::chrono::microseconds> elapsed);
    // The summary line in the current language.
    // Files the run could not examine are named at the end when there are any.
    static QString summaryText(qsizetype groups, qint64 savings,
                               std::optional<std::chrono::microseconds> elapsed, qint64 unexamined = 0);

    // A run's notice in the current language.
    static QString noticeText(DetectionNotice notice);

    // What a person can do on the page.
    void chooseMode(DuplicateMode mode);
    // Size Match's groups compared by content: Hash Match over their files.
    void checkContents();
    void startDetection();
    void stopDetection();
    void deselectAll();
    void resetSelection();
    // The keep rule (stored rule names) and its folders: each is stored, then applied to the marks.
    void chooseKeepRules(const QStringList& names);
    void choosePreferredFolder();
    void addReferenceFolder(const QString& folder);
    void removeReferenceFolder(const QString& folder);
    void setMarked(const QString& path, bool marked);
    // "Not Duplicates" on a group: remembered for every later run, and the group leaves every
    // result the page holds.
    void dismissGroup(int groupIndex);
    // Two files of a group side by side (the first two; the view picks others).
    void compareGroup(int groupIndex);
    CompareDialog* compareDialog() const;
    void forgetDecision(int index);
    void forgetAllDecisions();
    void deleteFile(const VideoFile& file);
    void deleteMarkedFiles();
    // Puts trashed files back where they were and the groups and marks as they were before
    // (what "Undo" does); a file whose place is taken meanwhile stays in the Trash.
    void undoDeletion(const QStringList& trashed, const DetectionState::Snapshot& before);
    void saveDuplicateReport();

    // The pieces tests and the screenshot driver look at.
    GroupListView* groupList() const { return m_groupList; }
    // Makes the frames of the group cards; none when thumbnails are off.
    ThumbnailLoader* thumbnails() const { return m_thumbnails.get(); }
    ModeCardsBox* modeCards() const { return m_modeCards; }
    ModeCard* modeCard(DuplicateMode mode) const;
    QWidget* modeSettingsPanelSlot() const { return m_panelSlot; }
    // The settings panel of a method, if its subsystem registered one.
    QWidget* modeSettingsPanel(DuplicateMode mode) const { return m_panels.value(int(mode)); }
    // Says why "Start Detection" is disabled, when the selected method cannot run yet.
    QLabel* startBlockedLabel() const { return m_startBlocked; }
    KeepRuleBox* keepRuleBox() const { return m_keepBox; }
    NotDuplicatesBox* notDuplicatesBox() const { return m_notDuplicatesBox; }
    QString emptyMessage() const;
    bool isBulkDeletionRunning() const { return m_bulkRunning; }

signals:
    // The selected method changed (the settings panels follow it).
    void modeChanged(vizeru::DuplicateMode mode);
    // A bulk deletion ended; deleted counts the files the Trash took.
    void bulkDeletionFinished(int deleted);

protected:
    void retranslate() override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void afterOpen();
    void refreshCacheFigures();
    void showCacheFigures(const CacheFigures& figures);
    void refresh();
    void refreshProgress();
    void refreshStart();
    void refreshSummary();
    void refreshGroups();
    void restyleGroupArea();
    // Marks what the keep rule marks (for a method that marks copies) and leaves out groups of
    // reference copies alone.
    void applyKeepRule();
    void refreshKeepFigures();
    void refreshDecisions();
    bool english() const;
    // The question before trashing paths: a warning when whole groups would go.
    ConfirmRequest deletionRequest(const QString& text, const PathSet& paths) const;
    // Takes a trashed file out of the results, in one page update.
    void removeDeletedFile(const QString& path);
    struct BulkDeletion;
    static void continueBulkDeletion(const std::shared_ptr<BulkDeletion>& run);
    void finishBulkDeletion(const BulkDeletion& run);
    // The message after a deletion, with "Undo" while it is shown.
    void offerUndo(const QString& text, const QStringList& trashed,
                   std::shared_ptr<const DetectionState::Snapshot> before);

    DetectionState m_state;
    MarkOrder m_marks;

    SectionCard* m_detectionCard;
    QLabel* m_modeHeading;
    ModeCardsBox* m_modeCards;
    QWidget* m_panelSlot;
    QHash<int, QWidget*> m_panels; // by DuplicateMode, inside the slot
    AccentButton* m_start;
    QLabel* m_startBlocked;
    // How long the current run has taken; the progress row shows it, ticking each second.
    QElapsedTimer m_runClock;
    QTimer* m_runTick;
    QWidget* m_progressRow;
    DetectionProgressBar* m_progressBar;
    QLabel* m_progressLine;
    QLabel* m_progressDetail;
    QPushButton* m_stop;

    SectionCard* m_summaryCard;
    ResponsiveBox* m_summaryRow;
    QLabel* m_summaryLine;
    GradientActionButton* m_save;
    GradientActionButton* m_deleteMarked;

    SectionCard* m_groupsCard;
    QWidget* m_sizeNote;
    QLabel* m_sizeNoteIcon;
    QLabel* m_sizeNoteText;
    QPushButton* m_checkContents;
    KeepRuleBox* m_keepBox;
    NotDuplicatesBox* m_notDuplicatesBox;
    QPushButton* m_deselectAll;
    QPushButton* m_resetSelection;
    QFrame* m_groupArea;
    QStackedLayout* m_groupStack;
    GroupListView* m_groupList;
    QLabel* m_emptyLabel;
    std::unique_ptr<ThumbnailLoader> m_thumbnails;

    QPointer<CompareDialog> m_compare;
    SharedGroups m_shownGroups;
    SharedSelection m_shownSelection;
    bool m_groupsDirty = false;
    bool m_opened = false;
    bool m_bulkRunning = false;
    int m_secondLineKind = -1;
};

} // namespace vizeru
