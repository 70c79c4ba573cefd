// Frames of videos for the group cards: where they are taken, how they are keyed, stored and
// read back, what a file the decoder cannot read gives, and how the cache counts and clears them.
#include "DecoderTree.h"
#include "LogCapture.h"
#include "TestEnv.h"

#include "cache/AnalysisCache.h"
#include "common/VizeruError.h"
#include "scan/VideoFile.h"
#include "settings/SettingsStorage.h"
#include "thumbnails/ThumbnailMaker.h"
#include "tools/ToolLocator.h"
#include "tools/ToolRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// Takes size and time from the disk as they are now, so call it after the clip has its final
// content. Qt gives the time in milliseconds, and the factor 1000 turns it into the microseconds
// that makeVideoFile expects.
VideoFile scanned(const QString& path)
{
    const QFileInfo info(path);
    return makeVideoFile(path, info.size(), info.lastModified().toMSecsSinceEpoch() * 1000);
}

// How a decoder run names an input read from the position on (from the start: no seek).
QString inputAt(const QString& path, const char* seconds)
{
    // The text must match the logged command exactly, so positions are given with three decimals,
    // as in "1.000". A read from the start is recognised by -threads 1 standing directly before
    // -i, where a seek would otherwise be.
    return (qstrcmp(seconds, "0") == 0 ? QStringLiteral("-threads 1")
                                       : QStringLiteral("-ss ") + QLatin1String(seconds)) +
           QStringLiteral(" -i ") + path;
}

// The order of the members matters, because they are constructed in the order of declaration: the
// cache needs the home's root, the locator needs the tree's folder, and the maker needs the
// locator and the cache. The cache gets no settings storage here, just a root.
class ThumbnailMakerTest : public ::testing::Test
{
protected:
    ScopedHome home;
    QTemporaryDir videos;
    DecoderTree tree;
    ToolLocator tools{tree.bases()};
    AnalysisCache cache{nullptr, home.cacheRoot()};
    ThumbnailMaker maker{tools, cache};

    QString entryOf(const VideoFile& file)
    {
        return cache.entryFile(CacheFamily::thumbnails, ThumbnailMaker::key(file));
    }
};

} // namespace

