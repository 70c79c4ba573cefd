/*
 * Collects the facts of a video file from the cheapest source that has them and remembers the
 * result. A lookup goes from the in-memory table to the cache entry, then to the container
 * headers, and factsOf adds a prober run when the result is still incomplete. All results pass
 * through keep, which stores facts with a length in memory and on disk under one key. The mutex
 * guards only the in-memory table and is not held during file reads, cache writes or prober runs.
 */
#include "media/MediaFacts.h"

#include "cache/AnalysisCache.h"
#include "common/Log.h"
#include "media/ContainerFacts.h"
#include "media/DurationProbe.h"
#include "scan/VideoFile.h"

namespace vizeru {

namespace {

// Entries of another layout are not ours: a new layout gets a new tag.
const QString kFactsTag = QStringLiteral("media-facts-v2");

// The values are matched to the fields of MediaFacts by position. Neighbours of the same type,
// such as width and height, could be swapped without a compile error, so a change in field order
// must be carried over here.
MediaFacts fromHeaders(const ContainerFacts& h)
{
    return {h.durationMs, h.videoTrack, h.width,      h.height,       h.frameRate,
            h.videoCodec, h.audioTrack, h.audioCodec, h.audioChannels};
}

// What the prober adds to what the headers said: only what they left out.
void fillIn(MediaFacts& facts, const MediaFacts& probed)
{
    if (!facts.durationMs)
        facts.durationMs = probed.durationMs;
    if (!facts.videoTrack && probed.videoTrack)
        facts.videoTrack = true;
    // Width and height are replaced as a pair, because hasPicture() needs both. If the headers
    // gave 1920 × 0, the lone 1920 is dropped, so sizes from two sources are never mixed.
    if (!facts.hasPicture()) {
        facts.width = probed.width;
        facts.height = probed.height;
    }
    if (facts.videoCodec.isEmpty())
        facts.videoCodec = probed.videoCodec;
    if (facts.frameRate <= 0)
        facts.frameRate = probed.frameRate;
    if (!facts.audioTrack && probed.audioTrack)
        facts.audioTrack = true;
    // Codec and channel count are filled separately, so a codec name from the headers stays while
    // the prober supplies the channels.
    if (facts.audioCodec.isEmpty())
        facts.audioCodec = probed.audioCodec;
    if (facts.audioChannels <= 0)
        facts.audioChannels = probed.audioChannels;
}

int entryInt(const Json& entry, const char* key, int limit)
{
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer())
        return 0;
    const qint64 v = it->get<qint64>();
    // A value outside 1 to limit reads as 0, meaning unknown, so one odd number does not cost the
    // rest of the entry.
    return v > 0 && v <= limit ? int(v) : 0;
}

QString entryText(const Json& entry, const char* key)
{
    const auto it = entry.find(key);
    // A codec name is short; anything longer is not one.
    if (it == entry.end() || !it->is_string() || it->get_ref<const std::string&>().size() > 32)
        return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

// The factor 8000 is 8 bits a byte times 1000 ms a second: 90000000 bytes over 90000 ms give
// 8000000 bits a second. The fraction is cut off, and 0 stands for unknown, which factPieces
// relies on to leave the piece out.
qint64 overallBitRate(qint64 size, std::optional<qint64> durationMs)
{
    if (!durationMs || *durationMs <= 0 || size <= 0)
        return 0;
    // size × 8000 ÷ ms without overflow for any real file size.
    return qint64(double(size) * 8000.0 / double(*durationMs));
}

// The store holds references to both objects, so they must outlive it.
MediaFactsStore::MediaFactsStore(AnalysisCache& cache, ToolLocator& tools) : m_cache(cache), m_tools(tools) {}

std::optional<MediaFacts> MediaFactsStore::recalled(const QString& key, const QString& path, qint64 size,
                                                    qint64 modifiedMs)
{
    {
        // The lock ends with this block, before the cache file is read, so a slow disk does not
        // hold up other threads. The facts are copied out while it is held.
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
        // Length and video flag are required: without them the entry counts as a miss and the
        // headers are read again. The fields below are optional and fall back to unknown.
        if (duration == entry->end() || !duration->is_number_integer() || duration->get<qint64>() <= 0 ||
            video == entry->end() || !video->is_boolean())
            return std::nullopt;
        MediaFacts facts{duration->get<qint64>(), video->get<bool>()};
        facts.width = entryInt(*entry, "width", 65535);
        facts.height = entryInt(*entry, "height", 65535);
        if (const auto rate = entry->find("frame_rate"); rate != entry->end() && rate->is_number() &&
                                                         rate->get<double>() > 0 &&
                                                         rate->get<double>() <= 1000)
            facts.frameRate = rate->get<double>();
        facts.videoCodec = entryText(*entry, "video_codec");
        if (const auto audio = entry->find("audio_track"); audio != entry->end() && audio->is_boolean())
            facts.audioTrack = audio->get<bool>();
        facts.audioCodec = entryText(*entry, "audio_codec");
        facts.audioChannels = entryInt(*entry, "audio_channels", 255);
        // Facts read from disk go into the table, so the next lookup of this key needs no file
        // access.
        std::lock_guard lock(m_mutex);
        m_known.insert(key, facts);
        return facts;
    } catch (const std::exception& e) {
        // An unreadable entry is logged and treated as a miss, so the caller goes on to the
        // headers.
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
        // Memory is updated before the cache write, so a failed write does not lose the facts.
        std::lock_guard lock(m_mutex);
        m_known.insert(key, facts);
    }
    try {
        // The keys and types written here must match what recalled() looks for; a different layout
        // also needs a new kFactsTag.
        Json entry = Json::object();
        entry["schema_version"] = 1;
        entry["algorithm_version"] = kFactsTag.toStdString();
        entry["file_path"] = path.toStdString();
        entry["file_size"] = size;
        entry["file_mtime_ms"] = modifiedMs;
        // The early return above ensures that there is a length to dereference.
        entry["duration_ms"] = *facts.durationMs;
        entry["video_track"] = facts.videoTrack;
        entry["width"] = facts.width;
        entry["height"] = facts.height;
        entry["frame_rate"] = facts.frameRate;
        entry["video_codec"] = facts.videoCodec.toStdString();
        entry["audio_track"] = facts.audioTrack;
        entry["audio_codec"] = facts.audioCodec.toStdString();
        entry["audio_channels"] = facts.audioChannels;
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
    // No lock is held here, so two threads asking for the same new file may both read its headers,
    // and the later insert replaces the earlier one. Facts without a length are returned but not
    // kept.
    const MediaFacts facts = fromHeaders(readContainerFacts(path));
    keep(key, path, size, modifiedMs, facts);
    return facts;
}

MediaFacts MediaFactsStore::factsOf(const QString& path, qint64 size, qint64 modifiedMs)
{
    // Complete facts skip the prober. Frame rate and sound are not part of isComplete(), so a file
    // with length, picture size and codec is returned even when those are unknown.
    MediaFacts facts = knownFacts(path, size, modifiedMs);
    // Nothing found in bytes that begin no media file: the prober would not find more.
    if (facts.isComplete() ||
        (!facts.durationMs && !facts.videoTrack && !facts.audioTrack && !mayBeMedia(path)))
        return facts;
    // Counted before the call, so a run that fails or finds no prober counts too.
    ++m_probes;
    if (const std::optional<MediaFacts> probed = probeMediaFacts(m_tools, path))
        fillIn(facts, *probed);
    // This replaces what knownFacts may have stored under the same key with the filled-in facts.
    // If the prober gave nothing, the header facts are kept and returned.
    keep(AnalysisCache::cacheKey(path, size, modifiedMs, kFactsTag), path, size, modifiedMs, facts);
    return facts;
}

MediaFacts MediaFactsStore::factsOf(const VideoFile& file)
{
    return factsOf(file.path, file.size, file.modifiedMs());
}

// Replaces whatever was remembered for this key and does not merge, so callers should pass the
// full set of facts. Without a positive length the call has no effect.
void MediaFactsStore::remember(const QString& path, qint64 size, qint64 modifiedMs, const MediaFacts& facts)
{
    keep(AnalysisCache::cacheKey(path, size, modifiedMs, kFactsTag), path, size, modifiedMs, facts);
}

void MediaFactsStore::forget()
{
    // Only the in-memory table is emptied. Entries still on disk would be loaded again by the next
    // lookup, which is why the cache has to be cleared first.
    std::lock_guard lock(m_mutex);
    m_known.clear();
}

} // namespace vizeru
