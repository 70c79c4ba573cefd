/*
 * Performs a blocking GET with an event loop local to the call and reports failure as text instead
 * of throwing. The exported function wraps transfer, which calls exchange once per hop and checks
 * each redirect target before asking it. Within exchange, the reply's signals and the timers run
 * lambdas that fill in the response, record a failure or a redirect, and quit the loop; the code
 * after the loop then decides the outcome. The lambdas share locals by reference, so the reply is
 * disconnected before the function returns.
 */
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

bool isFollowedRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request, to the end of its response or to the head of a redirect to follow (then
// redirect holds the resolved target and nothing else is filled in).
std::optional<QString> exchange(QNetworkAccessManager& client, const QUrl& url, const QByteArray& accept,
                                const HttpStageLimits& limits, QIODevice* sink,
                                const std::function<void(qint64, std::optional<qint64>)>& onChunk,
                                const std::atomic_bool* cancel, HttpResponse& response,
                                std::optional<QUrl>& redirect)
{
    QNetworkRequest request{url};
    if (!accept.isEmpty())
        request.setRawHeader("Accept", accept);
    // Redirects are followed by the caller, one request at a time, so that every target is
    // judged by the rule of the first address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    std::optional<QString> failure;
    // The first failure wins; later ones only quit the loop again.
    auto fail = [&](const QString& text) {
        if (!failure)
            failure = text;
        loop.quit();
    };
    // One timer serves the connect, response and body stages in turn. Dropping the old connection
    // keeps an earlier stage's message from firing, and no limit leaves the timer stopped. The
    // text is captured by value because it is used after this call returns.
    auto arm = [&](std::optional<int> ms, QString text) {
        timer.disconnect();
        timer.stop();
        if (!ms)
            return;
        QObject::connect(&timer, &QTimer::timeout, &loop, [&, text] { fail(text); });
        timer.start(*ms);
    };
    // Restarted by every piece of the body; only runs once the head is in.
    QTimer stall;
    stall.setSingleShot(true);
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
        fail(QStringLiteral("The transfer stalled: nothing was received for %1 seconds.")
                 .arg(limits.stallMs / 1000.0));
    });

    bool headSeen = false;
    QNetworkReply* reply = client.get(request);
    arm(limits.connectMs, QStringLiteral("No connection within %1 seconds.").arg(limits.connectMs / 1000.0));
    QObject::connect(reply, &QNetworkReply::requestSent, &loop, [&] {
        // Once the head is in, the timer belongs to the body stage and must not be set back to the
        // response limit.
        if (!headSeen)
            arm(limits.responseMs,
                QStringLiteral("No response within %1 seconds.").arg(limits.responseMs / 1000.0));
    });
    auto drain = [&] {
        // Without a sink the bytes stay in the reply until the end, where they are read in one go.
        if (!sink || response.status != 200)
            return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        // A short write counts as a failure too, as the rest of the chunk would be lost.
        if (sink->write(chunk) != chunk.size()) {
            fail(QStringLiteral("Cannot write the download: %1").arg(sink->errorString()));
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
        // An interim (1xx) head is no answer yet.
        if (!status.isValid() || status.toInt() < 200)
            return;
        headSeen = true;
        response.status = status.toInt();
        if (isFollowedRedirect(response.status) && reply->hasRawHeader("Location")) {
            // Location may be relative: /b received for the path /a/x leads to /b on the same
            // host.
            redirect = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
            loop.quit(); // its body is not wanted
            return;
        }
        // A missing header reads as 0, so total stays empty and onChunk gets no total.
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length > 0)
            response.total = length;
        const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        // "Text/HTML; charset=utf-8" becomes "text/html".
        response.mediaType = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
        if (sink && response.status != 200) {
            loop.quit(); // the body of a failure is not wanted
            return;
        }
        // Replaces the response limit, which must not run on into the body.
        arm(limits.bodyMs, QStringLiteral("The response body did not arrive within %1 seconds.")
                               .arg(limits.bodyMs.value_or(0) / 1000.0));
        stall.start(limits.stallMs);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (redirect)
            return;
        if (headSeen)
            stall.start(limits.stallMs);
        drain();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&] { loop.quit(); });

    QTimer cancelPoll;
    // The flag sends no signal when it is set, so a timer inside the loop has to look at it.
    if (cancel) {
        QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
            if (cancel->load())
                fail(QStringLiteral("The download was cancelled."));
        });
        cancelPoll.start(100);
    }
    // A quit before exec has no effect, so a reply that is already finished must not enter the
    // loop.
    if (!reply->isFinished())
        loop.exec();
    cancelPoll.stop();
    timer.stop();
    stall.stop();

    // Disconnected first because abort emits signals that would run the lambdas again. It deletes
    // the reply, so error texts and the body are taken out before it is called.
    const auto abandon = [&] {
        reply->disconnect();
        reply->abort();
        delete reply;
    };
    // Comes first, so that a time-out or cancel outranks a redirect seen in the same run.
    if (failure) {
        redirect.reset();
        abandon();
        return failure;
    }
    if (redirect) {
        abandon();
        return std::nullopt;
    }
    if (!headSeen) {
        const QString error = reply->errorString();
        abandon();
        return error;
    }
    // Only a 200 is held to a complete transfer. Another status is a normal result for the caller
    // to judge, although Qt reports many of them as errors, and its body stays empty.
    if (response.status == 200) {
        if (reply->error() != QNetworkReply::NoError) {
            const QString error = reply->errorString();
            abandon();
            return error;
        }
        // Fetches what arrived after the last readyRead. This write can fail as well, hence the
        // second look at failure.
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

std::optional<QString>
transfer(const QString& address, const QByteArray& accept, const HttpStageLimits& limits, QIODevice* sink,
         const std::function<void(qint64, std::optional<qint64>)>& onChunk, const std::atomic_bool* cancel,
         const std::function<std::optional<QString>(const QString&)>& checkAddress, HttpResponse& response)
{
    QNetworkAccessManager client;
    QUrl url(address);
    // Counts the redirects followed so far: with a maximum of 10, the eleventh is refused.
    for (int redirects = 0;; ++redirects) {
        std::optional<QUrl> redirect;
        // Cleared for each hop, so that the status and sizes describe the last address asked and
        // not an earlier one.
        response = HttpResponse{};
        if (auto failure = exchange(client, url, accept, limits, sink, onChunk, cancel, response, redirect))
            return failure;
        if (!redirect)
            return std::nullopt;
        // A refused hop keeps the redirect's status, so callers see an answer, not a site
        // that cannot be reached.
        if (redirects >= kMaxHttpRedirects)
            return QStringLiteral("Too many redirects (more than %1).").arg(kMaxHttpRedirects);
        const QString next = redirect->toString();
        // Judged before url is replaced, so a refused target is never contacted.
        if (const auto problem = checkAddress ? checkAddress(next) : std::nullopt)
            return QStringLiteral("Redirect refused: %1").arg(*problem);
        url = *redirect;
    }
}

} // namespace

} // namespace vizeru

// The response may be partly filled when a text is returned; its status then shows whether a head
// had arrived.
std::optional<QString> vizeru_http_transfer(
    const QString& address, const QByteArray& accept, const vizeru::HttpStageLimits& limits, QIODevice* sink,
    const std::function<void(qint64, std::optional<qint64>)>& onChunk, const std::atomic_bool* cancel,
    const std::function<std::optional<QString>(const QString&)>& checkAddress, vizeru::HttpResponse& response)
{
    // Nothing is thrown across the library's edge: its callers turn the text into their error.
    try {
        return vizeru::transfer(address, accept, limits, sink, onChunk, cancel, checkAddress, response);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}