TEST(ThumbnailPosition, TenPercentInOrTheStartOfShortOrUnknownClips)
{
    // Below 2000 ms the position is 0; from there on it is a tenth, rounded down. 1999 gives 0,
    // 2000 gives 200, and 10009 gives 1000, not 1001.
    const std::pair<std::optional<qint64>, qint64> cases[] = {
        {std::nullopt, 0}, {0, 0}, {1999, 0}, {2000, 200}, {10000, 1000}, {10009, 1000}, {7'200'000, 720'000},
    };
    for (const auto& [duration, position] : cases) {
        // The -1 is only a label for the unknown length in the failure message; the function
        // itself gets an empty optional.
        SCOPED_TRACE(duration ? *duration : -1);
        EXPECT_EQ(ThumbnailMaker::positionMs(duration), position);
    }
}

TEST(ThumbnailKey, ChangesWithPathSizeAndModificationTimeOnly)
{
    // The time is a whole number of milliseconds in microseconds, which the cases rely on: adding
    // 999 stays within the same millisecond and keeps the key, adding 1000 reaches the next one
    // and changes it.
    const VideoFile base = makeVideoFile(QStringLiteral("/videos/a.mp4"), 1000, 1'700'000'000'000'000);
    const QString key = ThumbnailMaker::key(base);
    EXPECT_EQ(key.size(), 64);
    struct Case
    {
        const char* name;
        VideoFile file;
        bool sameKey;
    };
    const Case cases[] = {
        {"same file", base, true},
        {"same millisecond", makeVideoFile(base.path, base.size, base.modifiedUs + 999), true},
        {"same path spelled with a dot folder",
         makeVideoFile(QStringLiteral("/videos/./a.mp4"), 1000, base.modifiedUs), true},
        {"size", makeVideoFile(base.path, 1001, base.modifiedUs), false},
        {"modification time", makeVideoFile(base.path, base.size, base.modifiedUs + 1000), false},
        {"path", makeVideoFile(QStringLiteral("/videos/b.mp4"), 1000, base.modifiedUs), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ThumbnailMaker::key(c.file) == key, c.sameKey);
    }
    // Another kind of entry of the same file never shares the name.
    EXPECT_NE(AnalysisCache::cacheKey(base.path, base.size, base.modifiedMs(), QStringLiteral("sha256-v1")),
              key);
}

TEST(ThumbnailKey, JpegShapeCheck)
{
    // The start FF D8 FF and the end FF D9 are both required. In the four-byte case the third byte
    // serves both marks, which is the shortest input accepted here; the PNG has the right end but
    // the wrong start.
    const std::pair<QByteArray, bool> cases[] = {
        {QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(100, 'x') + QByteArray("\xFF\xD9", 2), true},
        {QByteArray("\xFF\xD8\xFF\xD9", 4), true},
        {QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(100, 'x'), false}, // cut short
        {QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray("\xFF\xD9", 2), false},
        {QByteArray("\xFF\xD8", 2), false},
        {QByteArray(), false},
    };
    for (const auto& [bytes, jpeg] : cases) {
        SCOPED_TRACE(bytes.toHex().left(24).toStdString());
        EXPECT_EQ(ThumbnailMaker::looksLikeJpeg(bytes), jpeg);
    }
}

TEST_F(ThumbnailMakerTest, RealClipGivesAStoredJpegTakenAtTenPercent)
{
    const QString path = videos.filePath(QStringLiteral("long clip.mp4"));
    // Ten seconds are 10000 ms, so the frame is due at 1000 ms, which the command below shows as
    // "1.000".
    makeColourClip(path, 10);
    const VideoFile file = scanned(path);
    EXPECT_FALSE(maker.cached(file)) << "nothing stored yet";

    const std::optional<QByteArray> frame = maker.make(file);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(ThumbnailMaker::looksLikeJpeg(*frame));
    EXPECT_LT(frame->size(), 64 * 1024) << "a small frame";
    EXPECT_EQ(readFile(entryOf(file)), *frame) << "stored under the file's key";
    EXPECT_EQ(QFileInfo(entryOf(file)).dir().path(), home.cacheRoot() + QStringLiteral("/thumbnails/v1"));
    // A single run, because the length of an MP4 is found without the decoder, so no run is spent
    // on opening the file first. Making the clip did not go through this tree and is not counted.
    ASSERT_EQ(tree.decoderRuns(), 1);
    EXPECT_TRUE(tree.runArguments().first().contains(inputAt(path, "1.000")))
        << tree.runArguments().first().toStdString();
    EXPECT_TRUE(QDir(cache.scratchFolder(CacheFamily::thumbnails)).isEmpty()) << "the decoder's file is gone";

    // Read back without the decoder.
    EXPECT_EQ(maker.cached(file), frame);
    EXPECT_EQ(tree.decoderRuns(), 1);

    // A short clip is taken at its start.
    const QString shortPath = videos.filePath(QStringLiteral("short.mp4"));
    // 1500 ms is under the 2000 ms bound, so the frame is taken from the start and the command
    // must hold no seek at all.
    makeColourClip(shortPath, 1.5);
    ASSERT_TRUE(maker.make(scanned(shortPath)));
    ASSERT_EQ(tree.decoderRuns(), 2);
    EXPECT_TRUE(tree.runArguments().last().contains(inputAt(shortPath, "0")));
    EXPECT_FALSE(tree.runArguments().last().contains(QStringLiteral("-ss")));
}

TEST(ThumbnailProbeLog, LengthOfEachInputTheDecoderOpened)
{
    const QStringList paths{QStringLiteral("/v/a.mp4"), QStringLiteral("/v/it's b.mkv"),
                            QStringLiteral("/v/c.avi")};
    // Numbers the input by its place in the list and quotes the path from that place, the pairing
    // the parser checks. The commas in the format list and the apostrophe in the second path make
    // it harder to find where the name begins and ends.
    auto header = [&](int i) {
        return QStringLiteral("Input #%1, mov,mp4,m4a,3gp,3g2,mj2, from '%2':\n").arg(i).arg(paths.at(i));
    };
    // A comment tag may hold any text, even something that looks like a length, and its second
    // line even has the two spaces before "Duration:". Taking either for the real line would give
    // 99 or 98 hours.
    const QString tags = QStringLiteral("  Metadata:\n    major_brand     : isom\n"
                                        "    comment         : Duration: 99:00:00.00, start: 0\n"
                                        "                    :   Duration: 98:00:00.00,\n");
    const QString stream =
        QStringLiteral("  Stream #0:0[0x1](und): Video: h264 (High), yuv420p, 128x72, 25 fps (default)\n");
    struct Case
    {
        const char* name;
        QString log;
        // One entry for each input that was opened, in the order of the paths, so it is shorter
        // than the path list when the run stopped early. An empty optional means opened, but of
        // unknown length.
        QList<std::optional<qint64>> durations;
        QList<bool> video;
        // True only if the log names the path right after the last opened one as refused. That is
        // the file to leave out before the rest are tried again.
        bool nextUnreadable;
    };
    // Lengths become milliseconds: 01:30:00.57 is 5400 s and 570 ms, so 5,400,570, and
    // 123:00:00.00 shows that hours may have three digits. A log that simply stops, as after a
    // kill, must not blame the next file. Nor may a refusal of the third path while the second is
    // the next in line, and a header with the wrong name or number yields nothing.
    const Case cases[] = {
        {"all opened",
         header(0) + tags + QStringLiteral("  Duration: 00:00:02.00, start: 0.000000, bitrate: 110 kb/s\n") +
             stream + header(1) + QStringLiteral("  Duration: 01:30:00.57, start: 0.000000\n") +
             QStringLiteral("  Stream #1:0(und): Audio: aac (LC), 8000 Hz, mono\n") + header(2) +
             QStringLiteral("  Duration: 123:00:00.00, start: 0.000000\n  Program 1\n") +
             QStringLiteral("  Stream #2:1[0x100]: Video: hevc, yuv420p, 1920x1080\n") +
             QStringLiteral("At least one output file must be specified\n"),
         {2000, 5'400'570, 442'800'000},
         {true, false, true},
         false},
        {"length unknown",
         header(0) + QStringLiteral("  Duration: N/A, bitrate: N/A\n") + stream,
         {std::nullopt},
         {true},
         false},
        {"second refused",
         header(0) + QStringLiteral("  Duration: 00:00:10.00, start: 0.000000\n") + stream + paths.at(1) +
             QStringLiteral(": Invalid data found when processing input\n"),
         {10000},
         {true},
         true},
        {"first refused", paths.at(0) + QStringLiteral(": No such file or directory\n"), {}, {}, true},
        {"ended without a word (killed)",
         header(0) + QStringLiteral("  Duration: 00:00:10.00,\n"),
         {10000},
         {false},
         false},
        {"a header for another file",
         QStringLiteral("Input #0, mov, from '/v/other.mp4':\n  Duration: 00:00:05.00,\n") + stream,
         {},
         {},
         false},
        {"inputs out of order", header(1) + QStringLiteral("  Duration: 00:00:05.00,\n"), {}, {}, false},
        {"only tags pose as a length", header(0) + tags + stream, {std::nullopt}, {true}, false},
        {"only tags or another input pose as a video stream",
         header(0) + QStringLiteral("  Duration: 00:00:03.00,\n") +
             QStringLiteral("    comment         :   Stream #0:0: Video: h264\n") +
             QStringLiteral("  Stream #1:0: Video: h264\n  Stream #0:0: Audio: aac\n"),
         {3000},
         {false},
         false},
        {"another file's refusal",
         header(0) + QStringLiteral("  Duration: 00:00:03.00,\n") + stream + paths.at(2) +
             QStringLiteral(": No such file or directory\n"),
         {3000},
         {true},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The paths must be in the order in which the run received them, because the input numbers
        // in the log are matched with places in this list.
        const ThumbnailMaker::OpenedInputs found = ThumbnailMaker::parseOpenedInputs(c.log, paths);
        EXPECT_EQ(found.durationsMs, c.durations);
        EXPECT_EQ(found.hasVideo, c.video);
        EXPECT_EQ(found.nextUnreadable, c.nextUnreadable);
    }
}

TEST_F(ThumbnailMakerTest, SeveralFilesShareARunThatOpensThemAndOneThatTakesTheFrames)
{
    // FLV files give no length without the decoder, so these are opened by it first; and the
    // decoder refuses a seek to 0 in them, so a frame from the start comes only without a seek.
    const QString damaged = videos.filePath(QStringLiteral("damaged.mp4"));
    const QString longClip = videos.filePath(QStringLiteral("long clip.flv"));
    const QString shortClip = videos.filePath(QStringLiteral("short.flv"));
    // Sound for 10 s, pictures for 0.4 s: nothing to see at 10 %.
    const QString silentEnd = videos.filePath(QStringLiteral("pictures end early.flv"));
    const QString newline = videos.filePath(QStringLiteral("two\nlines.mp4"));
    const QString gone = videos.filePath(QStringLiteral("gone.mp4"));
    const QString soundOnly = videos.filePath(QStringLiteral("sound only.mp4"));
    // Readable text of more than zero bytes, so the file passes the checks made before decoding
    // and only the decoder can find it damaged.
    writeFile(damaged, QByteArray("this is not a video at all").repeated(200));
    makeColourClip(longClip, 10);
    makeColourClip(shortClip, 1.5);
    makeColourClip(newline, 5);
    // The colour source lasts 0.4 s, while the silent source would go on for ever; -t 10 ends the
    // output. A tenth of about 10 s is 1 s, well after the last picture.
    const ToolRunResult av =
        runToolSync(QStringLiteral("ffmpeg"), {QStringLiteral("-v"),
                                               QStringLiteral("error"),
                                               QStringLiteral("-y"),
                                               QStringLiteral("-f"),
                                               QStringLiteral("lavfi"),
                                               QStringLiteral("-i"),
                                               QStringLiteral("color=c=blue:s=320x180:r=25:d=0.4"),
                                               QStringLiteral("-f"),
                                               QStringLiteral("lavfi"),
                                               QStringLiteral("-i"),
                                               QStringLiteral("anullsrc=r=8000:cl=mono"),
                                               QStringLiteral("-t"),
                                               QStringLiteral("10"),
                                               QStringLiteral("-c:v"),
                                               QStringLiteral("libx264"),
                                               QStringLiteral("-pix_fmt"),
                                               QStringLiteral("yuv420p"),
                                               QStringLiteral("-c:a"),
                                               QStringLiteral("aac"),
                                               silentEnd});
    ASSERT_EQ(av.exitCode, 0) << av.stdErr.toStdString();
    makeSoundOnlyClip(soundOnly);
    // The damaged file comes first so that the shared opening run stops before it reaches the
    // others. The missing one gets an invented size and time, since there is nothing on disk to
    // read them from.
    const QList<VideoFile> files{scanned(damaged),   scanned(longClip), scanned(shortClip),
                                 scanned(silentEnd), scanned(newline),  makeVideoFile(gone, 1000, 1'000'000)};

    LogCapture log;
    const QList<std::optional<QByteArray>> frames = maker.makeAll(files);
    ASSERT_EQ(frames.size(), files.size());
    const bool expected[] = {false, true, true, true, true, false, false};
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files.at(i).name.toStdString());
        // Results stand at the same places as the files that were passed in, and a file without a
        // frame holds an empty optional there, so one failure does not shift the others.
        EXPECT_EQ(frames.at(i).has_value(), expected[i]);
        if (frames.at(i)) {
            EXPECT_TRUE(ThumbnailMaker::looksLikeJpeg(*frames.at(i)));
            EXPECT_EQ(readFile(entryOf(files.at(i))), *frames.at(i)) << "stored";
        } else {
            EXPECT_FALSE(QFileInfo::exists(entryOf(files.at(i))));
        }
    }

    // The clips that could be read at 10 % were opened and framed by the same two runs.
    const QStringList runs = tree.runArguments();
    // Looks for the run that both makes frames and names the long clip; the runs that merely open
    // files name it too, but without -frames:v.
    const auto shared = std::find_if(runs.begin(), runs.end(), [&](const QString& run) {
        return run.contains(QStringLiteral("-frames:v")) && DecoderTree::names(run, longClip);
    });
    ASSERT_NE(shared, runs.end());
    EXPECT_TRUE(DecoderTree::names(*shared, shortClip));
    EXPECT_TRUE(DecoderTree::names(*shared, silentEnd));
    // At 10 % of the length the decoder gave (the FLV muxer adds a few frames' worth).
    EXPECT_TRUE(shared->contains(
        QRegularExpression(QStringLiteral("-ss 1\\.0[01]\\d -i ") + QRegularExpression::escape(longClip))))
        << shared->toStdString();
    EXPECT_TRUE(shared->contains(inputAt(shortClip, "0")));
    // The first run stopped at the damaged file, which came first: the others were opened by
    // a second one. Each was framed once.
    EXPECT_EQ(tree.runsNaming(longClip), 3);
    EXPECT_EQ(tree.runsNaming(longClip, true), 1);
    EXPECT_EQ(tree.runsNaming(shortClip, true), 1);
    EXPECT_EQ(tree.runsNaming(damaged), 1) << "refused when first opened, and tried no more";
    // Nothing at 10 %: a run of its own at the start.
    EXPECT_EQ(tree.runsNaming(silentEnd, true), 2);
    EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [&](const QString& run) {
        // Demanding exactly one input tells the retry from the shared run, which names this clip
        // as well, but at its tenth and among others.
        return run.count(QStringLiteral(" -i ")) == 1 && run.contains(inputAt(silentEnd, "0"));
    }));
    // A name that spans lines goes alone: the report of a shared run could not be trusted.
    for (const QString& run : runs) {
        if (DecoderTree::names(run, longClip)) {
            // Only the part before the line break is looked for: the log is split at newlines, so
            // the full name would not be found in one entry.
            EXPECT_FALSE(run.contains(videos.filePath(QStringLiteral("two")))) << run.toStdString();
        }
    }
    // The file is found missing before any command is built, so it does not cost the others a
    // failed run.
    EXPECT_EQ(tree.runsNaming(gone), 0);
    // Sound alone: opened with the others, then left out of the run that takes the frames (it
    // would fail that run for all of them).
    EXPECT_EQ(tree.runsNaming(soundOnly, true), 0);
    EXPECT_TRUE(QDir(cache.scratchFolder(CacheFamily::thumbnails)).isEmpty());
}

