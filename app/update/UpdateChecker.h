#pragma once

#include "update/UpdateInfo.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace vizeru {

class TaskThreads;

// Asks the product site for its update manifest once. The answer is the manifest when it
// names a newer version than ours, nothing otherwise; failures are logged, never raised.
// The request goes through the program's one HTTP client (httpGet) on a thread of this
// checker; destroying the checker or stop() ends it within a moment and joins it.
class UpdateChecker final : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        int connectMs = 10'000;  // until the request is on the wire
        int responseMs = 15'000; // until the response headers arrive
        int bodyMs = 10'000;     // until the whole body is read
    };

    explicit UpdateChecker(QString manifestUrl, QString localVersion = QString::fromLatin1(kAppVersion),
                           QObject* parent = nullptr);
    ~UpdateChecker() override;

    void setLimits(const Limits& limits) { m_limits = limits; }

    // done runs exactly once, on this object's thread; not after stop() or the checker's end.
    void check(std::function<void(std::optional<UpdateInfo>)> done);
    // Ends a check in flight without an answer and joins its thread.
    void stop();

private:
    QString m_manifestUrl;
    QString m_localVersion;
    Limits m_limits;
    TaskThreads* m_threads;
};

} // namespace vizeru
