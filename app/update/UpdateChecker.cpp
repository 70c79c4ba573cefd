/*
 * Runs one update check on a worker thread and hands the result back to the checker's thread.
 * check() copies what the task needs, fetchOffer downloads the manifest and lets updateOffer judge
 * it, and post() delivers the offer. Each failure caught on the way ends as an empty offer, so
 * done can't tell it from being up to date.
 */
#include "update/UpdateChecker.h"

#include "common/Log.h"
#include "common/TaskThreads.h"
#include "common/VizeruError.h"
#include "update/HttpGet.h"

namespace vizeru {

namespace {

// The check on its thread: the offer, or nothing (logged when something failed).
std::optional<UpdateInfo> fetchOffer(const QString& address, const UpdateChecker::Limits& limits,
                                     const QString& localVersion, const std::atomic_bool& cancel)
{
    HttpStageLimits stages;
    stages.connectMs = limits.connectMs;
    stages.responseMs = limits.responseMs;
    stages.bodyMs = limits.bodyMs;
    HttpResponse response;
    try {
        // With no sink and no chunk callback, the manifest is taken whole from response.body
        // below.
        response = httpGet(address, "application/json", stages, nullptr, {}, &cancel);
    } catch (const VizeruError& e) {
        // A failure once cancel is set is the expected end of a stopped check, so it stays out of
        // the log.
        if (!cancel.load())
            logLine(QStringLiteral("Update check failed: ") + e.message());
        return std::nullopt;
    }
    if (response.status != 200)
        return std::nullopt; // no update to offer, and nothing to log
    try {
        return updateOffer(response.body, localVersion);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Update check failed: ") + exceptionText(e));
        return std::nullopt;
    }
}

} // namespace

UpdateChecker::UpdateChecker(QString manifestUrl, QString localVersion, QObject* parent)
    : QObject(parent), m_manifestUrl(std::move(manifestUrl)), m_localVersion(std::move(localVersion)),
      m_threads(new TaskThreads(this))
{}

UpdateChecker::~UpdateChecker()
{
    stop();
}

void UpdateChecker::stop()
{
    m_threads->stop();
}

void UpdateChecker::check(std::function<void(std::optional<UpdateInfo>)> done)
{
    TaskThreads* threads = m_threads;
    // The task holds copies instead of this, so a later setLimits() affects only the next check.
    threads->start([threads, address = m_manifestUrl, limits = m_limits, local = m_localVersion,
                    done = std::move(done)](const std::atomic_bool& cancel) {
        std::optional<UpdateInfo> offer = fetchOffer(address, limits, local, cancel);
        threads->post([done, offer = std::move(offer)] { done(offer); });
    });
}

} // namespace vizeru