TEST_F(ThumbnailMakerTest, FilesWithoutAFrameGiveNothingAndStoreNothing)
{
    struct Case
    {
        const char* name;
        QByteArray content; // empty: no file at all
        qint64 sizeDelta;   // the scanned size differs from the file's by this
        // How many runs this case adds. Only the damaged file gets as far as the decoder; the
        // other two are turned away by looking at the file on disk.
        int decoderRuns;
    };
    const Case cases[] = {
        {"damaged", QByteArray("this is not a video at all").repeated(200), 0, 1},
        {"gone since the scan", {}, 0, 0},
        {"changed size since the scan", QByteArray(5000, 'x'), 7, 0},
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = videos.filePath(QString::fromLatin1(c.name) + QStringLiteral(".mp4"));
        if (!c.content.isEmpty())
            writeFile(path, c.content);
        // In the last case the scan claims 5007 bytes while the disk holds 5000. The time is
        // invented for all of them, yet the damaged file is still expected to reach the decoder,
        // so a differing time alone must not stop it.
        VideoFile file = makeVideoFile(path, c.content.size() + c.sizeDelta, 1'000'000);
        LogCapture log;
        EXPECT_FALSE(maker.make(file));
        EXPECT_FALSE(QFileInfo::exists(entryOf(file)));
        // The tree and its log are shared by the cases, so the count is a running total: 1 after
        // the first case, and still 1 after the others.
        runs += c.decoderRuns;
        EXPECT_EQ(tree.decoderRuns(), runs);
    }
    EXPECT_TRUE(QDir(cache.scratchFolder(CacheFamily::thumbnails)).isEmpty());
}

