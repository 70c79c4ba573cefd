#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace vizeru {

// A counting gate with a fixed number of permits and first-in-first-out waiters. Each run
// makes its own gate; thread-safe.
class WorkGate final
{
public:
    // max(2, P ÷ divisor), P taken as at least 1.
    static int permitCount(int processors, int divisor);
    // QThread::idealThreadCount(), at least 1.
    static int systemProcessorCount();

    explicit WorkGate(int permits);
    WorkGate(const WorkGate&) = delete;
    WorkGate& operator=(const WorkGate&) = delete;

    int permits() const { return m_permits; }
    int running() const;
    int waiting() const;

    // Waits for a permit (in arrival order), runs the task and hands the permit to the oldest
    // waiter when it finishes, by failure too. The task's failure is passed on.
    template <typename Task> decltype(auto) withPermit(Task&& task)
    {
        acquire();
        struct Release
        {
            WorkGate* gate;
            ~Release() { gate->release(); }
        } release{this};
        return std::forward<Task>(task)();
    }

private:
    struct Waiter
    {
        bool granted = false;
    };
    void acquire();
    void release();

    const int m_permits;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_running = 0;
    std::deque<Waiter*> m_waiters;
};

// Starts count tasks at once through the gate on a pool of gate.permits() threads, taken in
// index order, and waits for all of them. When tasks failed, the first failure is rethrown
// only after every task has finished.
void runGatedTasks(WorkGate& gate, std::size_t count, const std::function<void(std::size_t)>& task);

} // namespace vizeru
