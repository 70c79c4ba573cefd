#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace vizeru {

// What a video file's own headers say about it, read without starting the decoder: ISO base
// media (MP4, MOV, M4V, 3GP: the movie header and the handlers of its tracks), Matroska or
// WebM (the segment's Info and Tracks before the first cluster) and AVI (the length of the
// first video stream, from the stream headers of its header list). Reads are bounded and small: box and chunk
// headers one at a time (the media data is skipped by its size, wherever the movie header lies), and at most
// the first 512 KiB of a Matroska file. Whatever is damaged, unusual (fragmented MP4, a length the container
// leaves out) or of another format gives no length, and the decoder is asked instead.
struct ContainerFacts
{
    std::optional<qint64> durationMs; // more than zero when known
    bool videoTrack = false;          // a video track is listed

    bool operator==(const ContainerFacts&) const = default;
};

// Lengths beyond this are taken as damage rather than read.
inline constexpr qint64 kMaxContainerDurationMs = qint64(366) * 24 * 3600 * 1000;

// Only a regular file is read (a FIFO or device gives nothing at once).
ContainerFacts readContainerFacts(const QString& path);
// The same for a whole file held in memory.
ContainerFacts parseContainerFacts(QByteArrayView bytes);

inline std::optional<qint64> containerDurationMs(const QString& path)
{
    return readContainerFacts(path).durationMs;
}

} // namespace vizeru
