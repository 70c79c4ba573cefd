#pragma once

#include "detection/DetectionState.h"
#include "settings/AppSettings.h"

#include <functional>
#include <memory>

namespace vizeru {

class AnalysisCache;
class ThreadMailbox;

// What an engine gets for one run, on its background thread: the settings snapshot taken
// when the run started, the cache, the processor count, the stop flag, and the page handle
// through which alone it changes the page (updates are dropped once the page is gone).
// Copyable and safe to use from any thread.
class EngineRun
{
public:
    EngineRun(AppSettings settings, AnalysisCache& cache, int processorCount,
              std::shared_ptr<RunControl> control, std::shared_ptr<PageLink> page, ThreadMailbox& mailbox,
              qint64& droppedUpdates);

    const AppSettings& settings() const { return *m_settings; }
    AnalysisCache& cache() const { return *m_cache; }
    int processorCount() const { return m_processorCount; }

    bool stopRequested() const { return m_control->stop.load(); }
    // The owner is shutting down; long work may give up half-way without a result.
    const std::atomic_bool& abandonFlag() const { return m_control->abandon; }

    // A page update, run on the GUI thread in posting order while the page is shown.
    void update(std::function<void(DetectionState&)> edit) const;
    void showMessage(const QString& text, int durationMs = 4000) const;
    void showNotice(DetectionNotice notice) const;
    // Groups and their default deletion selection in one page update.
    void publish(DuplicateGroupList groups) const;

private:
    // Runs fn on the mailbox's thread with the page's state, or counts it dropped.
    void toPage(std::function<void(DetectionState&)> fn) const;

    std::shared_ptr<const AppSettings> m_settings;
    AnalysisCache* m_cache;
    int m_processorCount;
    std::shared_ptr<RunControl> m_control;
    std::shared_ptr<PageLink> m_page;
    ThreadMailbox* m_mailbox;
    qint64* m_droppedUpdates; // touched on the mailbox's thread only
};

} // namespace vizeru
