#include "media/MediaFacts.h"

#include "cache/AnalysisCache.h"
#include "common/Log.h"
#include "media/ContainerFacts.h"
#include "media/DurationProbe.h"
#include "scan/VideoFile.h"

namespace vizeru {

namespace {

// Entries of another layout are not ours: a new layout gets a new tag.
const QString kFactsTag = QStringLiteral("media-facts-v1");

} // namespace

MediaFactsStore::MediaFactsStore(AnalysisCache& cache, ToolLocator& tools) : m_cache(cache), m_tools(tools) {}

std::optional<MediaFacts> MediaFactsStore::recalled(const QString& key, const QString& path, qint64 size,
                                                    qint64 modifiedMs)
{
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_known.constFind(key); it != m_known.constEnd())
            return *it;
    }
    try {
        const std::optional<Json> entry =
            AnalysisCache::readEntry(CacheFamily::mediaFacts, m_cache.entryFile(CacheFamily::mediaFacts, key),
                                     "algorithm_version", kFactsTag, size, modifiedMs);
        if (!entry)
            return std::nullopt;
        const auto duration = entry->find("duration_ms");
        const auto video = entry->find("video_track");
        if (duration == entry->end() || !duration->is_number_integer() || duration->get<qint64>() <= 0 ||
            video == entry->end() || !video->is_boolean())
            return std::nullopt;
        MediaFacts facts{duration->get<qint64>(), video->get<bool>()};
        std::lock_guard lock(m_mutex);
        m_known.insert(key, facts);
        return facts;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Media facts not read from the cache for '%1': %2")
                    .arg(path, QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

void MediaFactsStore::keep(const QString& key, const QString& path, qint64 size, qint64 modifiedMs,
                           const MediaFacts& facts)
{
    if (!facts.durationMs || *facts.durationMs <= 0)
        return; // nothing found for good: the next run asks again
    {
        std::lock_guard lock(m_mutex);
        m_known.insert(key, facts);
    }
    try {
        Json entry = Json::object();
        entry["schema_version"] = 1;
        entry["algorithm_version"] = kFactsTag.toStdString();
        entry["file_path"] = path.toStdString();
        entry["file_size"] = size;
        entry["file_mtime_ms"] = modifiedMs;
        entry["duration_ms"] = *facts.durationMs;
        entry["video_track"] = facts.videoTrack;
        AnalysisCache::writeEntry(m_cache.entryFile(CacheFamily::mediaFacts, key), entry);
    } catch (const std::exception& e) {
        // Still remembered for this session; only the next start finds it again.
        logLine(QStringLiteral("Media facts not cached for '%1': %2").arg(path, QString::fromUtf8(e.what())));
    }
}

MediaFacts MediaFactsStore::knownFacts(const QString& path, qint64 size, qint64 modifiedMs)
{
    const QString key = AnalysisCache::cacheKey(path, size, modifiedMs, kFactsTag);
    if (const std::optional<MediaFacts> known = recalled(key, path, size, modifiedMs))
        return *known;
    const ContainerFacts headers = readContainerFacts(path);
    const MediaFacts facts{headers.durationMs, headers.videoTrack};
    keep(key, path, size, modifiedMs, facts);
    return facts;
}

MediaFacts MediaFactsStore::factsOf(const QString& path, qint64 size, qint64 modifiedMs)
{
    MediaFacts facts = knownFacts(path, size, modifiedMs);
    if (facts.durationMs)
        return facts;
    ++m_probes;
    facts.durationMs = probeDurationMs(m_tools, path);
    keep(AnalysisCache::cacheKey(path, size, modifiedMs, kFactsTag), path, size, modifiedMs, facts);
    return facts;
}

MediaFacts MediaFactsStore::factsOf(const VideoFile& file)
{
    return factsOf(file.path, file.size, file.modifiedMs());
}

void MediaFactsStore::remember(const QString& path, qint64 size, qint64 modifiedMs, const MediaFacts& facts)
{
    keep(AnalysisCache::cacheKey(path, size, modifiedMs, kFactsTag), path, size, modifiedMs, facts);
}

void MediaFactsStore::forget()
{
    std::lock_guard lock(m_mutex);
    m_known.clear();
}

} // namespace vizeru
