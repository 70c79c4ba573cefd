#include "common/ThreadMailbox.h"

#include "common/VizeruError.h"

#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vizeru {

ThreadMailbox::ThreadMailbox(QObject* parent) : QObject(parent)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw VizeruError(
            QStringLiteral("Cannot create a pipe (%1)").arg(QString::fromLocal8Bit(strerror(errno))));
    for (int fd : fds) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    m_wakeRead = fds[0];
    m_wakeWrite = fds[1];
    m_notifier = new QSocketNotifier(m_wakeRead, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ThreadMailbox::drain);
}

ThreadMailbox::~ThreadMailbox()
{
    delete m_notifier;
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

void ThreadMailbox::post(std::function<void()> fn)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        wake = m_queue.empty();
        m_queue.push_back(std::move(fn));
    }
    // One byte per batch: a wake-up already on its way takes the new function too. A full
    // pipe means wake-ups are pending anyway.
    if (wake) {
        const char byte = 1;
        while (::write(m_wakeWrite, &byte, 1) < 0 && errno == EINTR) {
        }
    }
}

void ThreadMailbox::drain()
{
    char bytes[256];
    while (::read(m_wakeRead, bytes, sizeof bytes) > 0) {
    }
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_queue);
    }
    // A function may destroy the mailbox's owner; what remains of the batch is then dropped.
    const QPointer<ThreadMailbox> self(this);
    for (auto& fn : batch) {
        if (!self)
            return;
        fn();
    }
}

} // namespace vizeru
