/*
 * Limits how many tasks run at once, and drives a batch of tasks through that limit on a pool of
 * threads. acquire() takes a free permit or queues a waiter, and release() hands the permit on,
 * both under one mutex.
 */
#include "detection/WorkGate.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace vizeru {

int WorkGate::permitCount(int processors, int divisor)
{
    // 16 processors with divisor 2 give 8; 4 with divisor 3 give 1, raised to 2.
    return std::max(2, std::max(1, processors) / std::max(1, divisor));
}

int WorkGate::systemProcessorCount()
{
    return std::max(1, QThread::idealThreadCount());
}

WorkGate::WorkGate(int permits) : m_permits(std::max(1, permits)) {}

int WorkGate::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

int WorkGate::waiting() const
{
    std::lock_guard lock(m_mutex);
    return int(m_waiters.size());
}

void WorkGate::acquire()
{
    std::unique_lock lock(m_mutex);
    if (m_running < m_permits && m_waiters.empty()) {
        ++m_running;
        return;
    }
    // Lives on this thread's stack. release() takes the pointer off the queue as it grants the
    // permit, so none is left when this returns.
    Waiter self;
    m_waiters.push_back(&self);
    m_cv.wait(lock, [&] { return self.granted; });
}

void WorkGate::release()
{
    std::lock_guard lock(m_mutex);
    if (m_waiters.empty()) {
        --m_running;
        return;
    }
    // The permit passes straight to the oldest waiter, so the running count stays.
    m_waiters.front()->granted = true;
    m_waiters.pop_front();
    // All waiters share one condition variable, so waking just one could wake a thread whose flag
    // is not set.
    m_cv.notify_all();
}

void runGatedTasks(WorkGate& gate, std::size_t count, const std::function<void(std::size_t)>& task)
{
    if (count == 0)
        return;
    std::atomic<std::size_t> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    auto work = [&] {
        // Each index goes to one thread, and a failed task does not stop the rest.
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                gate.withPermit([&] { task(i); });
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    {
        const std::size_t threads = std::min<std::size_t>(std::size_t(gate.permits()), count);
        std::vector<std::jthread> pool;
        pool.reserve(threads);
        try {
            for (std::size_t t = 0; t < threads; ++t)
                pool.emplace_back(work);
        } catch (...) {
            // Fewer threads than permits still finish every task; none at all cannot.
            if (pool.empty())
                throw;
        }
    } // joins
    // The threads have been joined, so no lock is needed here.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace vizeru
