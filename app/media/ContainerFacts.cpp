#include "media/ContainerFacts.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace vizeru {

namespace {

// Random access to a file or to bytes in memory. The callers only ever ask for a few bytes at
// a time (or one window of a Matroska file), never for an amount taken from the file.
class Source
{
public:
    virtual ~Source() = default;
    virtual qint64 size() const = 0;
    // Exactly count bytes from offset, or false.
    virtual bool read(qint64 offset, qint64 count, char* out) = 0;

    bool fits(qint64 offset, qint64 count) const
    {
        return offset >= 0 && count >= 0 && offset <= size() && count <= size() - offset;
    }
};

class BytesSource final : public Source
{
public:
    explicit BytesSource(QByteArrayView bytes) : m_bytes(bytes) {}
    qint64 size() const override { return m_bytes.size(); }
    bool read(qint64 offset, qint64 count, char* out) override
    {
        if (!fits(offset, count))
            return false;
        if (count > 0)
            std::memcpy(out, m_bytes.data() + offset, size_t(count));
        return true;
    }

private:
    QByteArrayView m_bytes;
};

class FileSource final : public Source
{
public:
    explicit FileSource(const QString& path)
    {
        // Without blocking: a FIFO with no writer would wait forever. Only a regular file is read.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        struct stat st
        {
        };
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_size = st.st_size;
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    ~FileSource() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const override { return m_size; }
    bool read(qint64 offset, qint64 count, char* out) override
    {
        if (!isOpen() || !fits(offset, count))
            return false;
        while (count > 0) {
            const ssize_t n = ::pread(m_fd, out, size_t(count), off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false; // an error, or the file shrank
            out += n;
            offset += n;
            count -= n;
        }
        return true;
    }

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

// Reads through one aligned block kept in memory: the headers of a file lie close together
// (a movie box is walked a box header at a time), so most reads cost no system call.
class BlockSource final : public Source
{
public:
    static constexpr qint64 kBlock = 64 * 1024;

    explicit BlockSource(Source& inner) : m_inner(inner) {}
    qint64 size() const override { return m_inner.size(); }
    bool read(qint64 offset, qint64 count, char* out) override
    {
        if (!fits(offset, count))
            return false;
        if (count > kBlock)
            return m_inner.read(offset, count, out);
        if (offset < m_start || offset + count > m_start + m_bytes.size()) {
            // The block that holds the start of the read, moved back when the read would cross
            // its end.
            qint64 start = offset / kBlock * kBlock;
            if (offset + count > start + kBlock)
                start = offset;
            const qint64 length = std::min(kBlock, size() - start);
            m_bytes.resize(qsizetype(length));
            if (!m_inner.read(start, length, m_bytes.data())) {
                m_bytes.clear();
                m_start = 0;
                return false;
            }
            m_start = start;
        }
        if (count > 0)
            std::memcpy(out, m_bytes.constData() + (offset - m_start), size_t(count));
        return true;
    }

private:
    Source& m_inner;
    QByteArray m_bytes;
    qint64 m_start = 0;
};

quint32 be32(const char* p)
{
    return quint32(quint8(p[0])) << 24 | quint32(quint8(p[1])) << 16 | quint32(quint8(p[2])) << 8 |
           quint32(quint8(p[3]));
}

quint64 be64(const char* p)
{
    return quint64(be32(p)) << 32 | be32(p + 4);
}

constexpr quint32 fourcc(const char (&s)[5])
{
    return quint32(quint8(s[0])) << 24 | quint32(quint8(s[1])) << 16 | quint32(quint8(s[2])) << 8 |
           quint32(quint8(s[3]));
}

// units ÷ perSecond seconds in milliseconds, without overflow; nothing for zero or absurd lengths.
std::optional<qint64> scaledMs(quint64 units, quint64 perSecond)
{
    if (perSecond == 0 || units == 0)
        return std::nullopt;
    const quint64 whole = units / perSecond;
    if (whole > quint64(kMaxContainerDurationMs / 1000))
        return std::nullopt;
    // The remainder is below perSecond, which is below 2^32 in every caller: no overflow.
    const qint64 ms = qint64(whole * 1000 + (units % perSecond) * 1000 / perSecond);
    if (ms <= 0 || ms > kMaxContainerDurationMs)
        return std::nullopt;
    return ms;
}

// --- ISO base media -------------------------------------------------------------------------

// Box headers read for one file at most: a file of countless tiny boxes costs no more.
constexpr int kMaxBoxes = 4096;

struct Box
{
    quint32 type = 0;
    qint64 body = 0;
    qint64 end = 0;
};

// The header of the box at `at` inside a parent ending at `limit`; false when it is malformed
// or reaches past its parent (a file cut short).
bool boxAt(Source& source, qint64 at, qint64 limit, Box& box)
{
    if (at < 0 || limit - at < 8)
        return false;
    char header[16];
    if (!source.read(at, 8, header))
        return false;
    const quint64 room = quint64(limit - at);
    quint64 size = be32(header);
    qint64 headerSize = 8;
    if (size == 1) {
        // The 64-bit size follows the type.
        if (room < 16 || !source.read(at + 8, 8, header + 8))
            return false;
        size = be64(header + 8);
        headerSize = 16;
    } else if (size == 0) {
        size = room; // to the end of the file
    }
    if (size < quint64(headerSize) || size > room)
        return false;
    box.type = be32(header + 4);
    box.body = at + headerSize;
    box.end = at + qint64(size);
    return true;
}

using HeaderReader = bool (*)(Source&, qint64 at, qint64 limit, Box&);

// Calls visit(header) for each header that `read` finds from `from` to `limit` until visit
// returns false. False when a header is malformed or the budget of headers is spent. Every
// reader moves at least 8 bytes on, so the walk ends.
template <typename Visit>
bool forEachHeader(HeaderReader read, Source& source, qint64 from, qint64 limit, int& budget, Visit visit)
{
    for (qint64 at = from; at < limit;) {
        Box header;
        if (--budget < 0 || !read(source, at, limit, header))
            return false;
        if (!visit(header))
            return true;
        at = header.end;
    }
    return true;
}

template <typename Visit> bool forEachBox(Source& source, qint64 from, qint64 limit, int& budget, Visit visit)
{
    return forEachHeader(boxAt, source, from, limit, budget, visit);
}

std::optional<qint64> movieHeaderMs(Source& source, const Box& mvhd)
{
    char p[32];
    const qint64 length = mvhd.end - mvhd.body;
    if (length < 20 || !source.read(mvhd.body, std::min<qint64>(length, 32), p))
        return std::nullopt;
    switch (p[0]) { // version
    case 0: {
        const quint32 duration = be32(p + 16);
        if (duration == 0xFFFFFFFFu)
            return std::nullopt;
        return scaledMs(duration, be32(p + 12));
    }
    case 1: {
        if (length < 32)
            return std::nullopt;
        const quint64 duration = be64(p + 24);
        if (duration == ~quint64(0))
            return std::nullopt;
        return scaledMs(duration, be32(p + 20));
    }
    default:
        return std::nullopt;
    }
}

quint16 be16(const char* p)
{
    return quint16(quint16(quint8(p[0])) << 8 | quint8(p[1]));
}

// The decoder's name of a sample entry's type (ISO base media and QuickTime).
QString isoCodecName(quint32 type)
{
    static const QHash<quint32, QString> names = {
        {fourcc("avc1"), QStringLiteral("h264")},   {fourcc("avc3"), QStringLiteral("h264")},
        {fourcc("hvc1"), QStringLiteral("hevc")},   {fourcc("hev1"), QStringLiteral("hevc")},
        {fourcc("av01"), QStringLiteral("av1")},    {fourcc("vp09"), QStringLiteral("vp9")},
        {fourcc("vp08"), QStringLiteral("vp8")},    {fourcc("mp4v"), QStringLiteral("mpeg4")},
        {fourcc("s263"), QStringLiteral("h263")},   {fourcc("h263"), QStringLiteral("h263")},
        {fourcc("apch"), QStringLiteral("prores")}, {fourcc("apcn"), QStringLiteral("prores")},
        {fourcc("apcs"), QStringLiteral("prores")}, {fourcc("apco"), QStringLiteral("prores")},
        {fourcc("ap4h"), QStringLiteral("prores")}, {fourcc("jpeg"), QStringLiteral("mjpeg")},
        {fourcc("mjpa"), QStringLiteral("mjpeg")},  {fourcc("mp4a"), QStringLiteral("aac")},
        {fourcc("ac-3"), QStringLiteral("ac3")},    {fourcc("ec-3"), QStringLiteral("eac3")},
        {fourcc("Opus"), QStringLiteral("opus")},   {fourcc("fLaC"), QStringLiteral("flac")},
        {fourcc(".mp3"), QStringLiteral("mp3")},    {fourcc("alac"), QStringLiteral("alac")},
    };
    if (const auto it = names.constFind(type); it != names.constEnd())
        return *it;
    // Another type: its four characters, when they are printable.
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(type >> shift);
        if (c < 0x20 || c > 0x7e)
            return {};
        text += QLatin1Char(c);
    }
    return text.trimmed().toLower();
}

// What one track of a movie says about itself.
struct IsoTrack
{
    quint32 handler = 0;
    quint32 sampleType = 0; // of the first sample entry
    QString codecOverride;  // what the entry's own descriptor says, over its type
    int width = 0;
    int height = 0;
    int channels = 0;
    quint32 timescale = 0;
    quint64 mediaDuration = 0;
    quint64 samples = 0;
};

// An MPEG-4 descriptor's tag and length at pos (the length in 1 to 4 bytes of 7 bits); the
// body follows. False past the end.
bool descriptorAt(QByteArrayView d, qsizetype& pos, quint8& tag, qsizetype& length)
{
    if (pos >= d.size())
        return false;
    tag = quint8(d[pos++]);
    length = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= d.size())
            return false;
        const quint8 b = quint8(d[pos++]);
        length = length << 7 | (b & 0x7f);
        if (!(b & 0x80))
            return true;
    }
    return true;
}

// From the elementary stream descriptor of an MPEG-4 sound entry: the codec its object type
// names (MP3 may be carried the same way as AAC) and, for AAC, the channels of its
// configuration (the sample entry's own count is a fixed 2 in many writers).
void readEsds(QByteArrayView d, IsoTrack& track)
{
    qsizetype pos = 4; // version and flags
    quint8 tag = 0;
    qsizetype length = 0;
    if (!descriptorAt(d, pos, tag, length) || tag != 0x03)
        return;
    if (pos + 3 > d.size())
        return;
    const quint8 flags = quint8(d[pos + 2]);
    pos += 3; // the stream id and flags
    if (flags & 0x80)
        pos += 2; // depends on another stream
    if (flags & 0x40) {
        if (pos >= d.size())
            return;
        pos += 1 + quint8(d[pos]); // a URL
    }
    if (flags & 0x20)
        pos += 2; // OCR stream
    if (!descriptorAt(d, pos, tag, length) || tag != 0x04 || pos + 13 > d.size())
        return;
    const quint8 objectType = quint8(d[pos]);
    pos += 13;
    if (objectType == 0x69 || objectType == 0x6B) {
        track.codecOverride = QStringLiteral("mp3");
        return;
    }
    if (objectType != 0x40 && objectType != 0x66 && objectType != 0x67 && objectType != 0x68)
        return;
    if (!descriptorAt(d, pos, tag, length) || tag != 0x05 || pos + 2 > d.size())
        return;
    // Five bits of object type, four of the rate index (fifteen: 24 bits of rate follow), then
    // four of the channel configuration (1 to 6 channels as numbered, 7: eight).
    const quint32 bits = quint32(quint8(d[pos])) << 24 | quint32(quint8(d[pos + 1])) << 16 |
                         (pos + 2 < d.size() ? quint32(quint8(d[pos + 2])) << 8 : 0) |
                         (pos + 3 < d.size() ? quint32(quint8(d[pos + 3])) : 0);
    const quint32 rateIndex = bits >> 23 & 0xf;
    if (rateIndex == 0xf)
        return; // an explicit rate: rare, and past what was read
    const quint32 config = bits >> 19 & 0xf;
    if (config >= 1 && config <= 6)
        track.channels = int(config);
    else if (config == 7)
        track.channels = 8;
}

void readSampleTable(Source& source, const Box& stbl, int& budget, IsoTrack& track)
{
    forEachBox(source, stbl.body, stbl.end, budget, [&](const Box& box) {
        char p[48];
        if (box.type == fourcc("stsd")) {
            // Version and flags, the entry count, then the first entry: its size, type, six
            // reserved bytes, the data reference index, then visual or sound fields.
            const qint64 length = std::min<qint64>(box.end - box.body, 48);
            if (length < 16 || !source.read(box.body, length, p))
                return true;
            track.sampleType = be32(p + 12);
            if (length >= 8 + 8 + 28) {
                // Visual: two predefined words, three more, then width and height.
                track.width = be16(p + 8 + 8 + 24);
                track.height = be16(p + 8 + 8 + 26);
            }
            if (length >= 8 + 8 + 18)
                track.channels = be16(p + 8 + 8 + 16); // sound: 8 reserved bytes, then the count
            if (track.sampleType == fourcc("mp4a") && length >= 8 + 8 + 10) {
                // The sound entry's version says how long its fields are; boxes follow them.
                const int version = be16(p + 8 + 8 + 8);
                const qint64 fields = version == 0 ? 28 : version == 1 ? 44 : version == 2 ? 64 : -1;
                const qint64 entryEnd = std::min<qint64>(box.end, box.body + 8 + be32(p + 8));
                if (fields < 0)
                    return true;
                forEachBox(source, box.body + 8 + 8 + fields, entryEnd, budget, [&](const Box& child) {
                    if (child.type != fourcc("esds"))
                        return true;
                    const qint64 size = std::min<qint64>(child.end - child.body, 128);
                    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
                    if (source.read(child.body, size, bytes.data()))
                        readEsds(bytes, track);
                    return false;
                });
            }
        } else if (box.type == fourcc("stsz") || box.type == fourcc("stz2")) {
            if (box.end - box.body >= 12 && source.read(box.body, 12, p))
                track.samples = be32(p + 8);
        }
        return true;
    });
}

IsoTrack readTrack(Source& source, const Box& trak, int& budget)
{
    IsoTrack track;
    forEachBox(source, trak.body, trak.end, budget, [&](const Box& mdia) {
        if (mdia.type != fourcc("mdia"))
            return true;
        forEachBox(source, mdia.body, mdia.end, budget, [&](const Box& box) {
            char p[32];
            if (box.type == fourcc("hdlr")) {
                // Version and flags, a predefined word, then the handler type.
                if (box.end - box.body >= 12 && source.read(box.body, 12, p))
                    track.handler = be32(p + 8);
            } else if (box.type == fourcc("mdhd")) {
                const qint64 length = box.end - box.body;
                if (length >= 20 && source.read(box.body, std::min<qint64>(length, 32), p)) {
                    if (p[0] == 0) {
                        track.timescale = be32(p + 12);
                        track.mediaDuration = be32(p + 16);
                    } else if (p[0] == 1 && length >= 32) {
                        track.timescale = be32(p + 20);
                        track.mediaDuration = be64(p + 24);
                    }
                }
            } else if (box.type == fourcc("minf")) {
                forEachBox(source, box.body, box.end, budget, [&](const Box& stbl) {
                    if (stbl.type == fourcc("stbl"))
                        readSampleTable(source, stbl, budget, track);
                    return stbl.type != fourcc("stbl");
                });
            }
            return true;
        });
        return false;
    });
    return track;
}

// Frames a second from a count over a length; nothing for absurd values.
double framesPerSecond(quint64 frames, quint64 units, quint64 perSecond)
{
    if (frames == 0 || units == 0 || perSecond == 0)
        return 0;
    const double rate = double(frames) * double(perSecond) / double(units);
    return rate > 0 && rate <= 1000 ? rate : 0;
}

ContainerFacts readIsoMedia(Source& source)
{
    ContainerFacts facts;
    int budget = kMaxBoxes;
    // Known by its first box, so that another format's bytes are never walked as boxes.
    Box first;
    static constexpr quint32 firstTypes[] = {fourcc("ftyp"), fourcc("moov"), fourcc("mdat"), fourcc("free"),
                                             fourcc("skip"), fourcc("wide"), fourcc("pnot")};
    if (!boxAt(source, 0, source.size(), first) ||
        std::ranges::find(firstTypes, first.type) == std::end(firstTypes))
        return facts;
    // The movie box may follow the media data: its header gives the size to skip.
    std::optional<Box> moov;
    forEachBox(source, 0, source.size(), budget, [&](const Box& box) {
        if (box.type == fourcc("moov"))
            moov = box;
        return !moov;
    });
    if (!moov)
        return facts;
    std::optional<qint64> duration;
    bool headerSeen = false, fragmented = false;
    ContainerFacts found;
    const bool whole = forEachBox(source, moov->body, moov->end, budget, [&](const Box& box) {
        if (box.type == fourcc("mvhd") && !headerSeen) {
            headerSeen = true;
            duration = movieHeaderMs(source, box);
        } else if (box.type == fourcc("mvex")) {
            fragmented = true; // the header covers only the samples before the first fragment
        } else if (box.type == fourcc("trak") && !(found.videoTrack && found.audioTrack)) {
            const IsoTrack track = readTrack(source, box, budget);
            if (track.handler == fourcc("vide") && !found.videoTrack) {
                found.videoTrack = true;
                found.width = track.width;
                found.height = track.height;
                found.videoCodec = isoCodecName(track.sampleType);
                found.frameRate = framesPerSecond(track.samples, track.mediaDuration, track.timescale);
            } else if (track.handler == fourcc("soun") && !found.audioTrack) {
                found.audioTrack = true;
                found.audioCodec =
                    track.codecOverride.isEmpty() ? isoCodecName(track.sampleType) : track.codecOverride;
                found.audioChannels = track.channels;
            }
        }
        return true;
    });
    if (!whole)
        return facts;
    facts = found;
    if (fragmented) {
        facts.frameRate = 0; // the sample table lists only what precedes the fragments
    } else {
        facts.durationMs = duration;
    }
    return facts;
}

// --- Matroska / WebM ------------------------------------------------------------------------

constexpr qint64 kMatroskaFirstWindow = 64 * 1024;
constexpr qint64 kMatroskaWindow = 512 * 1024;

constexpr quint32 kEbmlHeader = 0x1A45DFA3;
constexpr quint32 kDocType = 0x4282;
constexpr quint32 kSegment = 0x18538067;
constexpr quint32 kInfo = 0x1549A966;
constexpr quint32 kTimecodeScale = 0x2AD7B1;
constexpr quint32 kDuration = 0x4489;
constexpr quint32 kTracks = 0x1654AE6B;
constexpr quint32 kTrackEntry = 0xAE;
constexpr quint32 kTrackType = 0x83;
constexpr quint32 kCodecId = 0x86;
constexpr quint32 kDefaultDuration = 0x23E383;
constexpr quint32 kVideo = 0xE0;
constexpr quint32 kPixelWidth = 0xB0;
constexpr quint32 kPixelHeight = 0xBA;
constexpr quint32 kAudio = 0xE1;
constexpr quint32 kChannels = 0x9F;
constexpr quint32 kCluster = 0x1F43B675;
constexpr quint32 kVoid = 0xEC;

enum class Parse
{
    ok,
    cut,    // runs past its parent (the end of the window, or damage)
    broken, // not a valid header
};

struct Element
{
    quint32 id = 0;
    qint64 body = 0;
    qint64 end = 0; // the parent's end for an unknown size or one past the parent
    bool unknownSize = false;
    bool pastParent = false; // its declared size reaches past the parent's end
};

// A variable-length integer; its length (1 to 8 bytes) is told by the first byte's leading zeros.
Parse readVint(QByteArrayView d, qint64& pos, qint64 limit, quint64& value, int& length, bool keepMarker)
{
    if (pos >= limit)
        return Parse::cut;
    const quint8 first = quint8(d[pos]);
    if (first == 0)
        return Parse::broken; // a length of 9 bytes or more
    length = std::countl_zero(first) + 1;
    if (limit - pos < length)
        return Parse::cut;
    value = keepMarker ? first : first & (0xFFu >> length);
    for (int i = 1; i < length; ++i)
        value = value << 8 | quint8(d[pos + i]);
    pos += length;
    return Parse::ok;
}

Parse elementAt(QByteArrayView d, qint64 at, qint64 limit, Element& e)
{
    qint64 pos = at;
    quint64 id = 0, size = 0;
    int idLength = 0, sizeLength = 0;
    Parse r = readVint(d, pos, limit, id, idLength, true);
    if (r != Parse::ok)
        return r;
    if (idLength > 4)
        return Parse::broken;
    r = readVint(d, pos, limit, size, sizeLength, false);
    if (r != Parse::ok)
        return r;
    e.id = quint32(id);
    e.body = pos;
    e.unknownSize = size == (quint64(1) << (7 * sizeLength)) - 1;
    e.pastParent = !e.unknownSize && size > quint64(limit - pos);
    e.end = e.unknownSize || e.pastParent ? limit : pos + qint64(size);
    return Parse::ok;
}

// The children of a parent that lies wholly in the window; false when one is damaged.
template <typename Visit> bool forEachChild(QByteArrayView d, const Element& parent, Visit visit)
{
    for (qint64 at = parent.body; at < parent.end;) {
        Element child;
        if (elementAt(d, at, parent.end, child) != Parse::ok || child.unknownSize || child.pastParent)
            return false;
        visit(child);
        at = child.end;
    }
    return true;
}

std::optional<quint64> unsignedOf(QByteArrayView d, const Element& e)
{
    if (e.end - e.body > 8)
        return std::nullopt;
    quint64 value = 0;
    for (qint64 i = e.body; i < e.end; ++i)
        value = value << 8 | quint8(d[i]);
    return value;
}

std::optional<double> floatOf(QByteArrayView d, const Element& e)
{
    if (e.end - e.body == 4)
        return double(std::bit_cast<float>(be32(d.data() + e.body)));
    if (e.end - e.body == 8)
        return std::bit_cast<double>(be64(d.data() + e.body));
    return std::nullopt;
}

std::optional<qint64> infoDurationMs(QByteArrayView d, const Element& info)
{
    quint64 scale = 1'000'000; // nanoseconds per tick unless the file says otherwise
    std::optional<double> ticks;
    const bool intact = forEachChild(d, info, [&](const Element& e) {
        if (e.id == kTimecodeScale) {
            const std::optional<quint64> value = unsignedOf(d, e);
            scale = value.value_or(0);
        } else if (e.id == kDuration) {
            ticks = floatOf(d, e);
            if (!ticks)
                ticks = 0.0; // a length of another size: unknown
        }
    });
    if (!intact || scale == 0 || !ticks)
        return std::nullopt;
    const double ms = *ticks * double(scale) / 1e6;
    // NaN fails both comparisons.
    if (!(ms >= 1.0 && ms <= double(kMaxContainerDurationMs)))
        return std::nullopt;
    return qint64(ms);
}

// The decoder's name of a Matroska codec id.
QString matroskaCodecName(const QByteArray& id)
{
    static const QList<std::pair<const char*, const char*>> names = {
        {"V_MPEG4/ISO/AVC", "h264"},
        {"V_MPEGH/ISO/HEVC", "hevc"},
        {"V_AV1", "av1"},
        {"V_VP9", "vp9"},
        {"V_VP8", "vp8"},
        {"V_MPEG4/ISO/", "mpeg4"},
        {"V_MPEG2", "mpeg2video"},
        {"V_MPEG1", "mpeg1video"},
        {"V_THEORA", "theora"},
        {"V_MJPEG", "mjpeg"},
        {"V_PRORES", "prores"},
        {"A_AAC", "aac"},
        {"A_OPUS", "opus"},
        {"A_VORBIS", "vorbis"},
        {"A_EAC3", "eac3"},
        {"A_AC3", "ac3"},
        {"A_MPEG/L3", "mp3"},
        {"A_MPEG/L2", "mp2"},
        {"A_FLAC", "flac"},
        {"A_DTS", "dts"},
        {"A_PCM/", "pcm"},
        {"A_TRUEHD", "truehd"},
        {"A_ALAC", "alac"},
    };
    for (const auto& [prefix, name] : names)
        if (id.startsWith(prefix))
            return QString::fromLatin1(name);
    // Another id: the part after the kind, as written.
    const qsizetype cut = id.indexOf('_');
    return QString::fromLatin1(cut >= 0 ? id.mid(cut + 1) : id).toLower();
}

QByteArray stringOf(QByteArrayView d, const Element& e)
{
    // Strings may be padded with zero bytes.
    const char* begin = d.data() + e.body;
    const char* end = std::find(begin, d.data() + e.end, '\0');
    return QByteArray(begin, end - begin);
}

void readTracks(QByteArrayView d, const Element& tracks, ContainerFacts& facts)
{
    forEachChild(d, tracks, [&](const Element& entry) {
        if (entry.id != kTrackEntry)
            return;
        std::optional<quint64> type, frameNs;
        QByteArray codec;
        int width = 0, height = 0, channels = 0;
        forEachChild(d, entry, [&](const Element& e) {
            if (e.id == kTrackType) {
                type = unsignedOf(d, e);
            } else if (e.id == kCodecId) {
                codec = stringOf(d, e);
            } else if (e.id == kDefaultDuration) {
                frameNs = unsignedOf(d, e);
            } else if (e.id == kVideo) {
                forEachChild(d, e, [&](const Element& v) {
                    if (v.id == kPixelWidth || v.id == kPixelHeight) {
                        const quint64 value = unsignedOf(d, v).value_or(0);
                        (v.id == kPixelWidth ? width : height) = value <= 65535 ? int(value) : 0;
                    }
                });
            } else if (e.id == kAudio) {
                forEachChild(d, e, [&](const Element& a) {
                    if (a.id == kChannels)
                        channels = int(std::min<quint64>(unsignedOf(d, a).value_or(0), 255));
                });
            }
        });
        if (type == 1u && !facts.videoTrack) {
            facts.videoTrack = true;
            facts.videoCodec = matroskaCodecName(codec);
            facts.width = width;
            facts.height = height;
            if (frameNs && *frameNs > 0) {
                const double rate = 1e9 / double(*frameNs);
                facts.frameRate = rate <= 1000 ? rate : 0;
            }
        } else if (type == 2u && !facts.audioTrack) {
            facts.audioTrack = true;
            facts.audioCodec = matroskaCodecName(codec);
            facts.audioChannels = channels;
        }
    });
}

struct MatroskaScan
{
    ContainerFacts facts;
    bool cutByWindow = false; // what was looked for may lie past the window
};

// d is the start of the file; whole when it is all of it.
MatroskaScan scanMatroska(QByteArrayView d, bool whole)
{
    MatroskaScan scan;
    const qint64 n = d.size();
    // A stop at the window's end may only mean the window was too small.
    auto stopped = [&](Parse r, const Element* e) {
        scan.cutByWindow = !whole && (r == Parse::cut || (e && e->pastParent));
        return scan;
    };
    Element header;
    Parse r = elementAt(d, 0, n, header);
    if (r != Parse::ok || header.id != kEbmlHeader || header.unknownSize)
        return stopped(r, nullptr);
    if (header.pastParent)
        return stopped(r, &header);
    bool matroska = true; // the default document type
    if (!forEachChild(d, header,
                      [&](const Element& e) {
                          if (e.id == kDocType) {
                              // Strings may be padded with zero bytes.
                              const char* begin = d.data() + e.body;
                              const char* end = std::find(begin, d.data() + e.end, '\0');
                              const QByteArrayView name(begin, end - begin);
                              matroska = name == "matroska" || name == "webm";
                          }
                      }) ||
        !matroska)
        return scan;

    Element segment;
    for (qint64 at = header.end;; at = segment.end) {
        r = elementAt(d, at, n, segment);
        if (r != Parse::ok)
            return stopped(r, nullptr);
        if (segment.id == kSegment)
            break;
        if (segment.id != kVoid || segment.unknownSize || segment.pastParent)
            return stopped(r, &segment);
    }

    bool infoSeen = false, tracksSeen = false;
    for (qint64 at = segment.body; at < segment.end && !(infoSeen && tracksSeen);) {
        Element e;
        r = elementAt(d, at, segment.end, e);
        if (r != Parse::ok) {
            // Past the window (the segment goes on), or damage inside the segment.
            if (segment.end == n)
                return stopped(r, nullptr);
            return scan;
        }
        if (e.id == kCluster)
            break; // the media: Info and Tracks come before it
        if (e.unknownSize)
            return scan; // cannot be skipped
        if (e.pastParent)
            return stopped(r, &e);
        if (e.id == kInfo && !infoSeen) {
            infoSeen = true;
            scan.facts.durationMs = infoDurationMs(d, e);
        } else if (e.id == kTracks && !tracksSeen) {
            tracksSeen = true;
            readTracks(d, e, scan.facts);
        }
        at = e.end;
    }
    if (!(infoSeen && tracksSeen) && segment.end == n && !whole)
        scan.cutByWindow = true;
    return scan;
}

ContainerFacts readMatroska(Source& source)
{
    MatroskaScan scan;
    for (const qint64 window : {kMatroskaFirstWindow, kMatroskaWindow}) {
        const qint64 length = std::min(window, source.size());
        QByteArray bytes(qsizetype(length), Qt::Uninitialized);
        if (!source.read(0, length, bytes.data()))
            return {};
        scan = scanMatroska(bytes, length == source.size());
        if (!scan.cutByWindow || length == source.size())
            break;
    }
    // A window that ended too soon is no answer.
    return scan.cutByWindow ? ContainerFacts{} : scan.facts;
}

// --- AVI ------------------------------------------------------------------------------------

quint32 le32(const char* p)
{
    return quint32(quint8(p[3])) << 24 | quint32(quint8(p[2])) << 16 | quint32(quint8(p[1])) << 8 |
           quint32(quint8(p[0]));
}

// A RIFF chunk: its size (little-endian) leaves out its header and the pad byte of odd sizes.
bool chunkAt(Source& source, qint64 at, qint64 limit, Box& chunk)
{
    char header[8];
    if (at < 0 || limit - at < 8 || !source.read(at, 8, header))
        return false;
    const quint32 size = le32(header + 4);
    if (size > quint64(limit - at - 8))
        return false;
    chunk.type = be32(header);
    chunk.body = at + 8;
    chunk.end = std::min<qint64>(limit, chunk.body + size + (size & 1));
    return true;
}

template <typename Visit>
bool forEachChunk(Source& source, qint64 from, qint64 limit, int& budget, Visit visit)
{
    return forEachHeader(chunkAt, source, from, limit, budget, visit);
}

// The list type of a LIST chunk, or 0.
quint32 listType(Source& source, const Box& chunk)
{
    char type[4];
    if (chunk.type != fourcc("LIST") || chunk.end - chunk.body < 4 || !source.read(chunk.body, 4, type))
        return 0;
    return be32(type);
}

quint16 le16(const char* p)
{
    return quint16(quint16(quint8(p[1])) << 8 | quint8(p[0]));
}

// The decoder's name of a video stream's compression code.
QString aviVideoCodecName(quint32 code)
{
    static const QList<std::pair<const char*, const char*>> names = {
        {"H264", "h264"},      {"X264", "h264"},  {"AVC1", "h264"},       {"HEVC", "hevc"},
        {"H265", "hevc"},      {"XVID", "mpeg4"}, {"DIVX", "mpeg4"},      {"DX50", "mpeg4"},
        {"FMP4", "mpeg4"},     {"MP4V", "mpeg4"}, {"MJPG", "mjpeg"},      {"DIV3", "msmpeg4v3"},
        {"MP42", "msmpeg4v2"}, {"WMV2", "wmv2"},  {"WMV3", "wmv3"},       {"VP80", "vp8"},
        {"VP90", "vp9"},       {"AV01", "av1"},   {"MPG2", "mpeg2video"},
    };
    QByteArray text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(code >> shift);
        if (c < 0x20 || c > 0x7e)
            return {};
        text += c;
    }
    const QByteArray upper = text.toUpper();
    for (const auto& [tag, name] : names)
        if (upper == tag)
            return QString::fromLatin1(name);
    return QString::fromLatin1(text).trimmed().toLower();
}

