#include "update/HttpTransfer.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace vizeru {

namespace {

std::optional<QString> transfer(const QString& address, const QByteArray& accept,
                                const HttpStageLimits& limits, QIODevice* sink,
                                const std::function<void(qint64, std::optional<qint64>)>& onChunk,
                                const std::atomic_bool* cancel, HttpResponse& response)
{
    QNetworkAccessManager client;
    QNetworkRequest request{QUrl(address)};
    if (!accept.isEmpty())
        request.setRawHeader("Accept", accept);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    std::optional<QString> failure;
    auto arm = [&](std::optional<int> ms, QString text) {
        timer.disconnect();
        timer.stop();
        if (!ms)
            return;
        QObject::connect(&timer, &QTimer::timeout, &loop, [&, text] {
            failure = text;
            loop.quit();
        });
        timer.start(*ms);
    };

    bool headSeen = false;
    QNetworkReply* reply = client.get(request);
    arm(limits.connectMs, QStringLiteral("No connection within %1 seconds.").arg(limits.connectMs / 1000.0));
    QObject::connect(reply, &QNetworkReply::requestSent, &loop, [&] {
        if (!headSeen)
            arm(limits.responseMs,
                QStringLiteral("No response within %1 seconds.").arg(limits.responseMs / 1000.0));
    });
    auto drain = [&] {
        if (!sink || response.status != 200)
            return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        if (sink->write(chunk) != chunk.size()) {
            failure = QStringLiteral("Cannot write the download: %1").arg(sink->errorString());
            loop.quit();
            return;
        }
        response.received += chunk.size();
        if (onChunk)
            onChunk(response.received, response.total);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        if (headSeen)
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        headSeen = true;
        response.status = status.toInt();
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length > 0)
            response.total = length;
        const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        response.mediaType = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
        if (sink && response.status != 200) {
            loop.quit(); // the body of a failure is not wanted
            return;
        }
        arm(limits.bodyMs, QStringLiteral("The response body did not arrive within %1 seconds.")
                               .arg(limits.bodyMs.value_or(0) / 1000.0));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&] { loop.quit(); });

    QTimer cancelPoll;
    if (cancel) {
        QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
            if (cancel->load()) {
                failure = QStringLiteral("The download was cancelled.");
                loop.quit();
            }
        });
        cancelPoll.start(100);
    }
    if (!reply->isFinished())
        loop.exec();
    cancelPoll.stop();
    timer.stop();

    const auto abandon = [&] {
        reply->disconnect();
        reply->abort();
        delete reply;
    };
    if (failure) {
        abandon();
        return failure;
    }
    if (!headSeen) {
        const QString error = reply->errorString();
        abandon();
        return error;
    }
    if (response.status == 200) {
        if (reply->error() != QNetworkReply::NoError) {
            const QString error = reply->errorString();
            abandon();
            return error;
        }
        if (sink)
            drain();
        else
            response.body = reply->readAll();
        if (failure) {
            abandon();
            return failure;
        }
    }
    abandon();
    return std::nullopt;
}

} // namespace

} // namespace vizeru

std::optional<QString> vizeru_http_transfer(const QString& address, const QByteArray& accept,
                                            const vizeru::HttpStageLimits& limits, QIODevice* sink,
                                            const std::function<void(qint64, std::optional<qint64>)>& onChunk,
                                            const std::atomic_bool* cancel, vizeru::HttpResponse& response)
{
    // Nothing is thrown across the library's edge: its callers turn the text into their error.
    try {
        return vizeru::transfer(address, accept, limits, sink, onChunk, cancel, response);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}
