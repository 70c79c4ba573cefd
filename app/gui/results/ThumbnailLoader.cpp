/*
 * Turns requests for a file's frame into pool jobs and keeps the scaled results in a cache limited
 * by memory. Each file is tracked by its identity string, which is shared by the cache, the
 * pending set and the failed set. A request passes from want to the pool and comes back through
 * finished, which updates these sets and tells the rows by signal.
 */
#include "gui/results/ThumbnailLoader.h"

#include <QImage>
#include <algorithm>

namespace vizeru {

namespace {

// Frames kept in memory, in KiB: thousands of rows' worth at row size.
constexpr int kFrameMemoryKiB = 32 * 1024;

} // namespace

ThumbnailLoader::ThumbnailLoader(ThumbnailPool& pool, QSize frameBox, QObject* parent)
    : QObject(parent), m_pool(pool), m_frames(kFrameMemoryKiB)
{
    // Decoded and scaled on the pool's worker, which has just read or made the JPEG.
    auto prepare = [frameBox](const QByteArray& jpeg) -> QVariant {
        QImage image;
        if (!image.loadFromData(jpeg, "JPG"))
            return {};
        image = image.scaled(frameBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image.isNull() ? QVariant() : QVariant(image);
    };
    m_client =
        m_pool.open(prepare, [this](const VideoFile& file, const QString& id, ThumbnailPool::Outcome outcome,
                                    const QVariant& image) { finished(file, id, outcome, image); });
}

ThumbnailLoader::~ThumbnailLoader()
{
    // The callback given to the pool captures this, so the client is closed before the members go.
    m_pool.close(m_client);
}

// A file that was changed on disk gets a new key, so neither its old frame nor an old failure
// applies to it.
QString ThumbnailLoader::identity(const VideoFile& file)
{
    return file.path + QLatin1Char('|') + QString::number(file.size) + QLatin1Char('|') +
           QString::number(file.modifiedUs);
}

QPixmap ThumbnailLoader::frame(const VideoFile& file) const
{
    const QPixmap* found = m_frames.object(identity(file));
    // Returns a copy, since the cache may delete its own pixmap at a later insert.
    return found ? *found : QPixmap();
}

void ThumbnailLoader::want(const VideoFile& file)
{
    const QString id = identity(file);
    // Registered even when no request follows, because finished checks isWanted to decide whether
    // a dropped job is asked for again.
    m_pool.want(m_client, id);
    if (m_frames.contains(id) || m_failed.contains(id) || m_pending.contains(id))
        return;
    m_pending.insert(id);
    m_pool.request(m_client, file, id);
}

void ThumbnailLoader::unwant(const VideoFile& file)
{
    m_pool.unwant(m_client, identity(file));
}

void ThumbnailLoader::finished(const VideoFile& file, const QString& id, ThumbnailPool::Outcome outcome,
                               const QVariant& image)
{
    // Must come first: the dropped branch may put the same id back.
    m_pending.remove(id);
    switch (outcome) {
    case ThumbnailPool::Outcome::frame: {
        const QImage frame = image.value<QImage>();
        // The cost is in KiB, like the cache limit, and at least 1. A 160 by 90 frame at 4 bytes a
        // pixel costs 56.
        const int costKiB = int(std::max<qsizetype>(1, frame.sizeInBytes() / 1024));
        // The cache owns the pixmap and may evict older ones; an evicted frame is requested again
        // at the next want.
        m_frames.insert(id, new QPixmap(QPixmap::fromImage(frame)), costKiB);
        emit frameReady(id);
        break;
    }
    case ThumbnailPool::Outcome::failed:
        m_failed.insert(id);
        emit frameFailed(id);
        break;
    case ThumbnailPool::Outcome::dropped:
        // A row may have asked again after the worker let it go.
        if (m_pool.isWanted(m_client, id)) {
            m_pending.insert(id);
            m_pool.request(m_client, file, id);
        }
        break;
    }
}

} // namespace vizeru
