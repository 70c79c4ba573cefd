#include "media/ContainerFacts.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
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

// Whether the track's handler is video.
bool isVideoTrack(Source& source, const Box& trak, int& budget)
{
    bool video = false;
    forEachBox(source, trak.body, trak.end, budget, [&](const Box& mdia) {
        if (mdia.type != fourcc("mdia"))
            return true;
        forEachBox(source, mdia.body, mdia.end, budget, [&](const Box& hdlr) {
            if (hdlr.type != fourcc("hdlr"))
                return true;
            // Version and flags, a predefined word, then the handler type.
            char p[12];
            video =
                hdlr.end - hdlr.body >= 12 && source.read(hdlr.body, 12, p) && be32(p + 8) == fourcc("vide");
            return false;
        });
        return false;
    });
    return video;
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
    bool headerSeen = false, fragmented = false, video = false;
    const bool whole = forEachBox(source, moov->body, moov->end, budget, [&](const Box& box) {
        if (box.type == fourcc("mvhd") && !headerSeen) {
            headerSeen = true;
            duration = movieHeaderMs(source, box);
        } else if (box.type == fourcc("mvex")) {
            fragmented = true; // the header covers only the samples before the first fragment
        } else if (box.type == fourcc("trak") && !video) {
            video = isVideoTrack(source, box, budget);
        }
        return true;
    });
    if (!whole)
        return facts;
    facts.videoTrack = video;
    if (!fragmented)
        facts.durationMs = duration;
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

bool listsVideo(QByteArrayView d, const Element& tracks)
{
    bool video = false;
    forEachChild(d, tracks, [&](const Element& entry) {
        if (entry.id != kTrackEntry)
            return;
        forEachChild(d, entry, [&](const Element& e) {
            if (e.id == kTrackType && unsignedOf(d, e) == 1u)
                video = true;
        });
    });
    return video;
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
            scan.facts.videoTrack = listsVideo(d, e);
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

// The length of the first video stream from its stream header (frames × scale ÷ rate, as the
// decoder reads it); the main header's frame count leaves out the extensions of files over 1 GB.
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
        forEachChunk(source, list.body + 4, list.end, budget, [&](const Box& strh) {
            // Type, handler, flags, priority and language, initial frames, scale, rate, start, length.
            char p[36];
            if (strh.type != fourcc("strh") || strh.end - strh.body < 36 || !source.read(strh.body, 36, p))
                return true;
            if (be32(p) == fourcc("vids")) {
                facts.videoTrack = true;
                facts.durationMs = scaledMs(quint64(le32(p + 32)) * le32(p + 20), le32(p + 24));
            }
            return false;
        });
        return !facts.videoTrack;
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
    FileSource source(path);
    if (!source.isOpen())
        return {};
    return readFacts(source);
}

ContainerFacts parseContainerFacts(QByteArrayView bytes)
{
    BytesSource source(bytes);
    return readFacts(source);
}

} // namespace vizeru
