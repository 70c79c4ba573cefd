#include "detection/PageMailbox.h"

#include <QPointer>

namespace vizeru {

PageMailbox::PageMailbox(QObject* parent) : QObject(parent) {}

PageMailbox::~PageMailbox() = default;

void PageMailbox::post(std::function<void()> fn)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        wake = m_queue.empty();
        m_queue.push_back(std::move(fn));
    }
    // One wake-up per batch: a drain that is already queued takes the new function too.
    if (wake)
        QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
}

void PageMailbox::drain()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_queue);
    }
    // A function may destroy the mailbox's owner; what remains of the batch is then dropped.
    const QPointer<PageMailbox> self(this);
    for (auto& fn : batch) {
        if (!self)
            return;
        fn();
    }
}

} // namespace vizeru
