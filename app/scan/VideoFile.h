#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

namespace vizeru {

// One video file found by a scan; immutable once made.
struct VideoFile
{
    QString path;          // absolute (or as-typed relative), normalised
    QString name;          // last path component
    QString extension;     // lower-case with its dot, or empty
    qint64 size = 0;       // bytes at scan time
    qint64 modifiedUs = 0; // modification time at scan time, microseconds since the Unix epoch

    // Whole milliseconds, rounded towards negative infinity (cache keys use this).
    qint64 modifiedMs() const;
    // "VideoFile(path: …, size: …)" for logs.
    QString toString() const;

    bool operator==(const VideoFile&) const = default;
};

using VideoFileList = QList<VideoFile>;

// A record whose name and extension are taken from the path.
VideoFile makeVideoFile(const QString& path, qint64 size, qint64 modifiedUs);

} // namespace vizeru

Q_DECLARE_METATYPE(vizeru::VideoFile)