TEST_F(ThumbnailMakerTest, StoredEntriesAreReadWithinBounds)
{
    // No video stands at this path. cached() needs only the key made from path, size and time, so
    // a stored entry can be read when its video is gone.
    const VideoFile file = makeVideoFile(videos.filePath(QStringLiteral("a.mp4")), 1234, 5'000'000);
    const QString entry = entryOf(file);
    const QByteArray jpeg =
        QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(300, 'j') + QByteArray("\xFF\xD9", 2);
    struct Case
    {
        const char* name;
        std::function<void()> place;
        bool hit;
    };
    // The oversized entry has a proper JPEG start and end around 300 * 1024 bytes, so only its
    // size can rule it out. mkfifo creates no parent folders and relies on the earlier cases
    // having made the one for this entry.
    const Case cases[] = {
        {"a small JPEG", [&] { writeFile(entry, jpeg); }, true},
        {"not a JPEG", [&] { writeFile(entry, QByteArray(300, 'x')); }, false},
        {"too large", [&] { writeFile(entry, jpeg.left(4) + QByteArray(300 * 1024, 'j') + jpeg.right(2)); },
         false},
        {"a folder", [&] { QDir().mkpath(entry); }, false},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Between them these two calls clear whatever the previous case left: the first removes a
        // file or a FIFO, the second a folder.
        QFile::remove(entry);
        QDir(entry).removeRecursively();
        c.place();
        LogCapture log;
        // For the FIFO this also shows that the entry is not opened like a plain file, since such
        // a read would wait for a writer and the test would hang.
        EXPECT_EQ(maker.cached(file).has_value(), c.hit);
        EXPECT_EQ(log.lines().isEmpty(), c.hit) << "a foreign entry is logged";
    }
    QFile::remove(entry);
    EXPECT_EQ(tree.decoderRuns(), 0);
}

