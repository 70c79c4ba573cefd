#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace vizeru {

class ThreadMailbox;

// The worker threads of one service, each running one task. A task reports back through
// post(), whose functions run on the owner's thread in posting order; a finished thread is
// joined there as soon as its last report has run, so none piles up. stop() raises every
// task's cancel flag, joins them all and drops reports not yet delivered: after it, nothing
// of these tasks runs any more. The owner calls it in its ordered shutdown (the destructor
// does it too). Owner's thread only, except post() and the flags.
class TaskThreads final : public QObject
{
    Q_OBJECT
public:
    using Cancel = std::shared_ptr<std::atomic_bool>;

    explicit TaskThreads(QObject* parent = nullptr);
    ~TaskThreads() override;

    // Starts work on a new thread with a cancel flag of its own, which is returned (raise it
    // to end this task early). An exception escaping work is swallowed: a task reports its
    // own failures. Nothing starts once stop() has run.
    Cancel start(std::function<void(const std::atomic_bool& cancel)> work);
    // Any thread: fn runs on the owner's thread, unless stop() comes first.
    void post(std::function<void()> fn);
    void stop();

    bool stopped() const { return m_stopped; }
    // Tasks not yet joined.
    int running() const { return int(m_tasks.size()); }

private:
    struct Task
    {
        Cancel cancel;
        std::thread thread;
    };

    void reap(std::list<Task>::iterator task);

    ThreadMailbox* m_mailbox;
    std::list<Task> m_tasks;
    // Read and written on the owner's thread only: posted reports check it before they run.
    std::shared_ptr<bool> m_open = std::make_shared<bool>(true);
    bool m_stopped = false;
};

} // namespace vizeru
