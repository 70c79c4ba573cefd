// The length of a video read from its container's own headers: files the real encoder made
// agree with the real prober or give no answer, and damaged or hostile bytes give the answer
// a careful reader would (mostly none) without reading out of bounds or looping.
#include "TestEnv.h"

#include "media/ContainerFacts.h"
#include "tools/ToolRunner.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>
#include <sys/stat.h>

using namespace vizeru;
using namespace vizeru::test;

namespace vizeru {

// GoogleTest finds this printer by the namespace of its argument, so it has to stand in vizeru
// itself and not in the unnamed namespace. It is used in failure messages; a length that is not
// known is printed as "unknown" because the empty optional may not be dereferenced.
void PrintTo(const ContainerFacts& facts, std::ostream* os)
{
    *os << "{duration " << (facts.durationMs ? std::to_string(*facts.durationMs) + " ms" : "unknown") << ", "
        << (facts.videoTrack ? "video" : "no video") << " " << facts.width << "x" << facts.height << " "
        << facts.videoCodec.toStdString() << " " << facts.frameRate << " fps, "
        << (facts.audioTrack ? "sound " : "no sound ") << facts.audioCodec.toStdString() << " "
        << facts.audioChannels << " ch}";
}

} // namespace vizeru

namespace {

// --- bytes of ISO base media files --------------------------------------------------------

QByteArray u32(quint32 v)
{
    // Highest byte first, as ISO media and Matroska store numbers: 0x200 becomes 00 00 02 00. The
    // length of 4 is given because the bytes may contain zeros, at which a plain C string would
    // end.
    const char b[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

QByteArray u64(quint64 v)
{
    return u32(quint32(v >> 32)) + u32(quint32(v));
}

// The size counts its own four bytes and the four of the type: an empty box says 8. The type must
// be exactly four characters, since nothing here pads or cuts it. Inner boxes are built first, so
// the sizes of nested ones come out right by themselves.
QByteArray box(const char* type, const QByteArray& body)
{
    return u32(quint32(8 + body.size())) + type + body;
}

// A box whose 64-bit size says `declared` (the true size when not given).
QByteArray largeBox(const char* type, const QByteArray& body, std::optional<quint64> declared = {})
{
    // A 32-bit size of 1 announces that the real size follows the type in 64 bits, which makes the
    // header 16 bytes long. Passing `declared` produces a box that lies about its size without
    // changing its bytes otherwise.
    return u32(1) + type + u64(declared.value_or(quint64(16 + body.size()))) + body;
}

// The length and whether pictures are listed, the part of the facts the crafted files test.
ContainerFacts lengthAndVideo(const ContainerFacts& facts)
{
    // The other fields fall back to their defaults, so an expected value can be written as {12345,
    // true} and a crafted file need not describe codecs or picture sizes.
    return {facts.durationMs, facts.videoTrack};
}

// A complete 32-byte box: 8 of header, the main brand, a version number and four compatible
// brands. Its first 8 bytes alone serve below as a file that ends after a header.
const QByteArray ftyp = box("ftyp", QByteArray("isom") + u32(0x200) + "isomiso2avc1mp41");

// Version 0 keeps two times, the timescale and the duration in 32 bits each. The duration counts
// units of 1/timescale seconds: timescale 600 with duration 1500 is 2.5 seconds. The zeros fill
// the body up to the 100 bytes the format prescribes.
QByteArray mvhd0(quint32 timescale, quint32 duration)
{
    return box("mvhd", u32(0) + u32(0) + u32(0) + u32(timescale) + u32(duration) + QByteArray(80, '\0'));
}

// The top byte of the first word is the version. In version 1 the two times and the duration are
// 64 bits wide but the timescale stays at 32, so the timescale and duration sit at other offsets
// than in version 0.
QByteArray mvhd1(quint32 timescale, quint64 duration)
{
    return box("mvhd",
               u32(0x01000000) + u64(0) + u64(0) + u32(timescale) + u64(duration) + QByteArray(80, '\0'));
}

// The four letters of the handler, 8 bytes into the hdlr body, tell what the track carries: "vide"
// for pictures, "soun" for sound. The other boxes are zeros or empty, so such a track has a kind
// but no useful size or codec.
QByteArray trak(const char* handler)
{
    const QByteArray hdlr = box("hdlr", u32(0) + u32(0) + handler + QByteArray(13, '\0'));
    return box("trak", box("tkhd", QByteArray(84, '\0')) +
                           box("mdia", box("mdhd", QByteArray(24, '\0')) + hdlr + box("minf", {})));
}

QByteArray moov(const QByteArray& children)
{
    return box("moov", children);
}

// Several tests below have a local of the same name, which hides this one. In AviChunks it is an
// AVI stream list and not a track box.
const QByteArray video = trak("vide");
const QByteArray mdat = box("mdat", QByteArray(1000, 'm'));

// --- bytes of Matroska files --------------------------------------------------------------

QByteArray idBytes(quint32 id)
{
    // A Matroska ID carries its own length in its leading bits, so it is written without leading
    // zero bytes: 0xEC takes one byte, 0x4286 two, 0x2AD7B1 three.
    QByteArray b = u32(id);
    while (b.size() > 1 && b.front() == '\0')
        b.remove(0, 1);
    return b;
}

// An element size of the given length (the shortest that holds it when not given).
QByteArray sizeBytes(quint64 size, int length = 0)
{
    // Each size byte gives 7 bits of value, and the value with all bits set is reserved for
    // "unknown". So 126 still fits into one byte, while 127 already takes two.
    if (length == 0)
        for (length = 1; length < 8 && size >= (quint64(1) << (7 * length)) - 1;)
            ++length;
    // The marker bit in front of the value tells how many bytes the size has. Size 5 in one byte
    // becomes 85, and size 127 in two bytes becomes 40 7F. A length given by the caller must be
    // large enough for the size, or the value would run into the marker.
    QByteArray b = u64(size | quint64(1) << (7 * length)).right(length);
    return b;
}

// Unlike the size of an ISO box, this one counts the body alone. A sizeLength of 8 writes the long
// form that is valid but wasteful for a small body.
QByteArray element(quint32 id, const QByteArray& body, int sizeLength = 0)
{
    return idBytes(id) + sizeBytes(quint64(body.size()), sizeLength) + body;
}

// An 8-byte size with all its value bits set, which Matroska reads as "length not known", as in
// files written while streaming.
const QByteArray unknownSize("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);

// The smallest header the tests need: a version and the document type. The type is what separates
// Matroska and WebM from other EBML files.
QByteArray ebml(const QByteArray& docType = "matroska")
{
    return element(0x1A45DFA3, element(0x4286, "\x01") + element(0x4282, docType));
}

// Takes the bits of the number as they are, so NaN and infinity reach the file unchanged. 2500
// becomes 45 1C 40 00.
QByteArray f32(float v)
{
    return u32(std::bit_cast<quint32>(v));
}

QByteArray f64(double v)
{
    return u64(std::bit_cast<quint64>(v));
}

// A null duration leaves the element out, which info({}) uses. The scale is the length of one tick
// in nanoseconds; the three default bytes are 1,000,000, so one tick is a millisecond. Passing
// nullopt omits the scale, and the reader has to assume that same value.
QByteArray info(const QByteArray& duration, std::optional<QByteArray> scale = QByteArray("\x0F\x42\x40", 3))
{
    QByteArray body = element(0x4D80, "test muxer");
    if (scale)
        body += element(0x2AD7B1, *scale);
    if (!duration.isNull())
        body += element(0x4489, duration);
    return element(0x1549A966, body);
}

// A track list with a single entry, numbered 1. Type 1 is video and type 2 is sound.
QByteArray tracks(char type)
{
    return element(0x1654AE6B, element(0xAE, element(0xD7, "\x01") + element(0x83, QByteArray(1, type))));
}

// The filling is not made of valid elements. A reader that went on into the cluster's contents
// would meet nonsense.
const QByteArray cluster = element(0x1F43B675, element(0xE7, QByteArray(1, '\0')) + QByteArray(50, 'c'));

QByteArray segment(const QByteArray& body)
{
    return element(0x18538067, body);
}

QByteArray mkv(const QByteArray& segmentBody)
{
    return ebml() + segment(segmentBody);
}

// Void is the format's padding element. A reader has to step over it by its size, whatever that
// size is.
QByteArray voidOf(qsizetype bytes)
{
    return element(0xEC, QByteArray(bytes, '\0'));
}

// --- bytes of AVI files -------------------------------------------------------------------

QByteArray le32(quint32 v)
{
    // Lowest byte first, as RIFF stores numbers, the reverse of u32().
    const char b[] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

// The size covers the body alone, without the 8 header bytes. Bodies of odd length get a zero byte
// behind them that the size does not count: "abc" says 3 but takes up 12 bytes with its header.
QByteArray chunk(const char* id, const QByteArray& body)
{
    return id + le32(quint32(body.size())) + body + (body.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

// The list type counts as part of the body, so the stated size is 4 more than the contents.
QByteArray list(const char* type, const QByteArray& body)
{
    return chunk("LIST", type + body);
}

// The length of a stream in seconds is length * scale / rate: 75 frames at scale 1 and rate 25
// last 3 seconds. For sound the same fields count samples or blocks. The codec tag reads "H264"
// for sound streams too; the tests that use this compare just the length and whether there is
// video.
QByteArray strh(const char* type, quint32 scale, quint32 rate, quint32 length)
{
    return chunk("strh", QByteArray(type) + "H264" + le32(0) + le32(0) + le32(0) + le32(scale) + le32(rate) +
                             le32(0) + le32(length) + QByteArray(20, '\0'));
}

// The stated size includes the four letters of the form. Another form, such as "WAVE", gives a
// valid RIFF file that is not an AVI.
QByteArray riff(const QByteArray& body, const char* form = "AVI ")
{
    return "RIFF" + le32(quint32(4 + body.size())) + form + body;
}

QByteArray aviHeaders(const QByteArray& streams)
{
    // The main header is filled with ones, so a length worked out from it instead of from a stream
    // header would disagree with the expected values.
    return list("hdrl", chunk("avih", QByteArray(56, '\1')) + streams);
}

const QByteArray movi = list("movi", chunk("00dc", QByteArray(500, 'v')));

// --- real files ---------------------------------------------------------------------------

QString program(const char* name)
{
    return QStandardPaths::findExecutable(QLatin1String(name));
}

// The prober's length of the file, or with videoOnly of its first video stream.
std::optional<qint64> probedMs(const QString& path, bool videoOnly)
{
    // For files whose sound outlasts the pictures, the length of the whole file is not that of the
    // video, so the caller chooses which one the prober is asked for.
    const QStringList what =
        videoOnly ? QStringList{QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                QStringLiteral("-show_entries"), QStringLiteral("stream=duration")}
                  : QStringList{QStringLiteral("-show_entries"), QStringLiteral("format=duration")};
    // The output options strip section marks and key names, so what comes back is the bare number
    // of seconds.
    const ToolRunResult run = runToolSync(
        program("ffprobe"),
        QStringList{QStringLiteral("-v"), QStringLiteral("error")} + what +
            QStringList{QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1:nokey=1"), path});
    bool ok = false;
    const double seconds = run.stdOut.trimmed().toDouble(&ok);
    // Where the prober has no length it prints a word instead of a number. The conversion then
    // fails, and the answer is empty rather than zero.
    if (run.exitCode != 0 || !ok)
        return std::nullopt;
    return qint64(std::llround(seconds * 1000));
}

// A picture generated by ffmpeg itself, so no sample files are needed. At 25 frames a second one
// frame lasts 40 ms, which is the tolerance used when lengths are compared.
QStringList lavfiVideo(double seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=160x90:rate=25:duration=%1").arg(seconds)};
}

QStringList lavfiSound(double seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=8000:duration=%1").arg(seconds)};
}

// The pixel format is named outright so that the encoder does not take over whichever one the
// generated source has.
QStringList h264()
{
    return {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p")};
}

} // namespace

// Each case is made by ffmpeg, read by the code under test and, where a length is expected,
// compared with ffprobe. ffmpeg and ffprobe have to be installed, with the encoders named here; a
// file that cannot be made ends the test.
TEST(ContainerDuration, RealFilesAgreeWithTheProberOrGiveNoLength)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* name; // the file's name: its extension picks the container
        QStringList arguments;
        // False means the reader has to decline, not that the file has no length. Such a case ends
        // before the prober is asked.
        bool known;
        bool video;
        bool videoLength = false; // compared with the length of the video stream
    };
    // Moves the movie header in front of the media data; without it ffmpeg writes the header last.
    // Both layouts are among the cases.
    const QStringList faststart{QStringLiteral("-movflags"), QStringLiteral("+faststart")};
    const QStringList vp8{QStringLiteral("-c:v"),     QStringLiteral("libvpx"), QStringLiteral("-deadline"),
                          QStringLiteral("realtime"), QStringLiteral("-b:v"),   QStringLiteral("200k")};
    const QStringList aac{QStringLiteral("-c:a"), QStringLiteral("aac")};
    const QStringList opus{QStringLiteral("-c:a"), QStringLiteral("libopus")};
    // Where sound and pictures differ in length, as 5 against 3 seconds in "with sound.mp4", the
    // file's length is the longer one. A reader that took the video's length would miss it by 2
    // seconds.
    const Case cases[] = {
        {"moov at the end.mp4", lavfiVideo(4.2) + h264(), true, true},
        {"moov first.mp4", lavfiVideo(3) + h264() + faststart, true, true},
        {"with sound.mp4", lavfiVideo(3) + lavfiSound(5) + h264() + aac, true, true},
        {"quicktime.mov", lavfiVideo(2.6) + h264(), true, true},
        {"itunes.m4v", lavfiVideo(2) + h264(), true, true},
        {"phone.3gp", lavfiVideo(3) + h264(), true, true},
        {"sound only.m4a", lavfiSound(3) + aac, true, false},
        {"matroska.mkv", lavfiVideo(3.4) + h264(), true, true},
        {"matroska with sound.mkv", lavfiVideo(3) + lavfiSound(4) + h264() + aac, true, true},
        {"sound only.mka", lavfiSound(2.5) + opus, true, false},
        {"web.webm", lavfiVideo(2.2) + vp8, true, true},
        // Written as if streamed: no length, sizes unknown.
        {"live.mkv", lavfiVideo(3) + h264() + QStringList{QStringLiteral("-live"), QStringLiteral("1")},
         false, true},
        // The movie header covers only what precedes the fragments.
        {"fragmented.mp4",
         lavfiVideo(3) + h264() +
             QStringList{QStringLiteral("-movflags"), QStringLiteral("frag_keyframe+empty_moov")},
         false, true},
        {"transport stream.ts", lavfiVideo(3) + h264(), false, false},
        {"old.avi", lavfiVideo(3) + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4")}, true, true},
        // The length of the pictures: the sound (MP3, padded) runs on a little.
        {"h264 with sound.avi", lavfiVideo(2.4) + lavfiSound(2.4) + h264(), true, true, true},
        {"sound only.avi", lavfiSound(2), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        // The arguments go to the program as a list, so the spaces in the file names need no
        // quoting.
        const ToolRunResult made =
            runToolSync(program("ffmpeg"),
                        QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                            c.arguments + QStringList{path});
        ASSERT_EQ(made.exitCode, 0) << made.stdErr.toStdString();
        const ContainerFacts facts = readContainerFacts(path);
        // Checked ahead of the early exit below, so the files without a known length still have to
        // show their video track.
        EXPECT_EQ(facts.videoTrack, c.video);
        // Has to stop the test on a mismatch, because the length is dereferenced further down.
        ASSERT_EQ(facts.durationMs.has_value(), c.known);
        if (!c.known)
            continue;
        const std::optional<qint64> probed = probedMs(path, c.videoLength);
        ASSERT_TRUE(probed);
        // Within a frame at 25 frames a second.
        EXPECT_NEAR(double(*facts.durationMs), double(*probed), 40.0);
        EXPECT_EQ(parseContainerFacts(readFile(path)), facts) << "the same from memory";
    }
}

// The prober's word on the first video and first sound stream of a file.
struct ProbedStreams
{
    int width = 0;
    int height = 0;
    QString videoCodec;
    double frameRate = 0;
    QString audioCodec;
    int channels = 0;
};

// Asks once for the first video stream and once for the first sound stream. A stream the file does
// not have leaves its fields at zero or empty, which is what the reader is expected to report for
// it.
ProbedStreams probedStreams(const QString& path)
{
    ProbedStreams p;
    // Returns one line per value, in the prober's own order and not necessarily the order asked
    // for. Without such a stream the output is empty, and splitting that gives a list with one
    // empty string, not an empty list.
    auto field = [&path](const char* stream, const char* entries) {
        const ToolRunResult run =
            runToolSync(program("ffprobe"),
                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                         QLatin1String(stream), QStringLiteral("-show_entries"),
                         QStringLiteral("stream=") + QLatin1String(entries), QStringLiteral("-of"),
                         QStringLiteral("default=noprint_wrappers=1:nokey=1"), path});
        return run.stdOut.trimmed().split(QLatin1Char('\n'));
    };
    const QStringList video = field("v:0", "codec_name,width,height,avg_frame_rate");
    // Four lines mean that a video stream was found and described in full; any other count leaves
    // the defaults.
    if (video.size() == 4) {
        p.videoCodec = video[0];
        p.width = video[1].toInt();
        p.height = video[2].toInt();
        // The rate comes as a fraction, such as 30000/1001 for about 29.97. A denominator of 0,
        // used when the rate is not known, leaves it at 0 instead of dividing.
        const QStringList rate = video[3].split(QLatin1Char('/'));
        if (rate.size() == 2 && rate[1].toDouble() > 0)
            p.frameRate = rate[0].toDouble() / rate[1].toDouble();
    }
    const QStringList audio = field("a:0", "codec_name,channels");
    if (audio.size() == 2) {
        p.audioCodec = audio[0];
        p.channels = audio[1].toInt();
    }
    return p;
}

// What a row shows of a copy (picture size, codec, frame rate, sound) read from the headers
// agrees with the prober on files the real encoder made in every container the reader knows.
TEST(ContainerFacts, PicturesAndSoundAgreeWithTheProber)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto video = [](const char* size, int rate) {
        return QStringList{
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=%1:rate=%2:duration=2").arg(QLatin1String(size)).arg(rate)};
    };
    // Builds the encoder options. Without a second name no sound codec is chosen, and H.264 gets
    // the same fixed pixel format as in h264().
    auto codec = [](const char* video, const char* audio = nullptr) {
        QStringList a{QStringLiteral("-c:v"), QLatin1String(video)};
        if (QLatin1String(video) == QLatin1String("libx264"))
            a << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
        if (audio)
            a << QStringLiteral("-c:a") << QLatin1String(audio);
        return a;
    };
    const QStringList stereo{
        QStringLiteral("-f"),  QStringLiteral("lavfi"),
        QStringLiteral("-i"),  QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2"),
        QStringLiteral("-ac"), QStringLiteral("2")};
    const QStringList mono{
        QStringLiteral("-f"),  QStringLiteral("lavfi"),
        QStringLiteral("-i"),  QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2"),
        QStringLiteral("-ac"), QStringLiteral("1")};
    // Placed after the inputs, so it sets the rate of the output: the source runs at 30 and the
    // file at 30000/1001.
    const QStringList ntsc{QStringLiteral("-r"), QStringLiteral("30000/1001")};
    struct Case
    {
        const char* name;
        QStringList arguments;
    };
    // Each file has a different picture size, so a fixed or leftover value cannot pass. Two of
    // them have no sound and check the empty answers; the others mix one and two channels.
    const Case cases[] = {
        {"h264 aac.mp4", video("320x180", 25) + stereo + codec("libx264", "aac")},
        {"ntsc rate.mp4", video("160x120", 30) + codec("libx264") + ntsc},
        {"hevc.mp4", video("192x108", 24) + mono + codec("libx265", "aac") +
                         QStringList{QStringLiteral("-tag:v"), QStringLiteral("hvc1"),
                                     QStringLiteral("-x265-params"), QStringLiteral("log-level=none")}},
        {"quicktime.mov", video("176x144", 25) + mono + codec("mpeg4", "aac")},
        // MP3 carried as MPEG-4 sound: the descriptor names it, not the entry's type.
        {"mp3 sound.mp4", video("160x90", 25) + stereo + codec("libx264", "libmp3lame")},
        {"matroska.mkv", video("320x240", 25) + stereo + codec("libx264", "libopus")},
        {"web.webm", video("256x144", 30) + mono + codec("libvpx", "libvorbis")},
        {"old.avi", video("352x288", 25) + stereo + codec("mpeg4", "libmp3lame")},
        {"h264.avi", video("128x96", 15) + codec("libx264")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        const ToolRunResult made =
            runToolSync(program("ffmpeg"),
                        QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                            c.arguments + QStringList{QStringLiteral("-shortest"), path});
        ASSERT_EQ(made.exitCode, 0) << made.stdErr.toStdString();
        const ContainerFacts facts = readContainerFacts(path);
        const ProbedStreams probed = probedStreams(path);
        EXPECT_TRUE(facts.videoTrack);
        EXPECT_EQ(facts.width, probed.width);
        EXPECT_EQ(facts.height, probed.height);
        // The reader has to use the prober's own spelling, "hevc" or "mpeg4", whatever the
        // container calls the codec.
        EXPECT_EQ(facts.videoCodec, probed.videoCodec);
        // Matroska and WebM name a frame's length (when the muxer writes it) in whole nanoseconds.
        EXPECT_NEAR(facts.frameRate, probed.frameRate, 0.01);
        // For a file without sound the prober's codec is empty, so the reader must report no sound
        // track, an empty codec and 0 channels.
        EXPECT_EQ(facts.audioTrack, !probed.audioCodec.isEmpty());
        EXPECT_EQ(facts.audioCodec, probed.audioCodec);
        EXPECT_EQ(facts.audioChannels, probed.channels);
        EXPECT_EQ(parseContainerFacts(readFile(path)), facts) << "the same from memory";
    }
}

// Only bytes that could begin a media file are worth a prober run.
TEST(ContainerFacts, MediaSignatures)
{
    // A transport stream is made of 188-byte packets that each begin with the byte 0x47. Two
    // packets are the least that show the pattern.
    QByteArray ts(376, '\0');
    ts[0] = ts[188] = '\x47';
    // The variant with 4 extra bytes before each packet: the packets are 192 bytes apart, so the
    // sync bytes stand at 4 and 196.
    QByteArray m2ts(400, '\0');
    m2ts[4] = m2ts[196] = '\x47';
    // Most of these are just the first few bytes of a format, which has to be enough. The lengths
    // are given for literals with zeros inside, which would otherwise be cut at the first one.
    const std::pair<const char*, QByteArray> cases[] = {
        {"iso", ftyp + moov(mvhd0(1000, 5000))},
        {"iso, media first", box("mdat", "x")},
        {"matroska", QByteArray("\x1A\x45\xDF\xA3\x01", 5)},
        {"avi", QByteArray("RIFF\x10\0\0\0AVI ", 12)},
        {"program stream", QByteArray("\0\0\x01\xBA\x44", 5)},
        {"transport stream", ts},
        {"m2ts", m2ts},
        {"asf", QByteArray("\x30\x26\xB2\x75\x8E\x66", 6)},
        {"ogg", QByteArray("OggS\0\x02", 6)},
        {"flv", QByteArray("FLV\x01\x05", 5)},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_TRUE(mayBeMedia(QByteArrayView(bytes))) << name;
    // Has room for a second packet but no sync byte at 188. One matching byte is too common in
    // other data to count.
    QByteArray lonelySync(376, '\0');
    lonelySync[0] = '\x47';
    // Near misses. The last has a size of 24 that fits its bytes exactly, but its type is not made
    // of printable characters. "ftyp" on its own has no size in front of it.
    const std::pair<const char*, QByteArray> notMedia[] = {
        {"text", QByteArray("identical")},
        {"letters", QByteArray(3000, 'a')},
        {"zeros", QByteArray(4096, '\0')},
        {"short", QByteArray("ftyp")},
        {"one sync byte", lonelySync},
        {"box type not a code", u32(24) + QByteArray("\x01\x02\x03\x04") + QByteArray(16, 'x')},
    };
    for (const auto& [name, bytes] : notMedia)
        EXPECT_FALSE(mayBeMedia(QByteArrayView(bytes))) << name;
}

// Maps the prober's codec names to the form shown to people. The sample format in pcm_s16le is
// dropped, and an empty name stays empty.
TEST(ContainerFacts, CodecNamesForPeople)
{
    const std::pair<const char*, const char*> cases[] = {
        {"h264", "H.264"},    {"hevc", "HEVC"},   {"mpeg4", "MPEG-4"}, {"aac", "AAC"},
        {"pcm_s16le", "PCM"}, {"eac3", "E-AC-3"}, {"rv40", "RV40"},    {"", ""},
    };
    for (const auto& [codec, shown] : cases)
        EXPECT_EQ(codecDisplayName(QLatin1String(codec)), QLatin1String(shown)) << codec;
}

TEST(ContainerDuration, OnlyRegularFilesAreRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.mp4"));
    // Opening a pipe for reading blocks until someone opens it for writing, and nobody does here.
    // A reader that simply opened the path would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.mp4"));
    // The name ends like a video's, so the extension alone would let it through.
    QDir().mkpath(folder);
    const QString link = dir.filePath(QStringLiteral("link.mp4"));
    const QString real = dir.filePath(QStringLiteral("real.mp4"));
    writeFile(real, ftyp + moov(mvhd0(1000, 5000) + video) + mdat);
    // A link is judged by what it points to: a regular file gives its 5000 ms through the link as
    // well.
    ASSERT_TRUE(QFile::link(real, link));
    const std::pair<QString, std::optional<qint64>> cases[] = {
        {fifo, std::nullopt}, // no writer: would block a reader that waited
        {folder, std::nullopt},
        {dir.filePath(QStringLiteral("missing.mp4")), std::nullopt},
        {link, 5000},
    };
    for (const auto& [path, duration] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(containerDurationMs(path), duration);
    }
}

// Hand-made files, each with one thing out of the ordinary. Damage to the box structure makes the
// reader give up altogether, while an unusable number in an otherwise sound movie header costs
// just the length.
TEST(ContainerDuration, IsoMediaBoxes)
{
    // A video track buried under 3000 movie boxes, one inside the other. The reader must neither
    // run out of stack nor count the track, as it does not lie directly in the outer movie box.
    QByteArray deep = video;
    for (int i = 0; i < 3000; ++i)
        deep = box("moov", deep);
    // 40,000 bytes of valid empty boxes. The case built on them expects no answer, so the reader
    // stops after a limited number of boxes instead of walking through any amount of them.
    QByteArray tinyBoxes;
    for (int i = 0; i < 5000; ++i)
        tinyBoxes += box("free", {});
    // The longest length the reader accepts. The cases use exactly this value, which passes, and
    // one millisecond more, which does not.
    const qint64 yearMs = kMaxContainerDurationMs;
    struct Case
    {
        const char* name;
        QByteArray bytes;
        // {} means that nothing was learned. {std::nullopt, true} means that the video track was
        // seen but the length was refused, and {3000, false} the reverse.
        ContainerFacts expected;
    };
    // The length is duration * 1000 / timescale, rounded down: 4 units of a third of a second give
    // 1333. At the largest timescale the product no longer fits into 64 bits, and the true result,
    // about 136 years, is over the limit anyway. A size just below 2^64 would wrap around when
    // added to a position and send a careless reader backwards. All bits set in a duration is the
    // format's way of saying "unknown".
    const Case cases[] = {
        {"movie header after the media data", ftyp + mdat + moov(mvhd0(1000, 12345) + video), {12345, true}},
        {"movie header first", ftyp + moov(mvhd0(600, 1500) + video) + mdat, {2500, true}},
        {"version 1 header", ftyp + moov(mvhd1(90000, 90000ull * 7200) + video) + mdat, {7'200'000, true}},
        {"fractions of a millisecond are dropped", ftyp + moov(mvhd0(3, 4) + video), {1333, true}},
        {"QuickTime file without ftyp",
         box("wide", {}) + mdat + moov(mvhd0(600, 6000) + video),
         {10000, true}},
        {"tracks before the header", ftyp + moov(trak("soun") + video + mvhd0(1000, 700)), {700, true}},
        {"sound only", ftyp + moov(mvhd0(1000, 4000) + trak("soun")), {4000, false}},
        {"media data of 64-bit size",
         ftyp + largeBox("mdat", QByteArray(300, 'm')) + moov(mvhd0(1000, 900) + video),
         {900, true}},
        {"media data of size 0 after the movie",
         ftyp + moov(mvhd0(1000, 900) + video) + u32(0) + "mdat" + "xyz",
         {900, true}},
        // Size 0 runs to the end of the file: nothing can follow it.
        {"media data of size 0 before the movie",
         ftyp + u32(0) + "mdat" + "xyz" + moov(mvhd0(1000, 900) + video),
         {}},
        {"64-bit size past the end of the file",
         ftyp + largeBox("mdat", QByteArray(300, 'm'), 1ull << 40) + moov(mvhd0(1000, 900) + video),
         {}},
        {"64-bit size near 2^64",
         ftyp + largeBox("mdat", {}, ~0ull - 7) + moov(mvhd0(1000, 900) + video),
         {}},
        {"64-bit size smaller than its header",
         ftyp + largeBox("mdat", {}, 15) + moov(mvhd0(1000, 900) + video),
         {}},
        {"64-bit size cut short", ftyp + u32(1) + "mdat" + "\0\0\0\0", {}},
        {"32-bit size smaller than its header", ftyp + u32(7) + "free" + moov(mvhd0(1000, 900) + video), {}},
        {"movie box cut short", ftyp + mdat + moov(mvhd0(1000, 900) + video).chopped(10), {}},
        {"child reaching past the movie box",
         ftyp + box("moov", mvhd0(1000, 900) + u32(500) + "trak" + QByteArray(8, '\0')),
         {}},
        {"movie header cut short",
         ftyp + moov(box("mvhd", u32(0) + u32(0) + u32(0) + u32(1000)) + video),
         {std::nullopt, true}},
        {"version 1 header with version 0 length",
         ftyp + moov(box("mvhd", u32(0x01000000) + QByteArray(20, '\1')) + video),
         {std::nullopt, true}},
        {"version 2 header",
         ftyp + moov(box("mvhd", u32(0x02000000) + QByteArray(100, '\1')) + video),
         {std::nullopt, true}},
        {"timescale 0", ftyp + moov(mvhd0(0, 5000) + video), {std::nullopt, true}},
        {"duration 0", ftyp + moov(mvhd0(1000, 0) + video), {std::nullopt, true}},
        {"duration all ones", ftyp + moov(mvhd0(1000, 0xFFFFFFFF) + video), {std::nullopt, true}},
        {"64-bit duration all ones", ftyp + moov(mvhd1(1000, ~0ull) + video), {std::nullopt, true}},
        {"64-bit duration at the largest timescale",
         ftyp + moov(mvhd1(0xFFFFFFFF, ~0ull - 1) + video),
         {std::nullopt, true}},
        {"just over a year", ftyp + moov(mvhd1(1000, quint64(yearMs) + 1) + video), {std::nullopt, true}},
        {"a year", ftyp + moov(mvhd1(1000, quint64(yearMs)) + video), {yearMs, true}},
        {"fragmented",
         ftyp + moov(mvhd0(1000, 3000) + video + box("mvex", box("trex", QByteArray(24, '\0')))),
         {std::nullopt, true}},
        {"handler box cut short",
         ftyp + moov(mvhd0(1000, 3000) + box("trak", box("mdia", box("hdlr", u32(0) + "vi")))),
         {3000, false}},
        {"movie boxes nested 3000 deep", ftyp + moov(mvhd0(1000, 3000) + deep), {3000, false}},
        {"5000 boxes before the movie", ftyp + tinyBoxes + moov(mvhd0(1000, 3000) + video), {}},
        {"no movie box", ftyp + mdat, {}},
        {"another format",
         QByteArray("RIFF\x10\0\0\0AVI LIST", 16) + mdat + moov(mvhd0(1000, 3000) + video),
         {}},
        {"a header alone", ftyp.left(8), {}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reads from memory, so the odd cases need no files on disk.
        EXPECT_EQ(lengthAndVideo(parseContainerFacts(c.bytes)), c.expected);
    }
}

// The length comes from the header of the video stream, so a file with sound alone gives no answer
// at all, although its stream header states a length.
TEST(ContainerDuration, AviChunks)
{
    const QByteArray video = list("strl", strh("vids", 1, 25, 75));
    // 40000 samples at 8000 a second are 5 seconds against the video's 3, so taking the wrong
    // stream would show.
    const QByteArray sound = list("strl", strh("auds", 1, 8000, 40000));
    struct Case
    {
        const char* name;
        QByteArray bytes;
        ContainerFacts expected;
    };
    // 300 frames of 1001/30000 second make 10.01 seconds, so scale and rate both have to be used.
    // The odd-sized "JUNK" chunk checks that the padding byte is stepped over. A form size of 4
    // ends right behind "AVI ", and headers beyond that end must not be read.
    const Case cases[] = {
        {"video stream", riff(aviHeaders(video) + movi), {3000, true}},
        {"NTSC rate", riff(aviHeaders(list("strl", strh("vids", 1001, 30000, 300))) + movi), {10010, true}},
        {"sound first", riff(aviHeaders(sound + video) + movi), {3000, true}},
        {"sound only", riff(aviHeaders(sound) + movi), {}},
        {"odd-sized chunk before the headers",
         riff(chunk("JUNK", "abc") + aviHeaders(video) + movi),
         {3000, true}},
        {"headers after the media", riff(movi + aviHeaders(video)), {}},
        {"rate 0", riff(aviHeaders(list("strl", strh("vids", 1, 0, 75))) + movi), {std::nullopt, true}},
        {"length 0", riff(aviHeaders(list("strl", strh("vids", 1, 25, 0))) + movi), {std::nullopt, true}},
        {"largest scale and length",
         riff(aviHeaders(list("strl", strh("vids", 0xFFFFFFFF, 1, 0xFFFFFFFF))) + movi),
         {std::nullopt, true}},
        {"stream header cut short",
         riff(aviHeaders(list("strl", chunk("strh", QByteArray("vids") + le32(1)))) + movi),
         {}},
        {"header list past the end of the file", riff(aviHeaders(video)).chopped(20), {}},
        {"chunk size near 2^32", riff(chunk("JUNK", {}).left(4) + le32(0xFFFFFFFF) + aviHeaders(video)), {}},
        {"form size below the headers", "RIFF" + le32(4) + "AVI " + aviHeaders(video), {}},
        {"another RIFF form", riff(aviHeaders(video), "WAVE"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lengthAndVideo(parseContainerFacts(c.bytes)), c.expected);
    }
}

// Each file is a header followed by a segment. Info gives the length and Tracks the kinds of
// stream, in either order, but both have to come before the first cluster to be found.
TEST(ContainerDuration, MatroskaElements)
{
    // 12345 ticks, which is 12345 ms at the default scale of one millisecond per tick.
    const QByteArray ms12345 = f64(12345.0);
    const QByteArray tracksV = tracks(1);
    // The plain good case, Info then Tracks, which many of the cases below wrap in something
    // unusual.
    const QByteArray known = info(ms12345) + tracksV;
    // NaN compares false with everything, so a check for "too large" or "negative" lets it
    // through, and converting it to an integer is undefined. It has to be turned away on its own
    // account.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        QByteArray bytes;
        ContainerFacts expected;
    };
    // Milliseconds are ticks * scale / 1,000,000: 12.5 ticks of a second give 12500, and 123450
    // ticks of a tenth of a millisecond give 12345. Padding of 100 KiB is passed and 600 KiB is
    // not, so the search has a limit between the two. In "child of Info past its end" the child
    // claims 16 bytes where 8 are left: the length is lost, but the Tracks behind Info are still
    // read.
    const Case cases[] = {
        {"8-byte duration at the default scale",
         mkv(info(ms12345, std::nullopt) + tracksV + cluster),
         {12345, true}},
        {"4-byte duration", mkv(info(f32(2500.0f)) + tracksV + cluster), {2500, true}},
        {"coarse scale", mkv(info(f64(12.5), QByteArray("\x3B\x9A\xCA\x00", 4)) + tracksV), {12500, true}},
        {"fine scale", mkv(info(f64(123450.0), QByteArray("\x01\x86\xA0", 3)) + tracksV), {12345, true}},
        {"WebM", ebml("webm") + segment(known), {12345, true}},
        {"document type padded with zeros", ebml(QByteArray("webm\0\0", 6)) + segment(known), {12345, true}},
        {"tracks first", mkv(tracksV + info(ms12345)), {12345, true}},
        {"sound only", mkv(info(ms12345) + tracks(2)), {12345, false}},
        {"unknown-size segment", ebml() + idBytes(0x18538067) + unknownSize + known + cluster, {12345, true}},
        {"8-byte sizes",
         ebml() + element(0x18538067, element(0x1549A966, element(0x4489, ms12345, 8), 8) + tracksV, 8),
         {12345, true}},
        {"void before the segment", ebml() + voidOf(20) + segment(known), {12345, true}},
        {"padding of 100 KiB before Info", mkv(voidOf(100 * 1024) + known), {12345, true}},
        {"padding of 600 KiB before Info", mkv(voidOf(600 * 1024) + known), {}},
        {"tracks after the first cluster", mkv(info(ms12345) + cluster + tracksV), {12345, false}},
        {"no duration", mkv(info({}) + tracksV), {std::nullopt, true}},
        {"duration NaN", mkv(info(f64(nan)) + tracksV), {std::nullopt, true}},
        {"duration NaN as 4 bytes",
         mkv(info(f32(std::numeric_limits<float>::quiet_NaN())) + tracksV),
         {std::nullopt, true}},
        {"duration infinite", mkv(info(f64(inf)) + tracksV), {std::nullopt, true}},
        {"duration negative", mkv(info(f64(-5000.0)) + tracksV), {std::nullopt, true}},
        {"duration negative infinite", mkv(info(f32(-float(inf))) + tracksV), {std::nullopt, true}},
        {"duration 0", mkv(info(f64(0.0)) + tracksV), {std::nullopt, true}},
        {"duration of 2 bytes", mkv(info(QByteArray("\x40\x00", 2)) + tracksV), {std::nullopt, true}},
        {"duration beyond a year", mkv(info(f64(1e300)) + tracksV), {std::nullopt, true}},
        {"largest scale", mkv(info(f64(1e300), u64(~0ull)) + tracksV), {std::nullopt, true}},
        {"scale 0", mkv(info(ms12345, QByteArray(1, '\0')) + tracksV), {std::nullopt, true}},
        {"scale of 9 bytes", mkv(info(ms12345, QByteArray(9, '\1')) + tracksV), {std::nullopt, true}},
        {"unknown-size Info",
         mkv(idBytes(0x1549A966) + unknownSize + element(0x4489, ms12345) + tracksV),
         {}},
        {"child of Info past its end",
         mkv(element(0x1549A966, QByteArray("\x44\x89\x90", 3) + ms12345) + tracksV),
         {std::nullopt, true}},
        {"Info past the end of the file", mkv(info(ms12345)).chopped(3), {}},
        {"Tracks past the end of the file", mkv(known).chopped(12), {12345, false}},
        {"size of length 0 (9 bytes or more)",
         mkv(idBytes(0x1549A966) + QByteArray(1, '\0') + ms12345 + tracksV),
         {}},
        {"ID longer than 4 bytes", mkv(QByteArray("\x08\x01\x02\x03\x04\x81\x00", 7) + known), {}},
        {"ID of length 0", mkv(QByteArray("\x00\x81\x00", 3) + known), {}},
        {"another document type", ebml("notmkv") + segment(known), {}},
        {"no segment", ebml() + known, {}},
        {"header cut short", ebml().chopped(2), {}},
        {"magic alone", QByteArray("\x1A\x45\xDF\xA3", 4), {}},
        {"unknown-size header", idBytes(0x1A45DFA3) + unknownSize + segment(known), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A segment cut short still gives what was complete before the cut, which is why "Tracks
        // past the end of the file" keeps its length and loses just the video.
        EXPECT_EQ(lengthAndVideo(parseContainerFacts(c.bytes)), c.expected);
    }
}
