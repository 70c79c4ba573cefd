#include "detection/ProgressCounter.h"

namespace vizeru {

ProgressCounter::ProgressCounter(const EngineRun& run, qint64 DetectionState::*field)
    : m_run(run), m_field(field)
{}

void ProgressCounter::add(qint64 n)
{
    m_shared->value.fetch_add(n);
    if (m_shared->pending.exchange(true))
        return;
    m_run.update([shared = m_shared, field = m_field](DetectionState& s) {
        // Cleared before reading, so an increment after the read posts a new update.
        shared->pending.store(false);
        s.*field = shared->value.load();
    });
}

} // namespace vizeru
