#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace vizeru::test {

// Records every Qt log message while alive (the diagnostic log goes through Qt's handler).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // A line that starts with the prefix was logged.
    bool contains(const QString& prefix) const;

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString&);
    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace vizeru::test
