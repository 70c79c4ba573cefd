#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace vizeru {

class AnalysisCache;
class MediaFactsStore;
class ToolLocator;
struct ToolRunResult;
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
    // Files one decoder run takes on at most: their frames all arrive when the run ends.
    static constexpr int kMaxBatch = 6;

    // Lengths come from the shared media facts; without them, from a store of its own.
    ThumbnailMaker(ToolLocator& tools, AnalysisCache& cache, MediaFactsStore& media);
    ThumbnailMaker(ToolLocator& tools, AnalysisCache& cache);
    ~ThumbnailMaker();
    ThumbnailMaker(const ThumbnailMaker&) = delete;
    ThumbnailMaker& operator=(const ThumbnailMaker&) = delete;

    // Goes into every key: a change of size or position selects new files.
    static QString versionTag();
    static QString key(const VideoFile& file);
    // Milliseconds into the video where the frame is taken.
    static qint64 positionMs(std::optional<qint64> durationMs);
    // Starts with a JPEG start-of-image marker and ends with its end-of-image marker.
    static bool looksLikeJpeg(const QByteArray& bytes);

    // What the decoder said about the inputs it was given (paths, in order) when told to open
    // them all and do nothing else: the duration of each one it opened, from the first on
    // (nothing where it gave none), whether each has a video stream, and whether it then said
    // it could not read the next one.
    struct OpenedInputs
    {
        QList<std::optional<qint64>> durationsMs;
        QList<bool> hasVideo;
        bool nextUnreadable = false;
    };
    static OpenedInputs parseOpenedInputs(const QString& log, const QStringList& paths);

    // The stored frame of the file, or nothing. Only a regular file within the family's
    // size limit that looks like a JPEG counts; anything else is a miss (logged unless missing).
    std::optional<QByteArray> cached(const VideoFile& file);
    // Takes the frame with the decoder and stores it. Nothing when the file is gone or no longer
    // has its scanned size (no decoder run then), when the decoder cannot read it, or when
    // cancel is set. A frame that cannot be stored is still returned. Never throws.
    std::optional<QByteArray> make(const VideoFile& file, const std::atomic_bool* cancel = nullptr);
    // The same for several files, one answer per file in order. Starting the decoder costs far
    // more than one small frame, so the files share one run that takes every frame. A file whose
    // container does not give its length and a video track (read in-process) is first opened
    // by another shared run that reads the lengths; a file that run could not open gets no frame
    // and no other run. Whatever else goes wrong in a shared run sends its files the way of make().
    QList<std::optional<QByteArray>> makeAll(const QList<VideoFile>& files,
                                             const std::atomic_bool* cancel = nullptr);

    // A frame of the video at a moment (milliseconds), at most longSide pixels on its longer
    // side, as a JPEG; not cached. Nothing when the decoder cannot give one there or cancel is
    // set. Never throws.
    std::optional<QByteArray> frameAt(const QString& path, qint64 positionMs, int longSide,
                                      const std::atomic_bool* cancel = nullptr);

    // Decoder runs started so far.
    int decoderRuns() const { return m_runs.load(); }
    // Decoder runs going at this moment.
    int decoderRunsGoing() const { return m_going.load(); }

private:
    struct Target
    {
        int index;    // in the caller's list
        QString path; // absolute
        std::optional<qint64> durationMs;
    };

    std::optional<QByteArray> decode(const QString& decoder, const QString& path, qint64 positionMs,
                                     const std::atomic_bool* cancel, int longSide = kLongSide);
    // At the position of its length, else at the start; logs a file that gave no frame.
    std::optional<QByteArray> decodeOne(const QString& decoder, const QString& path,
                                        std::optional<qint64> durationMs, const std::atomic_bool* cancel);
    // Opens the files in one run; those it opened get their length.
    QList<Target> probeAll(const QString& decoder, QList<Target> files, QList<Target>& alone,
                           const std::atomic_bool* cancel);
    // Frames of files already opened, in one run; those it gave none to get decodeOne().
    void decodeAll(const QString& decoder, const QList<Target>& files, QList<std::optional<QByteArray>>& out,
                   const std::atomic_bool* cancel);
    void store(const VideoFile& file, const QByteArray& frame);
    ToolRunResult runDecoder(const QString& decoder, const QStringList& args, std::chrono::milliseconds limit,
                             const std::atomic_bool* cancel);

    ToolLocator& m_tools;
    AnalysisCache& m_cache;
    std::unique_ptr<MediaFactsStore> m_ownMedia;
    MediaFactsStore& m_media;
    std::atomic<int> m_runs{0};
    std::atomic<int> m_going{0};
};

} // namespace vizeru
