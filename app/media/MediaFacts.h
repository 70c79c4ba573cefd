#pragma once

#include <QHash>
#include <QString>
#include <atomic>
#include <mutex>
#include <optional>

namespace vizeru {

class AnalysisCache;
class ToolLocator;
struct VideoFile;

// What is known of a video file beyond its scan record.
struct MediaFacts
{
    std::optional<qint64> durationMs; // more than zero when known
    bool videoTrack = false;          // its headers list a video track
    // Of the first video track; zero or empty when unknown.
    int width = 0;
    int height = 0;
    double frameRate = 0;
    QString videoCodec = {}; // the decoder's short name ("h264")
    // Of the first sound track.
    bool audioTrack = false;
    QString audioCodec = {};
    int audioChannels = 0;

    bool hasPicture() const { return width > 0 && height > 0; }
    // Everything a row shows is known (a file without pictures needs only its length).
    bool isComplete() const { return durationMs && (!videoTrack || (hasPicture() && !videoCodec.isEmpty())); }

    bool operator==(const MediaFacts&) const = default;
};

// The file's overall bit rate, size × 8 over its length, in bits a second; 0 when the length is
// unknown.
qint64 overallBitRate(qint64 size, std::optional<qint64> durationMs);

// Each file's facts, found once for every method and page: the container's own headers
// (read in-process), else the prober for what they leave out. What is found is kept in memory for the
// life of the service and in the cache family mediaFacts (keyed by path, size and
// modification time) for later runs. A length nobody could find is not cached, so the prober
// tries again on the next run (it may have been missing or slow). Thread-safe.
class MediaFactsStore
{
public:
    MediaFactsStore(AnalysisCache& cache, ToolLocator& tools);

    // Remembered facts, else the headers', else (when those leave out the length, or the size
    // or codec of the pictures) the prober's.
    MediaFacts factsOf(const QString& path, qint64 size, qint64 modifiedMs);
    MediaFacts factsOf(const VideoFile& file);
    // Remembered facts, else the headers' alone (no outside program): for callers that find
    // the missing lengths of many files in one run of their own and then remember() them.
    MediaFacts knownFacts(const QString& path, qint64 size, qint64 modifiedMs);
    void remember(const QString& path, qint64 size, qint64 modifiedMs, const MediaFacts& facts);

    // Forgets what memory holds (after the cache is cleared).
    void forget();

    // Prober runs started by factsOf (tests count them).
    int probeRuns() const { return m_probes.load(); }

private:
    std::optional<MediaFacts> recalled(const QString& key, const QString& path, qint64 size,
                                       qint64 modifiedMs);
    void keep(const QString& key, const QString& path, qint64 size, qint64 modifiedMs,
              const MediaFacts& facts);

    AnalysisCache& m_cache;
    ToolLocator& m_tools;
    std::mutex m_mutex;
    QHash<QString, MediaFacts> m_known; // by cache key
    std::atomic<int> m_probes{0};
};

} // namespace vizeru
