/*
 * Turns queued requests for frames into answers, using worker threads that start with the first
 * accepted request. A job enters m_lookups; a worker tries the stored frame, and a miss moves the
 * job to m_decodes, where it waits to share a decoder run with others of its client. The frame
 * then goes through the client's prepare function on the worker, and post() hands the result to
 * the pool's thread, where m_deliver is consulted. Queues, want counts and the client table are
 * guarded by m_mutex, while m_deliver and m_shutDown belong to the pool's thread and need no lock.
 */
#include "thumbnails/ThumbnailPool.h"

#include "common/ThreadMailbox.h"

#include <QThread>
#include <algorithm>

namespace vizeru {

namespace {

// How long a worker waits after the latest request before it starts decoder runs: far less
// than one run takes.
constexpr std::chrono::milliseconds kGatherTime{15};

} // namespace

// At least one worker is kept: with none, requests would wait forever, and work() divides by the
// count.
ThumbnailPool::ThumbnailPool(ToolLocator& tools, AnalysisCache& cache, int workers, QObject* parent)
    : QObject(parent), m_maker(tools, cache), m_mailbox(new ThreadMailbox(this)),
      m_workerCount(std::max(1, workers))
{}

ThumbnailPool::ThumbnailPool(ToolLocator& tools, AnalysisCache& cache, MediaFactsStore& media, int workers,
                             QObject* parent)
    : QObject(parent), m_maker(tools, cache, media), m_mailbox(new ThreadMailbox(this)),
      m_workerCount(std::max(1, workers))
{}

ThumbnailPool::~ThumbnailPool()
{
    // The workers use the maker, the mutex and the queues, so they must be joined before those
    // members are destroyed; destroying a std::thread that is still joinable ends the process.
    shutdown();
}

int ThumbnailPool::defaultWorkers()
{
    return std::max(2, QThread::idealThreadCount() / 2);
}

QString ThumbnailPool::wantKey(int client, const QString& id)
{
    // The number holds no line break, so the first one ends it: close() can remove client 1 by the
    // prefix of "1" and a line break without touching client 12.
    return QString::number(client) + QLatin1Char('\n') + id;
}

int ThumbnailPool::open(Prepare prepare, Deliver deliver)
{
    auto client = std::make_shared<Client>();
    client->id = m_nextClient++;
    client->prepare = std::move(prepare);
    {
        std::lock_guard lock(m_mutex);
        m_clients.insert(client->id, client);
    }
    m_deliver.insert(client->id, std::move(deliver));
    return client->id;
}

void ThumbnailPool::close(int client)
{
    // Answers already posted but not yet run look up this entry, so removing it silences them.
    m_deliver.remove(client);
    std::lock_guard lock(m_mutex);
    // Jobs in a worker's hands keep the Client alive through their shared pointer, so the flag
    // stays valid for a run still going. An unknown id yields a null pointer and is ignored.
    if (const std::shared_ptr<Client> c = m_clients.take(client))
        c->cancel = true;
    const auto ofClient = [client](const Job& job) { return job.client->id == client; };
    m_lookups.erase(std::remove_if(m_lookups.begin(), m_lookups.end(), ofClient), m_lookups.end());
    m_decodes.erase(std::remove_if(m_decodes.begin(), m_decodes.end(), ofClient), m_decodes.end());
    const QString prefix = QString::number(client) + QLatin1Char('\n');
    for (auto it = m_wanted.begin(); it != m_wanted.end();)
        it = it.key().startsWith(prefix) ? m_wanted.erase(it) : std::next(it);
}

void ThumbnailPool::request(int client, const VideoFile& file, const QString& id)
{
    if (m_shutDown)
        return;
    {
        std::lock_guard lock(m_mutex);
        const std::shared_ptr<Client> c = m_clients.value(client);
        if (!c)
            return;
        m_lookups.push_back(Job{c, file, id});
        // Each request pushes back the moment when decoder runs may start.
        m_lastRequest = Clock::now();
        // The workers start with the first frame asked for: a window that never shows one
        // (or the command line) runs none.
        if (m_threads.empty()) {
            m_threads.reserve(std::size_t(m_workerCount));
            for (int i = 0; i < m_workerCount; ++i)
                m_threads.emplace_back([this] { work(); });
        }
    }
    m_wake.notify_one();
}

void ThumbnailPool::want(int client, const QString& id)
{
    std::lock_guard lock(m_mutex);
    ++m_wanted[wantKey(client, id)];
}

void ThumbnailPool::unwant(int client, const QString& id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_wanted.find(wantKey(client, id));
    // A surplus unwant is ignored. Entries leave at zero, so the mere presence of a key means that
    // some row wants it.
    if (it == m_wanted.end())
        return;
    if (--*it <= 0)
        m_wanted.erase(it);
}

bool ThumbnailPool::isWanted(int client, const QString& id)
{
    std::lock_guard lock(m_mutex);
    return m_wanted.contains(wantKey(client, id));
}

bool ThumbnailPool::stillWanted(const Job& job)
{
    return isWanted(job.client->id, job.id);
}

void ThumbnailPool::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_deliver.clear();
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that a worker between testing its wait condition and falling
        // asleep cannot miss the wake-up.
        m_stop = true;
        m_lookups.clear();
        m_decodes.clear();
        for (const std::shared_ptr<Client>& c : std::as_const(m_clients))
            c->cancel = true;
    }
    m_wake.notify_all();
    // The mailbox is still alive, so workers posting their last answers are safe.
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
}

