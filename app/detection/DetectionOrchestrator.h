#pragma once

#include "detection/DetectionEngine.h"
#include "detection/DetectionMethod.h"
#include "detection/DetectionState.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace vizeru {

class AnalysisCache;
class MediaFactsStore;
class NotDuplicateStore;
class ThreadMailbox;
class ScanController;

// How one startDetection ended, for callers without a page (the command line, tests).
struct DetectionOutcome
{
    bool engineRan = false;       // false: no rescan result, or no files to examine
    std::optional<QString> error; // the engine's error text, as a person reads it
    std::optional<std::chrono::microseconds> elapsed;
};

// Runs detections for the pages. Lives at the composition root, longer than any page: a
// page closed during a run leaves its engine thread here, and the destructor asks every
// run still going to give up and joins it. GUI thread only.
class DetectionOrchestrator final : public QObject
{
    Q_OBJECT
public:
    using SettingsSource = std::function<AppSettings()>;

    // processorCount 0: the system's count (WorkGate::systemProcessorCount()).
    DetectionOrchestrator(ScanController& scan, SettingsSource settings, AnalysisCache& cache,
                          int processorCount = 0, QObject* parent = nullptr);
    ~DetectionOrchestrator() override;
    // Asks every run still going to give up (in-flight outside programs are ended) and joins
    // it; no run starts afterwards. The owner's ordered shutdown calls it before the services
    // the engines use go; the destructor does it too.
    void shutdown();

    void registerEngine(DuplicateMode mode, std::shared_ptr<const DetectionEngine> engine);
    // The methods' engines, texts and result-key parts; the registry outlives this.
    void useMethods(const MethodRegistry& methods);
    bool hasEngine(DuplicateMode mode) const { return m_engines.contains(int(mode)); }
    // Where the facts of the files of a run's groups come from (read once the engine ends);
    // none: the groups carry no facts. Outlives this.
    void useMediaFacts(MediaFactsStore* media) { m_media = media; }
    // The groups people said are not duplicates, left out of every run's results; none: all
    // shown. Read on this thread only; outlives this.
    void useNotDuplicates(const NotDuplicateStore* store) { m_dismissals = store; }
    int processorCount() const { return m_processorCount; }
    // Added to the niceness of each run's thread, which its workers and outside programs
    // inherit (Linux keeps it per thread). The window gives its runs a lower priority so that
    // its own thread is served first while every core is busy; 0 leaves runs as they are.
    void setRunNiceness(int niceness) { m_runNiceness = niceness; }

    // One detection for the page's current mode: reset, optional rescan from the settings,
    // restriction to the scan directory, the engine on its own thread, then the error
    // message, cache figures and result memory. done (optional) runs on this thread at the
    // end, also when the page has gone meanwhile. Ignored while the page is detecting.
    using Done = std::function<void(const DetectionOutcome&)>;
    void startDetection(DetectionState& state, bool rescan, Done done = {});
    // The same without a rescan, over the given files instead of the scan's (those below the
    // scan directory).
    void startDetectionOn(DetectionState& state, VideoFileList files, Done done = {});

    // The result key of the page's current mode for the current scan directory.
    QString currentResultKey(const DetectionState& state) const;

    // Engine threads not yet joined.
    int activeRuns() const { return int(m_runs.size()); }
    // Page updates that arrived after their page was gone (and were dropped).
    qint64 droppedUpdates() const;

signals:
    // A run that writes a cache family measured it and the whole cache as it ended (on the
    // run's thread); the figures arrive here on this thread.
    void cacheMeasured(vizeru::CacheFamily family, qint64 familyBytes, qint64 wholeBytes);

private:
    struct Run
    {
        std::shared_ptr<RunControl> control;
        std::thread thread;
    };

    // Resets the page for a run of its current mode; the run's control.
    std::shared_ptr<RunControl> beginRun(DetectionState& state, const QString& key);
    void runEngine(DetectionState* state, std::shared_ptr<RunControl> control, const QString& key,
                   DuplicateMode mode, VideoFileList files, Done done);
    void finishRun(std::list<Run>::iterator run, const std::shared_ptr<PageLink>& page, const QString& key,
                   std::optional<CacheFamily> family, qint64 familyBytes, qint64 wholeBytes,
                   const DetectionOutcome& outcome, const Done& done);

    ScanController& m_scan;
    SettingsSource m_settings;
    AnalysisCache& m_cache;
    int m_processorCount;
    int m_runNiceness = 0;
    QHash<int, std::shared_ptr<const DetectionEngine>> m_engines;
    const MethodRegistry* m_methods = nullptr;
    MediaFactsStore* m_media = nullptr;
    const NotDuplicateStore* m_dismissals = nullptr;
    ThreadMailbox* m_mailbox;
    qint64 m_droppedUpdates = 0; // see droppedUpdates()
    std::list<Run> m_runs;
    bool m_shutDown = false;
};

} // namespace vizeru
