#include "gui/results/ThumbnailLoader.h"

#include "common/ThreadMailbox.h"

#include <QImage>
#include <QThread>
#include <algorithm>

namespace vizeru {

namespace {

// Frames kept in memory, in KiB: thousands of rows' worth at row size.
constexpr int kFrameMemoryKiB = 32 * 1024;
// How long a worker waits after the latest request before it starts decoder runs: far less
// than one run takes.
constexpr std::chrono::milliseconds kGatherTime{15};

} // namespace

ThumbnailLoader::ThumbnailLoader(ToolLocator& tools, AnalysisCache& cache, QSize frameBox, int workers,
                                 QObject* parent)
    : QObject(parent), m_maker(tools, cache), m_box(frameBox), m_mailbox(new ThreadMailbox(this)),
      m_workerCount(std::max(1, workers)), m_frames(kFrameMemoryKiB)
{
    m_threads.reserve(std::size_t(m_workerCount));
    for (int i = 0; i < m_workerCount; ++i)
        m_threads.emplace_back([this] { work(); });
}

ThumbnailLoader::~ThumbnailLoader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_lookups.clear();
        m_decodes.clear();
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

int ThumbnailLoader::defaultWorkers()
{
    return std::max(2, QThread::idealThreadCount() / 2);
}

QString ThumbnailLoader::identity(const VideoFile& file)
{
    return file.path + QLatin1Char('|') + QString::number(file.size) + QLatin1Char('|') +
           QString::number(file.modifiedUs);
}

QPixmap ThumbnailLoader::frame(const VideoFile& file) const
{
    const QPixmap* found = m_frames.object(identity(file));
    return found ? *found : QPixmap();
}

void ThumbnailLoader::want(const VideoFile& file)
{
    const QString id = identity(file);
    {
        std::lock_guard lock(m_mutex);
        ++m_wanted[id];
    }
    if (m_frames.contains(id) || m_failed.contains(id) || m_pending.contains(id))
        return;
    m_pending.insert(id);
    enqueue({file, id});
}

void ThumbnailLoader::unwant(const VideoFile& file)
{
    const QString id = identity(file);
    std::lock_guard lock(m_mutex);
    auto it = m_wanted.find(id);
    if (it == m_wanted.end())
        return;
    if (--*it <= 0)
        m_wanted.erase(it);
}

void ThumbnailLoader::enqueue(const Job& job)
{
    {
        std::lock_guard lock(m_mutex);
        m_lookups.push_back(job);
        m_lastRequest = Clock::now();
    }
    m_wake.notify_one();
}

bool ThumbnailLoader::stillWanted(const QString& id)
{
    std::lock_guard lock(m_mutex);
    return m_wanted.contains(id);
}

void ThumbnailLoader::work()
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
                    if (m_wanted.contains(it->id)) {
                        ++it;
                        continue;
                    }
                    unwanted.push_back(std::move(*it));
                    it = m_decodes.erase(it);
                }
                // A share of what waits, so that every worker has a run going.
                const int share = (int(m_decodes.size()) + m_workerCount - 1) / m_workerCount;
                const int count = std::clamp(share, 1, ThumbnailMaker::kMaxBatch);
                while (int(jobs.size()) < count && !m_decodes.empty()) {
                    jobs.push_back(std::move(m_decodes.back()));
                    m_decodes.pop_back();
                }
            }
        }
        auto post = [this](const VideoFile& file, Outcome outcome, QImage image) {
            m_mailbox->post(
                [this, file, outcome, image = std::move(image)] { finished(file, outcome, image); });
        };
        for (const Job& job : unwanted)
            post(job.file, Outcome::dropped, {});
        if (jobs.empty())
            continue;
        QList<std::optional<QByteArray>> jpegs;
        if (lookup) {
            Job& job = jobs.front();
            if (!stillWanted(job.id)) {
                post(job.file, Outcome::dropped, {});
                continue;
            }
            jpegs.append(m_maker.cached(job.file));
            if (!jpegs.first()) {
                {
                    std::lock_guard lock(m_mutex);
                    m_decodes.push_back(std::move(job));
                }
                m_wake.notify_one();
                continue;
            }
        } else {
            QList<VideoFile> files;
            for (const Job& job : jobs)
                files.append(job.file);
            jpegs = m_maker.makeAll(files, &m_stop);
            if (m_stop)
                return;
        }
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const std::optional<QByteArray>& jpeg = jpegs.at(qsizetype(i));
            QImage image;
            if (jpeg && image.loadFromData(*jpeg, "JPG"))
                image = image.scaled(m_box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            if (image.isNull())
                post(jobs[i].file, Outcome::failed, {});
            else
                post(jobs[i].file, Outcome::frame, std::move(image));
        }
    }
}

void ThumbnailLoader::finished(const VideoFile& file, Outcome outcome, const QImage& image)
{
    const QString id = identity(file);
    m_pending.remove(id);
    switch (outcome) {
    case Outcome::frame: {
        const int costKiB = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
        m_frames.insert(id, new QPixmap(QPixmap::fromImage(image)), int(costKiB));
        emit frameReady(id);
        break;
    }
    case Outcome::failed:
        m_failed.insert(id);
        emit frameFailed(id);
        break;
    case Outcome::dropped:
        // A row may have asked again after the worker let it go.
        if (stillWanted(id)) {
            m_pending.insert(id);
            enqueue({file, id});
        }
        break;
    }
}

} // namespace vizeru