void ThumbnailPool::post(const Job& job, Outcome outcome, QVariant value)
{
    // Copies are captured because the job may be gone when this runs. The client is looked up only
    // then, so one closed in between gets nothing.
    m_mailbox->post(
        [this, client = job.client->id, file = job.file, id = job.id, outcome, value = std::move(value)] {
            const auto it = m_deliver.constFind(client);
            if (it != m_deliver.constEnd())
                (*it)(file, id, outcome, value);
        });
}

void ThumbnailPool::work()
{
    for (;;) {
        std::vector<Job> jobs;
        std::vector<Job> unwanted;
        bool lookup = false;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                m_wake.wait(lock, [this] { return m_stop || !m_lookups.empty() || !m_decodes.empty(); });
                if (m_stop)
                    return;
                if (!m_lookups.empty())
                    break;
                // Rows laid out in one pass ask within a moment of each other: waiting that
                // moment lets all their misses share decoder runs.
                const auto settled = m_lastRequest + kGatherTime;
                if (Clock::now() >= settled)
                    break;
                // Wakes early for a new lookup or the stop, then the loop computes the moment
                // afresh. With requests at 0 and 10 ms, a worker that first aimed at 15 ms goes on
                // waiting until 25 ms.
                m_wake.wait_until(lock, settled, [this] { return m_stop || !m_lookups.empty(); });
            }
            if (!m_lookups.empty()) {
                // Stored frames first: reading one is quick, and it should not wait behind the
                // decoder runs of other rows. The newest request is the row just scrolled to.
                lookup = true;
                jobs.push_back(std::move(m_lookups.back()));
                m_lookups.pop_back();
            } else {
                for (auto it = m_decodes.begin(); it != m_decodes.end();) {
                    if (m_wanted.contains(wantKey(it->client->id, it->id))) {
                        ++it;
                        continue;
                    }
                    unwanted.push_back(std::move(*it));
                    it = m_decodes.erase(it);
                }
                // A share of what waits, so that every worker has a run going; one run serves
                // one client, whose closing ends it.
                const int share = (int(m_decodes.size()) + m_workerCount - 1) / m_workerCount;
                // The share is rounded up: 10 waiting jobs and 4 workers give 13 / 4 = 3 files,
                // while 40 jobs give 10, cut to 6. An empty queue gives 1, but the loop below then
                // takes nothing.
                const int count = std::clamp(share, 1, ThumbnailMaker::kMaxBatch);
                const int client = m_decodes.empty() ? 0 : m_decodes.back().client->id;
                // Walks from the newest job to the oldest, leaving other clients' jobs in their
                // places. erase() returns the position after the removed job, so the next
                // decrement reaches the one before it.
                for (auto it = m_decodes.end(); it != m_decodes.begin() && int(jobs.size()) < count;) {
                    --it;
                    if (it->client->id != client)
                        continue;
                    jobs.push_back(std::move(*it));
                    it = m_decodes.erase(it);
                }
            }
        }
        for (const Job& job : unwanted)
            post(job, Outcome::dropped, {});
        if (jobs.empty())
            continue;
        QList<std::optional<QByteArray>> jpegs;
        if (lookup) {
            Job& job = jobs.front();
            if (!stillWanted(job)) {
                post(job, Outcome::dropped, {});
                continue;
            }
            jpegs.append(m_maker.cached(job.file));
            if (!jpegs.first()) {
                {
                    std::lock_guard lock(m_mutex);
                    // close() sets the flag and empties the queues under this same mutex. Without
                    // the test, a job of a client closed during the cache read would be queued
                    // after that clearing.
                    if (!job.client->cancel)
                        m_decodes.push_back(std::move(job));
                }
                m_wake.notify_one();
                continue;
            }
        } else {
            QList<VideoFile> files;
            for (const Job& job : jobs)
                files.append(job.file);
            const std::shared_ptr<Client>& client = jobs.front().client;
            // Runs without the mutex, so requests and other workers go on meanwhile; the jobs keep
            // the client, and thus its cancel flag, alive.
            jpegs = m_maker.makeAll(files, &client->cancel);
            if (m_stop)
                return;
            if (client->cancel)
                continue; // closed meanwhile: nobody takes these answers
        }
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            // makeAll() answers once per file in order, and a lookup has one job and one answer,
            // so the indexes match.
            const std::optional<QByteArray>& jpeg = jpegs.at(qsizetype(i));
            QVariant value;
            if (jpeg)
                value = jobs[i].client->prepare(*jpeg);
            // No frame and a frame that prepare turned into null both count as failed; a stored
            // frame that cannot be prepared is not decoded anew.
            const Outcome outcome = value.isNull() ? Outcome::failed : Outcome::frame;
            post(jobs[i], outcome, std::move(value));
        }
    }
}

} // namespace vizeru