TEST(ThumbnailCache, CountedInTheCacheSizeAndRemovedByClearingEverything)
{
    ScopedHome home;
    SettingsStorage storage;
    storage.initialise();
    AnalysisCache cache(&storage);
    const qint64 before = cache.wholeCacheSize();
    writeFile(cache.entryFile(CacheFamily::thumbnails, QStringLiteral("a")), QByteArray(700, 'x'));
    writeFile(cache.scratchFolder(CacheFamily::thumbnails) + QStringLiteral("/left.jpg"),
              QByteArray(50, 'x'));
    writeFile(cache.familyFolder(CacheFamily::sha256) + QStringLiteral("/h.json.gz"), QByteArray(7, 'x'));
    // 700 bytes of stored entry and 50 bytes of scratch file: what the decoder left behind counts
    // towards the family. The 7 bytes of the other family bring the whole growth to 757.
    EXPECT_EQ(cache.familyByteTotal(CacheFamily::thumbnails), 750);
    EXPECT_EQ(cache.wholeCacheSize(), before + 757);

    std::optional<std::optional<QString>> result;
    cache.clearEverything(
        storage, [](const QString& path, std::function<void(bool)> done) { done(QFile::remove(path)); },
        [&](std::optional<QString> error) { result = error; });
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_FALSE(QFileInfo::exists(home.cacheRoot() + QStringLiteral("/thumbnails")));
    EXPECT_FALSE(QFileInfo::exists(home.cacheRoot() + QStringLiteral("/tmp/thumbnails")));
    EXPECT_EQ(cache.familyByteTotal(CacheFamily::thumbnails), 0);
    // Zero, not the size from before: clearing takes everything that the total counts, including
    // what was there when the test began.
    EXPECT_EQ(cache.wholeCacheSize(), 0);
}

