#pragma once

#include "scan/VideoFile.h"
#include "thumbnails/ThumbnailPool.h"

#include <QCache>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>

namespace vizeru {

// Frames for the rows of one page's group cards, made by the application's thumbnail pool. A
// row that comes into view asks for its file's frame (want) and lets go when it scrolls away
// (unwant). Frames are kept in memory, scaled for the rows; files the decoder could not read
// are remembered and not tried again while the loader lives.
class ThumbnailLoader final : public QObject
{
    Q_OBJECT
public:
    // frameBox: the box a frame is scaled into, in device pixels. The pool outlives the loader.
    ThumbnailLoader(ThumbnailPool& pool, QSize frameBox, QObject* parent = nullptr);
    // Lets go of the waiting requests; the pool ends this loader's decoder runs.
    ~ThumbnailLoader() override;

    // The in-memory identity of a file's frame: path, size and modification time.
    static QString identity(const VideoFile& file);

    // The frame of a file once it is known (a null pixmap until then, and for failures).
    QPixmap frame(const VideoFile& file) const;
    bool hasFailed(const VideoFile& file) const { return m_failed.contains(identity(file)); }
    void want(const VideoFile& file);
    void unwant(const VideoFile& file);
    // Requests waiting or being made.
    int pendingCount() const { return int(m_pending.size()); }
    ThumbnailPool& pool() const { return m_pool; }

signals:
    void frameReady(const QString& identity);
    void frameFailed(const QString& identity);

private:
    void finished(const VideoFile& file, const QString& id, ThumbnailPool::Outcome outcome,
                  const QVariant& image);

    ThumbnailPool& m_pool;
    int m_client;
    QSet<QString> m_pending;
    QSet<QString> m_failed;
    QCache<QString, QPixmap> m_frames;
};

} // namespace vizeru
