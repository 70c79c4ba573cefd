#pragma once

#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace vizeru {

// Carries functions from engine threads to the GUI thread, in posting order. The queue is
// guarded by a standard mutex and the wake-up carries no data, so every hand-over is visible
// to ThreadSanitizer even though Qt's own event queue is not instrumented.
class PageMailbox final : public QObject
{
    Q_OBJECT
public:
    explicit PageMailbox(QObject* parent = nullptr);
    ~PageMailbox() override;

    // Any thread. The function runs on this object's thread; functions still queued when the
    // mailbox is destroyed never run.
    void post(std::function<void()> fn);

    // Counts page updates that found their page gone.
    void noteDropped() { m_dropped.fetch_add(1, std::memory_order_relaxed); }
    qint64 droppedCount() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    Q_INVOKABLE void drain();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    std::atomic<qint64> m_dropped{0};
};

} // namespace vizeru
