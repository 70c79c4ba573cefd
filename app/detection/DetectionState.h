#pragma once

#include "cache/CacheFigures.h"
#include "detection/DuplicateGroup.h"
#include "detection/DuplicateMode.h"
#include "settings/AppSettings.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vizeru {

// Flags one run shares with its engine threads.
struct RunControl
{
    std::atomic_bool stop{false};    // mirrors DetectionState::stopRequested
    std::atomic_bool abandon{false}; // the owner is shutting down: in-flight work may bail out
};

class DetectionState;

// One counted stage of a run.
struct ProgressPhase
{
    qint64 done = 0;
    qint64 total = 0;
};

// Things a run tells the user once, worded (and translated) by whoever shows them.
// A file a run could not examine, and why (a tool's message, a time limit, a damaged entry).
struct UnexaminedFile
{
    QString path;
    QString reason;
    bool operator==(const UnexaminedFile&) const = default;
};

enum class DetectionNotice
{
    resultsNotCached, // reading or writing the cache failed; the run went on without it
};

// English text of a notice, for the command line and the log.
QString detectionNoticeText(DetectionNotice notice);

// The page as engine threads see it: only the GUI thread reads or clears the pointer, and
// DetectionState clears it when it is destroyed.
struct PageLink
{
    DetectionState* state = nullptr;
};

// The state of one duplicate-detection page, created with the page and gone with it.
// GUI thread only: engines change it through page updates (PageHandle).
class DetectionState final : public QObject
{
    Q_OBJECT
public:
    explicit DetectionState(QObject* parent = nullptr);
    ~DetectionState() override;

    DuplicateMode mode = DuplicateMode::sizeMatch;
    bool isDetecting = false;
    bool stopRequested = false;
    qint64 processedCount = 0;
    qint64 totalCount = 0; // below 1: unknown
    // The stages a method counts on their own (as fingerprints, then pairs), in its order;
    // what each one is called is the method's (DetectionMethod::progress).
    QList<ProgressPhase> phases;
    // Files whose analysis this run took from the cache, and those it analysed anew.
    qint64 cacheHits = 0;
    qint64 newExtractions = 0;
    // Whether the method's search index is in use: unknown until the method says.
    std::optional<bool> indexAvailable;
    SharedGroups groups = std::make_shared<DuplicateGroupList>();
    SharedSelection deletionSelection = std::make_shared<PathSet>();
    std::optional<std::chrono::microseconds> elapsed;
    // Files the run could not examine (unreadable, changed while read, a tool's failure): they
    // are in no group. The count includes files the scan could not read; the list holds those
    // the method tried, with the reason.
    qint64 unexaminedCount = 0;
    QList<UnexaminedFile> unexamined;
    // Files the method examined but cannot compare: their content carries too little
    // information (silence, a steady tone). They are in no group.
    QStringList notComparable;
    // Groups the run found but left out because a person said their files are not copies.
    qint64 dismissedCount = 0;
    QHash<QString, SharedGroups> savedGroups;
    QHash<QString, SharedSelection> savedSelections;
    QHash<QString, std::optional<std::chrono::microseconds>> savedElapsed;
    QHash<QString, qint64> savedUnexamined;
    QHash<QString, QList<UnexaminedFile>> savedUnexaminedList;
    QHash<QString, QStringList> savedNotComparable;
    QHash<QString, qint64> savedDismissed;
    QHash<QString, bool> completedKeys{{QStringLiteral("sizeMatch"), true}};

    // Data of the engine settings panels, refreshed after their runs.
    CacheFigures cacheFigures;

    // The stage at index i, added (with the ones before it) when missing.
    ProgressPhase& phase(qsizetype i);
    // Its counts, or zeros when the run has none.
    ProgressPhase phaseAt(qsizetype i) const { return i < phases.size() ? phases[i] : ProgressPhase{}; }

    // One page update: applies the edit, then tells the views once.
    void update(const std::function<void(DetectionState&)>& edit);

    // "Stop": only while detecting; the engine sees it at its next unit of work.
    void requestStop();

    // A file left the disk: it leaves the groups of every result the page holds, shown or
    // filed under another method, and every mark; groups left with fewer than two files are
    // dropped with their marks. Whether the shown groups changed.
    bool forgetFile(const QString& path);
    // Groups a person dismissed leave every result the page holds, with their marks (lists are
    // edited in place, as for forgetFile). Whether the shown groups changed.
    bool dropGroups(const std::function<bool(const DuplicateGroup&)>& dismissed);

    // Every list of groups and marks the page holds, as they are now, to be put back later
    // (into the same shared lists, so the result memory sees it too).
    struct Snapshot
    {
        QList<std::pair<SharedGroups, DuplicateGroupList>> groups;
        QList<std::pair<SharedSelection, PathSet>> marks;
    };
    Snapshot snapshot() const;
    void restore(const Snapshot& snapshot);

    void saveResults(const QString& key);
    void restoreResults(const QString& key);

    // A transient message at the bottom of the page.
    void showMessage(const QString& text, int durationMs = 4000);
    void showNotice(DetectionNotice notice);

    std::shared_ptr<PageLink> link() const { return m_link; }
    // Set by the orchestrator when a run starts.
    void attachRun(std::shared_ptr<RunControl> control) { m_run = std::move(control); }

signals:
    void changed();
    void messageShown(const QString& text, int durationMs);
    void noticeShown(vizeru::DetectionNotice notice);

private:
    std::shared_ptr<PageLink> m_link;
    std::shared_ptr<RunControl> m_run;
};

// "<mode>[|<method part>][|dir=<normalised directory>]". The method part is the method's own
// (DetectionMethod::resultKeyPart: the semantic model package), omitted when empty.
QString resultKey(DuplicateMode mode, const QString& methodPart, const std::optional<QString>& directory);

} // namespace vizeru
