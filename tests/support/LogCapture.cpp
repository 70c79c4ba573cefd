/*
 * Collects Qt log messages in a list by swapping in a static message handler, which finds the
 * capturing object through one global pointer; the previous handler receives nothing meanwhile.
 */
#include "LogCapture.h"

#include <QMutexLocker>
#include <atomic>

namespace vizeru::test {

namespace {
std::atomic<LogCapture*> g_active{nullptr};
}

LogCapture::LogCapture()
{
    // Set before the handler is installed, so that the first message already finds its object.
    g_active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_active = nullptr;
}

void LogCapture::handler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (LogCapture* self = g_active.load()) {
        QMutexLocker lock(&self->m_mutex);
        self->m_lines.append(message);
    }
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

bool LogCapture::contains(const QString& prefix) const
{
    QMutexLocker lock(&m_mutex);
    for (const QString& line : m_lines)
        if (line.startsWith(prefix))
            return true;
    return false;
}

} // namespace vizeru::test
