/*
 * Adds up progress from many tasks and turns the total into spaced-out page updates. add() raises
 * the shared total and posts if no update is pending and the interval has passed, while flush()
 * posts regardless. The posted function reads the total when it runs, so it includes increments
 * made after posting.
 */
#include "detection/ProgressCounter.h"

#include <chrono>

namespace vizeru {

namespace {

constexpr qint64 kIntervalNs = 30'000'000;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

ProgressCounter::ProgressCounter(const EngineRun& run, qint64 DetectionState::*field)
    : m_run(run), m_field([field](DetectionState& s) -> qint64& { return s.*field; })
{}

ProgressCounter::ProgressCounter(const EngineRun& run, int phase)
    : m_run(run), m_field([phase](DetectionState& s) -> qint64& { return s.phase(phase).done; })
{}

void ProgressCounter::add(qint64 n)
{
    m_shared->value.fetch_add(n);
    if (m_shared->pending.load())
        return;
    const qint64 now = nowNs();
    qint64 last = m_shared->lastPostNs.load();
    // Zero means nothing was posted yet, so the first increment posts without waiting.
    if (last != 0 && now - last < kIntervalNs)
        return;
    // One thread wins the right to post for this interval.
    if (!m_shared->lastPostNs.compare_exchange_strong(last, now))
        return;
    if (m_shared->pending.exchange(true))
        return;
    post();
}

void ProgressCounter::flush()
{
    m_shared->pending.store(true);
    post();
}

void ProgressCounter::post()
{
    // The shared pointer is copied in, so the counts outlive this counter if the update runs
    // later.
    m_run.update([shared = m_shared, field = m_field](DetectionState& s) {
        // Cleared before reading, so an increment after the read can post again.
        shared->pending.store(false);
        field(s) = shared->value.load();
    });
}

} // namespace vizeru