TEST_F(ThumbnailMakerTest, FilesOfKnownLengthGoStraightToTheRunThatTakesTheFrames)
{
    const QString mp4 = videos.filePath(QStringLiteral("long clip.mp4"));
    const QString mov = videos.filePath(QStringLiteral("short.mov"));
    const QString mkv = videos.filePath(QStringLiteral("middle.mkv"));
    makeColourClip(mp4, 10);
    makeColourClip(mov, 1.5);
    const QString avi = videos.filePath(QStringLiteral("old.avi"));
    makeColourClip(mkv, 4);
    makeColourClip(avi, 2.5);
    // Four containers whose length can be read without the decoder. They are passed together to
    // show that one run can serve them all, each with its own position.
    const QList<VideoFile> known{scanned(mp4), scanned(mov), scanned(mkv), scanned(avi)};

    const QList<std::optional<QByteArray>> frames = maker.makeAll(known);
    for (qsizetype i = 0; i < known.size(); ++i) {
        SCOPED_TRACE(known.at(i).name.toStdString());
        ASSERT_TRUE(frames.at(i));
        EXPECT_EQ(readFile(entryOf(known.at(i))), *frames.at(i));
    }
    // One run for four files: there is no run to find lengths and none for a second try.
    ASSERT_EQ(tree.decoderRuns(), 1) << tree.runArguments().join(QLatin1Char('\n')).toStdString();
    const QString run = tree.runArguments().first();
    EXPECT_TRUE(run.contains(QStringLiteral("-frames:v")));
    // Each input carries its own seek: 10 s gives 1.000, 4 s gives 0.400, and the 1.5 s clip is
    // below the bound and is read without one.
    for (const QString& expected : {inputAt(mp4, "1.000"), inputAt(mov, "0"), inputAt(mkv, "0.400")})
        EXPECT_TRUE(run.contains(expected)) << expected.toStdString() << " in " << run.toStdString();
    // The AVI muxer counts a frame more than was asked for.
    EXPECT_TRUE(run.contains(
        QRegularExpression(QStringLiteral("-ss 0\\.2[5-6]\\d -i ") + QRegularExpression::escape(avi))))
        << run.toStdString();

    // With files whose length only the decoder can tell: one run opens those alone, and one
    // takes the frames of all that have pictures.
    const QString flv = videos.filePath(QStringLiteral("stream.flv"));
    const QString soundOnly = videos.filePath(QStringLiteral("sound only.mp4"));
    const QString second = videos.filePath(QStringLiteral("second.mp4"));
    makeColourClip(flv, 3);
    makeColourClip(second, 3);
    makeSoundOnlyClip(soundOnly);
    LogCapture log;
    // The three differ in what is known beforehand: the FLV lacks a length, the sound file lacks a
    // video track, and the last MP4 needs nothing more.
    const QList<std::optional<QByteArray>> mixed =
        maker.makeAll({scanned(flv), scanned(soundOnly), scanned(second)});
    EXPECT_TRUE(mixed.at(0));
    EXPECT_FALSE(mixed.at(1));
    EXPECT_TRUE(mixed.at(2));
    // Drops the run of the first half, so that index 0 is the opening run and index 1 the one that
    // takes the frames.
    const QStringList runs = tree.runArguments().mid(1);
    ASSERT_EQ(runs.size(), 2) << runs.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(runs.at(0).contains(QStringLiteral("-frames:v")));
    EXPECT_TRUE(DecoderTree::names(runs.at(0), flv));
    EXPECT_TRUE(DecoderTree::names(runs.at(0), soundOnly)) << "its container lists no video track";
    // The length of this file is already known, so it joins only in the second run, at a tenth of
    // 3 s.
    EXPECT_FALSE(DecoderTree::names(runs.at(0), second));
    // As long as the decoder said, at most a few frames more than asked for.
    EXPECT_TRUE(runs.at(1).contains(
        QRegularExpression(QStringLiteral("-ss 0\\.3[01]\\d -i ") + QRegularExpression::escape(flv))))
        << runs.at(1).toStdString();
    EXPECT_TRUE(runs.at(1).contains(inputAt(second, "0.300")));
    // The opening run found no video stream in it, so it is left out here and the result at its
    // place stays empty.
    EXPECT_FALSE(DecoderTree::names(runs.at(1), soundOnly));
}

