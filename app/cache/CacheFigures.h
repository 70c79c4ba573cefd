#pragma once

#include "cache/AnalysisCache.h"

#include <QHash>

namespace vizeru {

// What the cache holds, in bytes: the whole cache and each family measured (those of the
// detection methods, which their panels show).
struct CacheFigures
{
    qint64 whole = 0;            // wholeCacheSize
    QHash<int, qint64> families; // familyByteTotal, by CacheFamily

    qint64 family(CacheFamily f) const { return families.value(int(f)); }
    void setFamily(CacheFamily f, qint64 bytes) { families.insert(int(f), bytes); }
};

} // namespace vizeru