// The decoder's name of a sound stream's format tag.
QString aviAudioCodecName(quint16 tag)
{
    switch (tag) {
    case 0x0001:
        return QStringLiteral("pcm");
    case 0x0050:
        return QStringLiteral("mp2");
    case 0x0055:
        return QStringLiteral("mp3");
    case 0x00FF:
    case 0x1610:
    case 0x706D:
        return QStringLiteral("aac");
    case 0x0161:
        return QStringLiteral("wmav2");
    case 0x2000:
        return QStringLiteral("ac3");
    case 0x2001:
        return QStringLiteral("dts");
    default:
        return {};
    }
}

// The length of the first video stream from its stream header (frames × scale ÷ rate, as the
// decoder reads it); the main header's frame count leaves out the extensions of files over 1 GB.
// Picture size and compression come from its format chunk, the sound's from the first sound
// stream's.
ContainerFacts readAvi(Source& source)
{
    ContainerFacts facts;
    char riff[12];
    if (!source.read(0, 12, riff) || be32(riff + 8) != fourcc("AVI "))
        return facts;
    const qint64 end = std::min<qint64>(source.size(), 8 + qint64(le32(riff + 4)));
    int budget = kMaxBoxes;
    std::optional<Box> headers;
    forEachChunk(source, 12, end, budget, [&](const Box& chunk) {
        if (listType(source, chunk) == fourcc("hdrl"))
            headers = chunk;
        return !headers && listType(source, chunk) != fourcc("movi");
    });
    if (!headers)
        return facts;
    forEachChunk(source, headers->body + 4, headers->end, budget, [&](const Box& list) {
        if (listType(source, list) != fourcc("strl"))
            return true;
        quint32 kind = 0;
        forEachChunk(source, list.body + 4, list.end, budget, [&](const Box& chunk) {
            char p[36];
            if (chunk.type == fourcc("strh")) {
                // Type, handler, flags, priority and language, initial frames, scale, rate, start, length.
                if (chunk.end - chunk.body < 36 || !source.read(chunk.body, 36, p))
                    return false;
                kind = be32(p);
                if (kind == fourcc("vids") && !facts.videoTrack) {
                    facts.videoTrack = true;
                    facts.durationMs = scaledMs(quint64(le32(p + 32)) * le32(p + 20), le32(p + 24));
                    facts.frameRate = framesPerSecond(le32(p + 24), le32(p + 20), 1);
                } else if (kind == fourcc("auds") && !facts.audioTrack) {
                    facts.audioTrack = true;
                } else {
                    kind = 0; // a later stream of a kind already read
                }
                return kind != 0;
            }
            if (chunk.type != fourcc("strf"))
                return true;
            if (kind == fourcc("vids") && chunk.end - chunk.body >= 20 && source.read(chunk.body, 20, p)) {
                // The bitmap header: its size, width, height (negative: top-down), planes, bits, compression.
                const qint32 width = qint32(le32(p + 4));
                const qint32 height = qint32(le32(p + 8));
                if (width > 0 && width <= 65535 && height != std::numeric_limits<qint32>::min() &&
                    std::abs(height) <= 65535) {
                    facts.width = width;
                    facts.height = std::abs(height);
                }
                facts.videoCodec = aviVideoCodecName(be32(p + 16));
            } else if (kind == fourcc("auds") && chunk.end - chunk.body >= 4 &&
                       source.read(chunk.body, 4, p)) {
                facts.audioCodec = aviAudioCodecName(le16(p));
                facts.audioChannels = le16(p + 2);
            }
            return false;
        });
        return !(facts.videoTrack && facts.audioTrack);
    });
    return facts;
}

