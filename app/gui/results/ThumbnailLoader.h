#pragma once

#include "scan/VideoFile.h"
#include "thumbnails/ThumbnailMaker.h"

#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vizeru {

class AnalysisCache;
class ThreadMailbox;
class ToolLocator;

// Frames for the rows of the group cards, made off the event loop. A row that comes into view
// asks for its file's frame (want) and lets go when it scrolls away (unwant); a request no
// row wants any more when a worker reaches it is dropped, so fast scrolling costs no decoder
// runs for rows that were only passed by. Stored frames are read before any new one is made,
// the newest requests (the rows just scrolled to) first, and the frames still to be made are
// shared out among the workers so that each decoder run takes several files.
// Frames are kept in memory, scaled for the rows; files the decoder could not read are
// remembered and not tried again while the loader lives.
class ThumbnailLoader final : public QObject
{
    Q_OBJECT
public:
    // frameBox: the box a frame is scaled into, in device pixels.
    ThumbnailLoader(ToolLocator& tools, AnalysisCache& cache, QSize frameBox, int workers = defaultWorkers(),
                    QObject* parent = nullptr);
    // Drops the waiting requests, ends running decoder runs and joins the workers.
    ~ThumbnailLoader() override;

    // max(2, processors ÷ 2): frames are small and come after the row is visible.
    static int defaultWorkers();
    // The in-memory identity of a file's frame: path, size and modification time.
    static QString identity(const VideoFile& file);

    // The frame of a file once it is known (a null pixmap until then, and for failures).
    QPixmap frame(const VideoFile& file) const;
    bool hasFailed(const VideoFile& file) const { return m_failed.contains(identity(file)); }
    void want(const VideoFile& file);
    void unwant(const VideoFile& file);
    // Requests waiting or being made.
    int pendingCount() const { return int(m_pending.size()); }
    const ThumbnailMaker& maker() const { return m_maker; }

signals:
    void frameReady(const QString& identity);
    void frameFailed(const QString& identity);

private:
    struct Job
    {
        VideoFile file;
        QString id;
    };
    using Clock = std::chrono::steady_clock;
    enum class Outcome
    {
        frame,
        failed,
        dropped, // no row wanted it any more
    };

    void work();
    bool stillWanted(const QString& id);
    void enqueue(const Job& job);
    void finished(const VideoFile& file, Outcome outcome, const QImage& image);

    ThumbnailMaker m_maker;
    const QSize m_box;
    ThreadMailbox* m_mailbox;

    // Shared with the workers.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_lookups; // not yet looked up in the cache
    std::deque<Job> m_decodes; // missed the cache: the decoder makes them
    Clock::time_point m_lastRequest;
    QHash<QString, int> m_wanted; // rows showing each file
    std::atomic_bool m_stop{false};
    const int m_workerCount;
    std::vector<std::thread> m_threads;

    // Event loop only.
    QSet<QString> m_pending;
    QSet<QString> m_failed;
    QCache<QString, QPixmap> m_frames;
};

} // namespace vizeru
