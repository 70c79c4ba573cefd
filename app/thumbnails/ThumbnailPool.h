#pragma once

#include "scan/VideoFile.h"
#include "thumbnails/ThumbnailMaker.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vizeru {

class AnalysisCache;
class ThreadMailbox;
class ToolLocator;

// The workers that make the frames of the group cards' rows, owned by the composition root
// and shared by every page that shows frames (each page is a client). A row that comes into
// view asks for its file's frame (request, want) and lets go when it scrolls away (unwant); a
// request no row wants any more when a worker reaches it is dropped, so fast scrolling costs
// no decoder runs for rows that were only passed by. Stored frames are read before any new one
// is made, the newest requests (the rows just scrolled to) first, and the frames still to be
// made are shared out among the workers so that each decoder run takes several files of one
// client. shutdown() drops what waits, ends running decoder runs and joins the workers.
class ThumbnailPool final : public QObject
{
    Q_OBJECT
public:
    enum class Outcome
    {
        frame,
        failed,
        dropped, // no row wanted it any more
    };
    // Turns a frame's JPEG into what the client shows (null when it cannot): runs on a worker,
    // so the decoding stays off the window's thread. Must be thread-safe.
    using Prepare = std::function<QVariant(const QByteArray& jpeg)>;
    // Runs on the pool's thread with each answer, while the client is open.
    using Deliver = std::function<void(const VideoFile& file, const QString& id, Outcome, const QVariant&)>;

    ThumbnailPool(ToolLocator& tools, AnalysisCache& cache, int workers = defaultWorkers(),
                  QObject* parent = nullptr);
    // Lengths from the shared media facts.
    ThumbnailPool(ToolLocator& tools, AnalysisCache& cache, MediaFactsStore& media,
                  int workers = defaultWorkers(), QObject* parent = nullptr);
    ~ThumbnailPool() override;

    // max(2, processors ÷ 2): frames are small and come after the row is visible.
    static int defaultWorkers();
    const ThumbnailMaker& maker() const { return m_maker; }
    // Thread-safe: frames of other moments (the side-by-side comparison) come from it too.
    ThumbnailMaker& maker() { return m_maker; }

    // Pool's thread only. Answers for a closed client are dropped, and its decoder runs end.
    int open(Prepare prepare, Deliver deliver);
    void close(int client);
    // Queues the frame of a file under the client's identity for it (which should be wanted).
    void request(int client, const VideoFile& file, const QString& id);
    // Any thread: how many rows of the client show the identity.
    void want(int client, const QString& id);
    void unwant(int client, const QString& id);
    bool isWanted(int client, const QString& id);

    // Part of the root's ordered shutdown; requests after it are dropped.
    void shutdown();

private:
    struct Client
    {
        int id = 0;
        Prepare prepare;
        std::atomic_bool cancel{false};
    };
    struct Job
    {
        std::shared_ptr<Client> client;
        VideoFile file;
        QString id;
    };
    using Clock = std::chrono::steady_clock;

    static QString wantKey(int client, const QString& id);
    void work();
    bool stillWanted(const Job& job);
    void post(const Job& job, Outcome outcome, QVariant value);

    ThumbnailMaker m_maker;
    ThreadMailbox* m_mailbox;

    // Shared with the workers.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_lookups; // not yet looked up in the cache
    std::deque<Job> m_decodes; // missed the cache: the decoder makes them
    Clock::time_point m_lastRequest;
    QHash<QString, int> m_wanted; // rows showing each (client, identity)
    QHash<int, std::shared_ptr<Client>> m_clients;
    std::atomic_bool m_stop{false};
    const int m_workerCount;
    std::vector<std::thread> m_threads;

    // Pool's thread only.
    QHash<int, Deliver> m_deliver;
    int m_nextClient = 1;
    bool m_shutDown = false;
};

} // namespace vizeru
