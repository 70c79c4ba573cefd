#include "common/TaskThreads.h"

#include "common/ThreadMailbox.h"

namespace vizeru {

TaskThreads::TaskThreads(QObject* parent) : QObject(parent), m_mailbox(new ThreadMailbox(this)) {}

TaskThreads::~TaskThreads()
{
    stop();
}

TaskThreads::Cancel TaskThreads::start(std::function<void(const std::atomic_bool& cancel)> work)
{
    auto cancel = std::make_shared<std::atomic_bool>(false);
    if (m_stopped) {
        cancel->store(true);
        return cancel;
    }
    m_tasks.push_back(Task{cancel, {}});
    const auto task = std::prev(m_tasks.end());
    const std::shared_ptr<bool> open = m_open;
    ThreadMailbox* mailbox = m_mailbox;
    try {
        task->thread = std::thread([this, task, open, mailbox, cancel, work = std::move(work)] {
            try {
                work(*cancel);
            } catch (...) {
                // The task has said what it had to through its reports.
            }
            // The last report of this thread: after it, joining only waits for the unwind.
            mailbox->post([this, task, open] {
                if (*open)
                    reap(task);
            });
        });
    } catch (const std::system_error&) {
        m_tasks.erase(task);
        cancel->store(true);
    }
    return cancel;
}

void TaskThreads::post(std::function<void()> fn)
{
    m_mailbox->post([open = m_open, fn = std::move(fn)] {
        if (*open)
            fn();
    });
}

void TaskThreads::reap(std::list<Task>::iterator task)
{
    if (task->thread.joinable())
        task->thread.join();
    m_tasks.erase(task);
}

void TaskThreads::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    *m_open = false;
    for (Task& task : m_tasks)
        task.cancel->store(true);
    // The mailbox is still alive, so tasks posting their last reports are safe.
    for (Task& task : m_tasks)
        if (task.thread.joinable())
            task.thread.join();
    m_tasks.clear();
}

} // namespace vizeru
