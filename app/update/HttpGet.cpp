/*
 * Checks the address, runs the blocking transfer and turns the failure text it returns into
 * exceptions.
 */
#include "update/HttpGet.h"

#include "common/OnDemandLibrary.h"
#include "common/VizeruError.h"
#include "update/HttpTransfer.h"
#include "update/WebAddresses.h"

namespace vizeru {

HttpResponse httpGet(const QString& address, const QByteArray& accept, const HttpStageLimits& limits,
                     QIODevice* sink, const std::function<void(qint64, std::optional<qint64>)>& onChunk,
                     const std::atomic_bool* cancel)
{
    if (const auto problem = webAddressProblem(address))
        throw VizeruError(*problem);
    HttpResponse response;
    if (const auto failure = VIZERU_ONLINE_FUNCTION(vizeru_http_transfer)(
            address, accept, limits, sink, onChunk, cancel, webAddressProblem, response)) {
        const bool cancelled = cancel && cancel->load();
        // Status 0 means that no response head came from the last address asked. A cancelled
        // request is excluded, because it tells nothing about whether the server can be reached.
        if (response.status == 0 && !cancelled)
            throw HttpUnreachableError(*failure);
        throw VizeruError(*failure);
    }
    return response;
}

} // namespace vizeru
