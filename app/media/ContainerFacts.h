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
    // Of the first video track; zero or empty when the headers do not say.
    int width = 0;
    int height = 0;
    double frameRate = 0;    // frames per second
    QString videoCodec = {}; // the decoder's short name ("h264", "hevc", "mpeg4"), see codecDisplayName
    // Of the first sound track.
    bool audioTrack = false;
    QString audioCodec = {}; // "aac", "mp3", "opus", …
    int audioChannels = 0;

    bool operator==(const ContainerFacts&) const = default;
};

// A codec's short name as a person reads it: "h264" → "H.264", "aac" → "AAC"; unknown names
// in capitals.
QString codecDisplayName(const QString& codec);

// Lengths beyond this are taken as damage rather than read.
inline constexpr qint64 kMaxContainerDurationMs = qint64(366) * 24 * 3600 * 1000;

// Only a regular file is read (a FIFO or device gives nothing at once).
ContainerFacts readContainerFacts(const QString& path);
// The same for a whole file held in memory.
ContainerFacts parseContainerFacts(QByteArrayView bytes);

// Whether the file's first bytes could begin a media file the prober reads (a container or
// stream signature it knows). Text, zeros or random bytes could not: such a file is not worth a
// prober run.
bool mayBeMedia(const QString& path);
bool mayBeMedia(QByteArrayView start);

inline std::optional<qint64> containerDurationMs(const QString& path)
{
    return readContainerFacts(path).durationMs;
}

} // namespace vizeru
