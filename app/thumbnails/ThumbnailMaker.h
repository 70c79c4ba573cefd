#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <optional>

namespace vizeru {

class AnalysisCache;
class ToolLocator;
struct VideoFile;

// A small frame of a video for its row in the group cards: taken by the decoder at 10 % of
// the duration (the start for clips under 2 s, or when the length is unknown), at most 160
// pixels on its longer side, stored as a JPEG file in the thumbnails family of the analysis
// cache, keyed by path, size and modification time. Thread-safe; blocks on the decoder.
class ThumbnailMaker final
{
public:
    static constexpr int kLongSide = 160;
    static constexpr qint64 kShortClipMs = 2000;
    static constexpr std::chrono::seconds kTimeLimit{20};

    ThumbnailMaker(ToolLocator& tools, AnalysisCache& cache);
    ThumbnailMaker(const ThumbnailMaker&) = delete;
    ThumbnailMaker& operator=(const ThumbnailMaker&) = delete;

    // Goes into every key: a change of size or position selects new files.
    static QString versionTag();
    static QString key(const VideoFile& file);
    // Milliseconds into the video where the frame is taken.
    static qint64 positionMs(std::optional<qint64> durationMs);
    // Starts with a JPEG start-of-image marker and ends with its end-of-image marker.
    static bool looksLikeJpeg(const QByteArray& bytes);

    // The stored frame of the file, or nothing. Only a regular file within the family's
    // size limit that looks like a JPEG counts; anything else is a miss (logged unless missing).
    std::optional<QByteArray> cached(const VideoFile& file);
    // Takes the frame with the decoder and stores it. Nothing when the file is gone or no longer
    // has its scanned size (no decoder run then), when the decoder cannot read it, or when
    // cancel is set. A frame that cannot be stored is still returned. Never throws.
    std::optional<QByteArray> make(const VideoFile& file, const std::atomic_bool* cancel = nullptr);

    // Decoder runs started so far.
    int decoderRuns() const { return m_runs.load(); }

private:
    std::optional<QByteArray> decode(const QString& decoder, const QString& path, qint64 positionMs,
                                     const std::atomic_bool* cancel);

    ToolLocator& m_tools;
    AnalysisCache& m_cache;
    std::atomic<int> m_runs{0};
};

} // namespace vizeru
