#pragma once

#include "cache/AnalysisCache.h"

namespace vizeru {

// What the cache holds, in bytes: the whole cache and each similarity family.
struct CacheFigures
{
    qint64 whole = 0; // wholeCacheSize
    qint64 audio = 0; // familyByteTotal of each similarity family
    qint64 visual = 0;
    qint64 semantic = 0;

    void setFamily(CacheFamily family, qint64 bytes)
    {
        switch (family) {
        case CacheFamily::audioFingerprints:
            audio = bytes;
            break;
        case CacheFamily::tmkPdqf:
            visual = bytes;
            break;
        case CacheFamily::clipEmbeddings:
            semantic = bytes;
            break;
        case CacheFamily::sha256:
        case CacheFamily::thumbnails:
            break; // not shown anywhere
        }
    }
};

} // namespace vizeru
