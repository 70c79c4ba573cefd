#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

class QSocketNotifier;

namespace vizeru {

// Carries functions from worker threads to the thread of this object, in posting order. The
// functions wait in a queue guarded by a standard mutex, and the wake-up is one byte through
// a pipe, so workers never allocate Qt events: every hand-over stays visible to
// ThreadSanitizer, which cannot see inside Qt's own event queue.
class ThreadMailbox final : public QObject
{
    Q_OBJECT
public:
    explicit ThreadMailbox(QObject* parent = nullptr);
    ~ThreadMailbox() override;

    // Any thread. The function runs on this object's thread; functions still queued when the
    // mailbox is destroyed never run.
    void post(std::function<void()> fn);

private:
    void drain();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace vizeru
