#include "gui/results/ThumbnailLoader.h"

#include "common/ThreadMailbox.h"

#include <QImage>
#include <QThread>
#include <algorithm>

namespace vizeru {

namespace {

// Frames kept in memory, in KiB: thousands of rows' worth at row size.
constexpr int kFrameMemoryKiB = 32 * 1024;

} // namespace

ThumbnailLoader::ThumbnailLoader(ToolLocator& tools, AnalysisCache& cache, QSize frameBox, int workers,
                                 QObject* parent)
    : QObject(parent), m_maker(tools, cache), m_box(frameBox), m_mailbox(new ThreadMailbox(this)),
      m_frames(kFrameMemoryKiB)
{
    const int count = std::max(1, workers);
    m_threads.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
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
        Job job;
        bool lookup = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_lookups.empty() || !m_decodes.empty(); });
            if (m_stop)
                return;
            // Stored frames first: reading one is quick, and it should not wait behind the
            // decoder runs of other rows.
            std::deque<Job>& queue = m_lookups.empty() ? m_decodes : m_lookups;
            lookup = &queue == &m_lookups;
            job = std::move(queue.front());
            queue.pop_front();
        }
        auto post = [this, file = job.file](Outcome outcome, QImage image) {
            m_mailbox->post(
                [this, file, outcome, image = std::move(image)] { finished(file, outcome, image); });
        };
        if (!stillWanted(job.id)) {
            post(Outcome::dropped, {});
            continue;
        }
        std::optional<QByteArray> jpeg;
        if (lookup) {
            jpeg = m_maker.cached(job.file);
            if (!jpeg) {
                {
                    std::lock_guard lock(m_mutex);
                    m_decodes.push_back(std::move(job));
                }
                m_wake.notify_one();
                continue;
            }
        } else {
            jpeg = m_maker.make(job.file, &m_stop);
            if (m_stop)
                return;
        }
        QImage image;
        if (jpeg && image.loadFromData(*jpeg, "JPG"))
            image = image.scaled(m_box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (image.isNull())
            post(Outcome::failed, {});
        else
            post(Outcome::frame, std::move(image));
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
