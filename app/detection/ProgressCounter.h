#pragma once

#include "detection/EngineRun.h"

#include <atomic>
#include <memory>

namespace vizeru {

// A progress field counted from many tasks. Each increment is a page update, but while one
// is still on its way to the GUI thread further increments ride along with it, so a run
// over 100,000 files does not queue 100,000 updates. The page always ends at the exact count.
class ProgressCounter
{
public:
    ProgressCounter(const EngineRun& run, qint64 DetectionState::*field);

    void add(qint64 n = 1);
    qint64 value() const { return m_shared->value.load(); }

private:
    struct Shared
    {
        std::atomic<qint64> value{0};
        std::atomic_bool pending{false};
    };
    const EngineRun& m_run;
    qint64 DetectionState::*m_field;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

} // namespace vizeru
