#pragma once

#include <QByteArray>
#include <optional>

namespace vizeru {

// gzip stream (standard header) at the given deflate level.
QByteArray gzipCompress(const QByteArray& data, int level = 6);

// Inflates a gzip stream; nothing on any damage (truncated, bad header, bad checksum) or
// when the output would exceed maxOutput bytes.
std::optional<QByteArray> gzipDecompress(const QByteArray& data, qsizetype maxOutput = 256 * 1024 * 1024);

} // namespace vizeru
