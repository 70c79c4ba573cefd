#pragma once

#include "detection/EngineRun.h"

#include <atomic>
#include <functional>
#include <memory>

namespace vizeru {

// A progress field counted from many tasks. An increment becomes a page update at most about
// every 30 ms, and not while the previous one is still on its way to the GUI thread, so a run
// over 100,000 files neither queues nor wakes the GUI 100,000 times. flush() makes the page
// show the exact count; engines call it when their tasks are done.
class ProgressCounter
{
public:
    ProgressCounter(const EngineRun& run, qint64 DetectionState::*field);
    // Counts the done part of the run's stage at that index.
    ProgressCounter(const EngineRun& run, int phase);

    void add(qint64 n = 1);
    void flush();
    qint64 value() const { return m_shared->value.load(); }

private:
    struct Shared
    {
        std::atomic<qint64> value{0};
        std::atomic_bool pending{false};
        std::atomic<qint64> lastPostNs{0};
    };
    void post();

    const EngineRun& m_run;
    std::function<qint64&(DetectionState&)> m_field;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

} // namespace vizeru