TEST_F(ThumbnailMakerTest, ALengthTheContainerOverstatesFallsBackToTheStart)
{
    // The movie header says an hour; the pictures last 3 s. No frame at 10 %: the start instead.
    const QString path = videos.filePath(QStringLiteral("overstated.mp4"));
    makeColourClip(path, 3);
    QByteArray bytes = readFile(path);
    const qsizetype mvhd = bytes.indexOf("mvhd");
    ASSERT_GT(mvhd, 0);
    // The byte after the box name is the version. In version 0 the fields are 32 bits wide, which
    // puts the timescale 16 bytes and the duration 20 bytes after the start of the name; version 1
    // has wider fields and other offsets.
    ASSERT_EQ(bytes.at(mvhd + 4), '\0') << "a version 0 header";
    const quint32 timescale = qFromBigEndian<quint32>(bytes.constData() + mvhd + 16);
    // The duration is counted in ticks of the timescale, so timescale * 3600 is one hour: with
    // 1000 ticks a second it would be 3,600,000. MP4 numbers are big-endian, hence the
    // conversions.
    qToBigEndian<quint32>(timescale * 3600, bytes.data() + mvhd + 20);
    writeFile(path, bytes);
    // Scanned only after the header was changed, so that the size and time describe the file the
    // maker will find.
    const VideoFile file = scanned(path);
    LogCapture log;
    const std::optional<QByteArray> frame = maker.make(file);
    ASSERT_TRUE(frame);
    const QStringList runs = tree.runArguments();
    ASSERT_EQ(runs.size(), 2) << runs.join(QLatin1Char('\n')).toStdString();
    // An hour is 3,600,000 ms and a tenth of it 360,000 ms, hence 360.000. The seek lands far
    // behind the last picture and gives no frame, so the second run reads from the start.
    EXPECT_TRUE(runs.at(0).contains(inputAt(path, "360.000")));
    EXPECT_TRUE(runs.at(1).contains(inputAt(path, "0")));
}

