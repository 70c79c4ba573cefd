// An entry of the SHA-256 cache family as the hash step reads it back. Any file gives nothing
// or a record of well-formed digests; a record stored again reads back the same.

#include "FuzzSupport.h"
#include "cache/AnalysisCache.h"
#include "detection/FileSha256.h"

using namespace vizeru;
using vizeru::fuzz::require;

namespace {

// The video the entry claims to describe; seeds carry the same size and time.
const QString kVideo = QStringLiteral("/videos/a.mp4");
constexpr qint64 kSize = 1000;
constexpr qint64 kMtime = 2000;

AnalysisCache* cache = nullptr;
QString entry;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    cache = new AnalysisCache(nullptr, fuzz::scratchFolder() + QStringLiteral("/cache"));
    entry = cache->entryFile(CacheFamily::sha256,
                             AnalysisCache::cacheKey(kVideo, kSize, kMtime, QString::fromLatin1(kSha256Tag)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::writeFile(entry, fuzz::packedEntry(fuzz::bytesOf(data, size)));
    const std::optional<HashRecord> record = readHashRecord(*cache, kVideo, kSize, kMtime);
    if (!record)
        return 0;
    require(record->digest || record->edge);
    if (record->digest) {
        require(record->digest->size() == 64);
        for (const QChar c : *record->digest)
            require((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                    (c >= QLatin1Char('a') && c <= QLatin1Char('f')));
    }
    if (record->edge)
        require(record->edge->size() == 32);

    writeHashRecord(*cache, kVideo, kSize, kMtime, *record);
    const std::optional<HashRecord> again = readHashRecord(*cache, kVideo, kSize, kMtime);
    require(again && again->digest == record->digest && again->edge == record->edge);
    // The same entry is no record for another size or time.
    require(!readHashRecord(*cache, kVideo, kSize + 1, kMtime));
    return 0;
}