ContainerFacts readFacts(Source& source)
{
    char magic[4];
    if (!source.read(0, 4, magic))
        return {};
    if (be32(magic) == kEbmlHeader)
        return readMatroska(source);
    if (be32(magic) == fourcc("RIFF"))
        return readAvi(source);
    return readIsoMedia(source);
}

} // namespace

ContainerFacts readContainerFacts(const QString& path)
{
    FileSource file(path);
    if (!file.isOpen())
        return {};
    BlockSource source(file);
    return readFacts(source);
}

bool mayBeMedia(QByteArrayView d)
{
    auto at = [&d](qsizetype pos, QByteArrayView sig) {
        return d.size() >= pos + sig.size() && d.sliced(pos, sig.size()) == sig;
    };
    if (d.size() < 4)
        return false;
    // ISO base media: a box type among the printable four-character codes at offset 4.
    if (d.size() >= 8) {
        bool printable = true;
        for (int i = 4; i < 8; ++i)
            printable = printable && ((d[i] >= 'a' && d[i] <= 'z') || (d[i] >= 'A' && d[i] <= 'Z') ||
                                      (d[i] >= '0' && d[i] <= '9') || d[i] == ' ');
        static const char* const boxes[] = {"ftyp", "moov", "mdat", "free", "skip",
                                            "wide", "pnot", "uuid", "jP  "};
        for (const char* b : boxes)
            if (printable && at(4, QByteArrayView(b, 4)))
                return true;
    }
    static const QByteArrayView starts[] = {
        QByteArrayView("\x1A\x45\xDF\xA3", 4), // Matroska, WebM
        QByteArrayView("RIFF", 4),             // AVI, WAV
        QByteArrayView("\x00\x00\x01\xBA", 4), // MPEG program stream (VOB, MPG)
        QByteArrayView("\x00\x00\x01\xB3", 4), // MPEG video elementary stream
        QByteArrayView("FLV", 3),
        QByteArrayView("\x30\x26\xB2\x75", 4), // ASF (WMV)
        QByteArrayView("OggS", 4),
        QByteArrayView(".RMF", 4),             // RealMedia
        QByteArrayView("\x06\x0E\x2B\x34", 4), // MXF
        QByteArrayView("YUV4MPEG2", 9),
        QByteArrayView("nut/multimedia", 14),
        QByteArrayView("ID3", 3),
        QByteArrayView("fLaC", 4),
    };
    for (const QByteArrayView& sig : starts)
        if (at(0, sig))
            return true;
    // MPEG transport streams: a sync byte every 188 bytes (192 with the time codes of M2TS).
    if (d.size() > 188 && d[0] == '\x47' && d[188] == '\x47')
        return true;
    if (d.size() > 196 && d[4] == '\x47' && d[196] == '\x47')
        return true;
    // Raw sound frames the prober also reads (MPEG audio, AAC in ADTS).
    if (quint8(d[0]) == 0xFF && (quint8(d[1]) & 0xE0) == 0xE0)
        return true;
    return false;
}