TEST_F(ThumbnailMakerTest, ALatin1TagInTheDecoderLogCostsNoFrames)
{
    // FLV gives no length without the decoder, so both go through the run whose log is read;
    // the decoder prints the title's byte as it is, which is not UTF-8.
    const QString tagged = videos.filePath(QStringLiteral("tagged.flv"));
    const QString plain = videos.filePath(QStringLiteral("plain.flv"));
    // Comes before the tagged clip, which is a copy of this one's streams with a title added.
    makeColourClip(plain, 2);
    const ToolRunResult made =
        runToolSync(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
                     QStringLiteral("-metadata"), QString::fromLatin1("title=caf") + QChar(0xE9), tagged});
    ASSERT_EQ(made.exitCode, 0) << made.stdErr.toStdString();
    // The argument went out as UTF-8; put the Latin-1 byte in its place (same length: é is two
    // bytes in UTF-8, so pad with a space).
    QByteArray bytes = readFile(tagged);
    // Searches for the UTF-8 form of the title, five bytes in all. The replacement is also five
    // bytes long, so the lengths stored in the FLV around it stay correct.
    const qsizetype at = bytes.indexOf("caf\xc3\xa9");
    ASSERT_GE(at, 0);
    bytes.replace(at, 5, QByteArray("caf\xe9 "));
    writeFile(tagged, bytes);
    // Read strictly, the decoder's description of the file is refused: the fault this guards.
    EXPECT_THROW(runToolSync(QStringLiteral("ffprobe"), {QStringLiteral("-hide_banner"), tagged}),
                 VizeruError);
    // With the lenient option the odd byte becomes U+FFFD instead of an exception, so the rest of
    // the output can still be read. This proves that the clip really carries a byte that is not
    // UTF-8.
    const ToolRunResult lenient = runTool(QStringLiteral("ffprobe"), {QStringLiteral("-hide_banner"), tagged},
                                          ToolRunOptions().lenient());
    EXPECT_TRUE(lenient.stdErr.contains(QStringLiteral("caf\uFFFD"))) << lenient.stdErr.toStdString();

    const QList<VideoFile> files{scanned(tagged), scanned(plain)};
    // Both files share the run that reports their lengths, so if its log were refused because of
    // one title, the plain clip would suffer too. That is why both frames are checked.
    const QList<std::optional<QByteArray>> frames = maker.makeAll(files);
    ASSERT_EQ(frames.size(), 2);
    EXPECT_TRUE(frames.at(0).has_value());
    EXPECT_TRUE(frames.at(1).has_value());
    // Opened by the shared run whose log carried the odd byte, and framed by the shared run.
    EXPECT_EQ(tree.runsNaming(tagged, true), 1);
}
