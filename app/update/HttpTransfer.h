#pragma once

#include "update/HttpGet.h"

// The request itself, built into libvizeru_online.so (it alone links Qt Network); httpGet checks
// the address and loads it. checkAddress judges every redirect's target (the library calls no
// core code itself). The text of a transport failure or time-out, or nothing with the response
// filled in.
extern "C" std::optional<QString>
vizeru_http_transfer(const QString& address, const QByteArray& accept, const vizeru::HttpStageLimits& limits,
                     QIODevice* sink, const std::function<void(qint64, std::optional<qint64>)>& onChunk,
                     const std::atomic_bool* cancel,
                     const std::function<std::optional<QString>(const QString&)>& checkAddress,
                     vizeru::HttpResponse& response);