bool mayBeMedia(const QString& path)
{
    FileSource source(path);
    if (!source.isOpen())
        return false;
    const qint64 length = std::min<qint64>(source.size(), 512);
    QByteArray start(qsizetype(length), Qt::Uninitialized);
    return source.read(0, length, start.data()) && mayBeMedia(QByteArrayView(start));
}

QString codecDisplayName(const QString& codec)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("h264"), QStringLiteral("H.264")},
        {QStringLiteral("hevc"), QStringLiteral("HEVC")},
        {QStringLiteral("av1"), QStringLiteral("AV1")},
        {QStringLiteral("vp9"), QStringLiteral("VP9")},
        {QStringLiteral("vp8"), QStringLiteral("VP8")},
        {QStringLiteral("mpeg4"), QStringLiteral("MPEG-4")},
        {QStringLiteral("mpeg2video"), QStringLiteral("MPEG-2")},
        {QStringLiteral("mpeg1video"), QStringLiteral("MPEG-1")},
        {QStringLiteral("msmpeg4v3"), QStringLiteral("MS MPEG-4 v3")},
        {QStringLiteral("msmpeg4v2"), QStringLiteral("MS MPEG-4 v2")},
        {QStringLiteral("h263"), QStringLiteral("H.263")},
        {QStringLiteral("mjpeg"), QStringLiteral("MJPEG")},
        {QStringLiteral("prores"), QStringLiteral("ProRes")},
        {QStringLiteral("theora"), QStringLiteral("Theora")},
        {QStringLiteral("aac"), QStringLiteral("AAC")},
        {QStringLiteral("mp3"), QStringLiteral("MP3")},
        {QStringLiteral("mp2"), QStringLiteral("MP2")},
        {QStringLiteral("ac3"), QStringLiteral("AC-3")},
        {QStringLiteral("eac3"), QStringLiteral("E-AC-3")},
        {QStringLiteral("opus"), QStringLiteral("Opus")},
        {QStringLiteral("vorbis"), QStringLiteral("Vorbis")},
        {QStringLiteral("flac"), QStringLiteral("FLAC")},
        {QStringLiteral("alac"), QStringLiteral("ALAC")},
        {QStringLiteral("truehd"), QStringLiteral("TrueHD")},
    };
    if (const auto it = names.constFind(codec); it != names.constEnd())
        return *it;
    if (codec.startsWith(QLatin1String("pcm")))
        return QStringLiteral("PCM");
    return codec.toUpper();
}

ContainerFacts parseContainerFacts(QByteArrayView bytes)
{
    BytesSource source(bytes);
    return readFacts(source);
}

} // namespace vizeru
