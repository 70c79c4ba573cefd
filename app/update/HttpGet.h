#pragma once

#include "common/VizeruError.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

class QIODevice;

namespace vizeru {

// Stage limits of one request; a stage without a limit waits as long as it takes.
struct HttpStageLimits
{
    int connectMs = 10'000;    // until the request is on the wire
    int responseMs = 15'000;   // until the response head arrives
    std::optional<int> bodyMs; // until the whole body is read
    // Once the response head is in, the longest wait for the next piece of the body: a server
    // that stops sending fails the request instead of holding it open for ever.
    int stallMs = 30'000;
};

// Redirects followed before a request gives up.
inline constexpr int kMaxHttpRedirects = 10;

struct HttpResponse
{
    int status = 0;
    QString mediaType;           // type/subtype, lower-cased; empty when not given
    std::optional<qint64> total; // Content-Length when greater than 0
    QByteArray body;             // when no sink was given
    qint64 received = 0;
};

// No answer from the server at all: no connection, a name that does not resolve, no response
// head in time. The message is the network's own text.
class HttpUnreachableError : public VizeruError
{
public:
    using VizeruError::VizeruError;
};

// Blocking GET on the calling thread's own event loop, so it can run on any thread. The
// address must pass webAddressProblem, and so must every address a redirect (301, 302, 303,
// 307, 308) leads to; at most kMaxHttpRedirects are followed, and the response is the one at the
// end of the chain. With a sink, a 200 body is streamed into it chunk by
// chunk and onChunk sees the running count and the total; any other status ends the request
// once its head is in, without reading the body. Throws HttpUnreachableError when no response
// head arrived, VizeruError on other transport failures, refused redirects, stalls and time-outs.
// A set cancel flag ends the request within about 100 ms with an error.
HttpResponse httpGet(const QString& address, const QByteArray& accept, const HttpStageLimits& limits,
                     QIODevice* sink = nullptr,
                     const std::function<void(qint64, std::optional<qint64>)>& onChunk = {},
                     const std::atomic_bool* cancel = nullptr);

} // namespace vizeru
