#include "update/UpdateChecker.h"

#include "common/Log.h"
#include "common/VizeruError.h"
#include "update/WebAddresses.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace vizeru {

namespace {

// One request with its client, its stage timer and its single answer.
class CheckRun final : public QObject
{
public:
    CheckRun(QObject* owner, UpdateChecker::Limits limits, QString localVersion,
             std::function<void(std::optional<UpdateInfo>)> done)
        : QObject(owner), m_limits(limits), m_localVersion(std::move(localVersion)), m_done(std::move(done))
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { fail(m_timeoutText); });
    }

    void start(const QString& address)
    {
        if (const auto problem = webAddressProblem(address)) {
            // Answered on the next turn of the loop, like every other outcome.
            QTimer::singleShot(0, this, [this, error = *problem] { fail(error); });
            return;
        }
        QNetworkRequest request{QUrl(address)};
        request.setRawHeader("Accept", "application/json");
        m_reply = m_client.get(request);
        arm(m_limits.connectMs, QStringLiteral("no connection within %1 ms").arg(m_limits.connectMs));
        connect(m_reply, &QNetworkReply::requestSent, this, [this] {
            arm(m_limits.responseMs, QStringLiteral("no response within %1 ms").arg(m_limits.responseMs));
        });
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
            if (!m_headersSeen) {
                m_headersSeen = true;
                arm(m_limits.bodyMs, QStringLiteral("body not received within %1 ms").arg(m_limits.bodyMs));
            }
        });
        connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    }

private:
    void arm(int ms, QString text)
    {
        m_timeoutText = std::move(text);
        m_timer.start(ms);
    }

    void onFinished()
    {
        if (m_answered)
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            if (status.toInt() != 200) {
                answer(std::nullopt); // no update to offer, and nothing to log
                return;
            }
        } else if (m_reply->error() != QNetworkReply::NoError) {
            fail(m_reply->errorString());
            return;
        }
        try {
            answer(updateOffer(m_reply->readAll(), m_localVersion));
        } catch (const std::exception& e) {
            fail(exceptionText(e));
        }
    }

    void fail(const QString& error)
    {
        if (m_answered)
            return;
        logLine(QStringLiteral("Update check failed: ") + error);
        answer(std::nullopt);
    }

    void answer(std::optional<UpdateInfo> info)
    {
        m_answered = true;
        m_timer.stop();
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
        }
        auto done = std::move(m_done);
        // The client goes with this object; it is released once the current signal returns.
        deleteLater();
        done(std::move(info));
    }

    QNetworkAccessManager m_client;
    QNetworkReply* m_reply = nullptr;
    QTimer m_timer;
    QString m_timeoutText;
    UpdateChecker::Limits m_limits;
    QString m_localVersion;
    std::function<void(std::optional<UpdateInfo>)> m_done;
    bool m_headersSeen = false;
    bool m_answered = false;
};

} // namespace

UpdateChecker::UpdateChecker(QString manifestUrl, QString localVersion, QObject* parent)
    : QObject(parent), m_manifestUrl(std::move(manifestUrl)), m_localVersion(std::move(localVersion))
{}

void UpdateChecker::check(std::function<void(std::optional<UpdateInfo>)> done)
{
    auto* run = new CheckRun(this, m_limits, m_localVersion, std::move(done));
    run->start(m_manifestUrl);
}

} // namespace vizeru
