/*
 * Packs and unpacks whole byte arrays in memory through zlib. Compression sizes its output up
 * front, finishes in one deflate call and throws on failure; decompression collects its output in
 * pieces of up to 64 KB and returns nothing on failure.
 */
#include "common/Gzip.h"

#include <stdexcept>
#include <zlib.h>

namespace vizeru {

QByteArray gzipCompress(const QByteArray& data, int level)
{
    z_stream zs{};
    // windowBits 15 + 16 asks zlib for a gzip header and trailer.
    if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    QByteArray out;
    // deflateBound gives the worst case for this stream, so the single Z_FINISH call below has
    // room to reach Z_STREAM_END.
    out.resize(qsizetype(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const auto written = qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("gzip compression failed");
    out.resize(written);
    return out;
}

std::optional<QByteArray> gzipDecompress(const QByteArray& data, qsizetype maxOutput)
{
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK)
        return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    QByteArray out;
    char buffer[64 * 1024];
    int rc = Z_OK;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        // Empty input ends here too: inflate can make no progress and returns Z_BUF_ERROR.
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        const qsizetype produced = qsizetype(sizeof buffer - zs.avail_out);
        // Checked before appending, so the result never grows past the limit; exactly maxOutput
        // bytes still pass.
        if (out.size() + produced > maxOutput) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.append(buffer, produced);
        if (rc == Z_OK && produced == 0 && zs.avail_in == 0)
            break; // input ended before the stream did
    } while (rc != Z_STREAM_END);
    inflateEnd(&zs);
    // Trailing bytes after the gzip member mean the file is not what we wrote.
    if (rc != Z_STREAM_END || zs.avail_in != 0)
        return std::nullopt;
    return out;
}

} // namespace vizeru
