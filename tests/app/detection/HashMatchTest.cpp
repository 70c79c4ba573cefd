/*
 * Runs duplicate detection by content digest and by size over real files, then checks the groups,
 * the progress counts and the cache entries left on disk. A test adds files to a DetectionHarness,
 * sets them as the scan, runs a mode and reads the DetectionState. In hash mode a file whose size
 * is unique is left out, large files are first compared by a digest of their first and last 64
 * KiB, and those still alike are hashed whole. Runs on one harness share its cache, so faked
 * entries or changed files must be in place before the run they are meant to affect.
 */
#include "DetectionHarness.h"
#include "cache/AnalysisCache.h"
#include "common/Gzip.h"
#include "detection/FileSha256.h"

#include "LogCapture.h"
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <functional>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// The seed fixes the sequence, so the same size and seed give the same bytes again. Tests rely on
// this both ways: seed 5 used twice makes two copies, seeds 1 and 2 make different files of one
// size.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    // The buffer can start uninitialized because the loop writes each byte of it.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(rng.generate() & 0xff);
    return bytes;
}

// Reference value computed in one call from memory, to compare with digests made by reading files.
// It gives 64 lower-case hex digits, the form in which the cache entries are expected.
QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

Json readEntryJson(const QString& path)
{
    const QByteArray text = gunzip(readFile(path));
    return Json::parse(text.constBegin(), text.constEnd());
}

// Writes the text as given, so a test can store entries with wrong or malformed fields. The folder
// is created first because the entry may be written before any run has made it.
void writeEntryJson(const QString& path, const std::string& json)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, gzipCompress(QByteArray::fromStdString(json)));
}

} // namespace

// The sizes fall on and beside block borders: 131073 is two 64 KiB blocks plus one byte, and the
// last size is three 1 MiB reads plus 7 bytes. A lost or repeated final part would change the
// digest.
TEST(FileSha256, StreamsWholeFilesOfAnySize)
{
    QTemporaryDir dir;
    // Around the 1 MiB read size and the 64 KiB edges.
    for (qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(65536), qsizetype(131073),
                           qsizetype(1 << 20), qsizetype((1 << 20) + 1), qsizetype(3 * (1 << 20) + 7)}) {
        const QByteArray bytes = randomBytes(size, quint32(size));
        const QString path = dir.path() + QStringLiteral("/f%1").arg(size);
        writeFile(path, bytes);
        EXPECT_EQ(computeFileSha256(path), sha256Hex(bytes)) << size;
    }
    // Failure is an empty result, not an empty text, so a caller can tell it from a digest.
    EXPECT_FALSE(computeFileSha256(dir.path() + QStringLiteral("/missing")));
    EXPECT_FALSE(computeFileSha256(dir.path())) << "a folder has no digest";
    // f0 is the zero-byte file written by the loop. The literal pins its digest without going
    // through sha256Hex.
    EXPECT_EQ(computeFileSha256(dir.path() + QStringLiteral("/f0")),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(HashMatch, NoEqualSizesReadsNothingAndCompletesTheProgress)
{
    DetectionHarness h;
    h.setScan({h.addFile(QStringLiteral("a.mp4"), "1"), h.addFile(QStringLiteral("b.mp4"), "22"),
               h.addFile(QStringLiteral("c.mp4"), "333")});
    DetectionState state;
    const DetectionOutcome outcome = h.run(state, DuplicateMode::hashMatch);
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(state.groups->isEmpty());
    // With no candidates at all, the counts still end at the full scan, 3 of 3, and not at 0 of 0.
    // When some sizes repeat, the total covers the candidates only.
    EXPECT_EQ(state.processedCount, 3);
    EXPECT_EQ(state.totalCount, 3);
    EXPECT_TRUE(h.hashEntries().isEmpty()) << "no file was hashed";
}

TEST(HashMatch, GroupsIdenticalFilesAmongEqualSizes)
{
    DetectionHarness h;
    // 300000 bytes is more than the two 64 KiB edges together (131072), so the middle part lies
    // outside the pre-check and only the whole digest can see a change there.
    const QByteArray big = randomBytes(300000, 1);
    QByteArray middleDiffers = big;
    // Inverting the byte guarantees a difference, which a fixed new value would not. Offset 150000
    // lies between the edges, which cover 0 to 65535 and 234464 to 299999.
    middleDiffers[150000] = char(~big[150000]);
    QByteArray startDiffers = big;
    startDiffers[10] = char(~big[10]);
    // Only the last 64 KiB differ: a pre-check that read the first block twice would miss it.
    QByteArray endDiffers = big;
    endDiffers[big.size() - 10] = char(~big[big.size() - 10]);
    const VideoFile a = h.addFile(QStringLiteral("one/a.mp4"), big);
    const VideoFile m = h.addFile(QStringLiteral("one/m.mp4"), middleDiffers);
    const VideoFile s = h.addFile(QStringLiteral("one/s.mp4"), startDiffers);
    const VideoFile t = h.addFile(QStringLiteral("one/t.mp4"), endDiffers);
    // Two zero-byte files, to show that empty files are grouped as identical too.
    const VideoFile e1 = h.addFile(QStringLiteral("e1.mp4"), {});
    const VideoFile x = h.addFile(QStringLiteral("x.mkv"), "xyz");
    const VideoFile b = h.addFile(QStringLiteral("two/b.mp4"), big);
    const VideoFile e2 = h.addFile(QStringLiteral("two/e2.mp4"), {});
    const VideoFile y = h.addFile(QStringLiteral("y.mkv"), "xyq");
    const VideoFile lone = h.addFile(QStringLiteral("lone.mp4"), "only one of this size");
    // The list order matters: a stands before b and e1 before e2, so they lead their groups and
    // the later ones are selected for deletion.
    h.setScan({e1, a, x, m, lone, s, y, t, b, e2});

    DetectionState state;
    const DetectionOutcome outcome = h.run(state, DuplicateMode::hashMatch);
    ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
    // Largest first; inside a group the earliest-listed file first.
    EXPECT_EQ(groupPaths(*state.groups), (QList<QStringList>{{a.path, b.path}, {e1.path, e2.path}}));
    EXPECT_EQ((*state.groups)[0].fileSize, 300000);
    EXPECT_EQ((*state.groups)[1].fileSize, 0);
    EXPECT_EQ(potentialSavings(*state.groups), 300000) << "the zero-byte pair saves nothing";
    EXPECT_EQ(*state.deletionSelection, (PathSet{b.path, e2.path}));
    // Ten files are scanned and only lone has a size of its own, which leaves nine.
    EXPECT_EQ(state.totalCount, 9) << "every file sharing its size is a candidate";
    EXPECT_EQ(state.processedCount, 9);

    // Hashed whole, and cached: the identical pair, the file equal to them at both ends, the
    // small files. Never read whole: the files whose first or last bytes differ, the lone size.
    for (const VideoFile& f : {a, b, m, e1, e2, x, y})
        EXPECT_TRUE(QFile::exists(h.hashEntryPath(f))) << f.name.toStdString();
    EXPECT_FALSE(QFile::exists(h.hashEntryPath(lone)));
    // Ruled out by their edges: only that outcome is cached, so a later run reads nothing of them.
    for (const auto& [f, content] : {std::pair{s, startDiffers}, std::pair{t, endDiffers}}) {
        // s and t share their size with a, but one edge differs. The recorded edge digest covers
        // both edges joined, 131072 bytes hashed as one text.
        const Json edgeOnly = readEntryJson(h.hashEntryPath(f));
        EXPECT_FALSE(edgeOnly.contains("hash")) << f.name.toStdString();
        EXPECT_EQ(edgeOnly["edge_sha256"],
                  sha256Hex(content.left(65536) + content.right(65536)).toStdString());
    }
    // The whole entry, keyed by the file's path, size, time and tag.
    EXPECT_EQ(
        gunzip(readFile(h.hashEntryPath(m))),
        QStringLiteral("{\"schema_version\":1,\"algorithm_version\":\"sha256-v1\","
                       "\"file_size\":300000,\"file_mtime_ms\":%1,\"hash\":\"%2\",\"edge_sha256\":\"%3\"}")
            .arg(m.modifiedMs())
            .arg(sha256Hex(middleDiffers))
            .arg(sha256Hex(middleDiffers.left(65536) + middleDiffers.right(65536)))
            .toUtf8());
    EXPECT_EQ(readEntryJson(h.hashEntryPath(e1))["hash"],
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(HashMatch, CachedDigestsAreUsedWithoutReadingTheFiles)
{
    DetectionHarness h;
    // Different contents, but the cache says they are equal: the cache wins, so nothing was read.
    const VideoFile a = h.addFile(QStringLiteral("a.mp4"), randomBytes(200000, 7));
    // Another seed, so the contents differ. Reading either file would show that they are no pair.
    const VideoFile b = h.addFile(QStringLiteral("b.mp4"), randomBytes(200000, 8));
    h.setScan({a, b});
    // Sixty-four hex digits make a well-formed digest, and the size and time match the files, so
    // nothing gives the reader a reason to refuse the entries.
    for (const VideoFile& f : {a, b})
        writeHashEntry(h.cache, f.path, f.size, f.modifiedMs(), QString(64, QLatin1Char('c')));
    DetectionState state;
    h.run(state, DuplicateMode::hashMatch);
    EXPECT_EQ(groupPaths(*state.groups), (QList<QStringList>{{a.path, b.path}}));
    // Files answered from the cache count as processed, just like files that were hashed.
    EXPECT_EQ(state.processedCount, 2);
}

TEST(HashMatch, ACachedDigestWithoutAnEdgeStillMeetsItsUncachedCopy)
{
    DetectionHarness h;
    // Large enough for the edge pre-check. The record of a (from a release that kept no edge
    // digest) holds the whole digest only; b, the same bytes, is new. The pre-check of b must
    // find a's edge, or b is ruled out alone and the pair is lost.
    const QByteArray content = randomBytes(300000, 21);
    const VideoFile a = h.addFile(QStringLiteral("a.mp4"), content);
    const VideoFile b = h.addFile(QStringLiteral("b.mp4"), content);
    // Only a whole digest is passed, which gives the record without an edge that this test needs.
    writeHashEntry(h.cache, a.path, a.size, a.modifiedMs(), sha256Hex(content));
    h.setScan({a, b});
    DetectionState state;
    h.run(state, DuplicateMode::hashMatch);
    EXPECT_EQ(groupPaths(*state.groups), (QList<QStringList>{{a.path, b.path}}));
    EXPECT_EQ(state.processedCount, 2);
}

// Each case stores b's true digest in a's entry. If that entry were believed, a would equal b and
// a false group would appear; the empty and numeric hashes must be refused just the same. After
// the run the entry must hold a's own digest.
TEST(HashMatch, InvalidCacheEntriesAreIgnoredAndRewritten)
{
    struct Case
    {
        const char* what;
        // The entry of file a: given its size, time and a digest that would group a with b.
        std::function<void(const QString& path, qint64 size, qint64 ms, const std::string& fake)> write;
    };
    // Fills in a complete entry, so a case can spoil one field and keep the others valid. It puts
    // the hash in quotes, which is why the case with a number writes its own text.
    auto json = [](int schema, const char* tag, qint64 size, qint64 ms, const std::string& hash) {
        return QStringLiteral("{\"schema_version\":%1,\"algorithm_version\":\"%2\",\"file_size\":%3,"
                              "\"file_mtime_ms\":%4,\"hash\":\"%5\"}")
            .arg(schema)
            .arg(QString::fromLatin1(tag))
            .arg(size)
            .arg(ms)
            .arg(QString::fromStdString(hash))
            .toStdString();
    };
    // Which entries the cache refuses is its own test's table; here one of them, and the
    // entries only the digest reader refuses.
    const Case cases[] = {
        {"one millisecond off",
         [&](const QString& path, qint64 size, qint64 ms, const std::string& fake) {
             // Only the time is off. The digest itself is well formed, so a refusal can come from
             // nothing but the stamp.
             writeEntryJson(path, json(1, "sha256-v1", size, ms + 1, fake));
         }},
        {"empty hash", [&](const QString& path, qint64 size, qint64 ms,
                           const std::string&) { writeEntryJson(path, json(1, "sha256-v1", size, ms, "")); }},
        {"hash not a text",
         [&](const QString& path, qint64 size, qint64 ms, const std::string&) {
             writeEntryJson(path, QStringLiteral("{\"schema_version\":1,\"algorithm_version\":\"sha256-v1\","
                                                 "\"file_size\":%1,\"file_mtime_ms\":%2,\"hash\":7}")
                                      .arg(size)
                                      .arg(ms)
                                      .toStdString());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DetectionHarness h;
        const QByteArray contentA = randomBytes(1000, 1);
        const VideoFile a = h.addFile(QStringLiteral("a.mp4"), contentA);
        const VideoFile b = h.addFile(QStringLiteral("b.mp4"), randomBytes(1000, 2));
        // Taken from b's content as it is on disk, so it equals the digest the run finds for b.
        const std::string fake = sha256Hex(readFile(b.path)).toStdString();
        // Must come after addFile, which supplies the size and time, and before the run that reads
        // the entry.
        c.write(h.hashEntryPath(a), a.size, a.modifiedMs(), fake);
        h.setScan({a, b});
        DetectionState state;
        h.run(state, DuplicateMode::hashMatch);
        EXPECT_TRUE(state.groups->isEmpty()) << "the entry of a was not believed";
        const Json rewritten = readEntryJson(h.hashEntryPath(a));
        EXPECT_EQ(rewritten["hash"], sha256Hex(contentA).toStdString());
        EXPECT_EQ(rewritten["file_mtime_ms"], a.modifiedMs());
        EXPECT_EQ(rewritten["schema_version"], 1);
    }
}

// The files disappear after the scan lists them. One is small and one large, so both the direct
// hashing and the edge pre-check meet a missing file.
TEST(HashMatch, VanishedFileIsCountedAndJoinsNoGroup)
{
    DetectionHarness h;
    const VideoFile a = h.addFile(QStringLiteral("a.mp4"), "dup!");
    const VideoFile b = h.addFile(QStringLiteral("b.mp4"), "dup!");
    const VideoFile gone = h.addFile(QStringLiteral("gone.mp4"), "dup!");
    const VideoFile bigGone = h.addFile(QStringLiteral("big1.mp4"), randomBytes(200000, 3));
    const VideoFile bigKept = h.addFile(QStringLiteral("big2.mp4"), randomBytes(200000, 4));
    // gone is listed before a and b and had the same content, so it would lead their group if the
    // listing alone were believed.
    h.setScan({gone, a, b, bigGone, bigKept});
    ASSERT_TRUE(QFile::remove(gone.path));
    ASSERT_TRUE(QFile::remove(bigGone.path));
    DetectionState state;
    const DetectionOutcome outcome = h.run(state, DuplicateMode::hashMatch);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(groupPaths(*state.groups), (QList<QStringList>{{a.path, b.path}}));
    // Failed files still advance the progress, so it reaches 5 of 5. big2.mp4 could be read and is
    // not among the unexamined.
    EXPECT_EQ(state.processedCount, 5);
    EXPECT_EQ(state.totalCount, 5);
    EXPECT_EQ(state.unexaminedCount, 2) << "both vanished files are counted as not examined";
}

// Blocks the cache at three depths: one entry, the folder of the entries and the folder above it.
// Detection must still find both groups, because the digests are also used without being stored.
TEST(HashMatch, ABrokenCacheCostsOneNoticeNeverTheRun)
{
    struct Case
    {
        const char* name;
        // Gets b because only the first case needs the path of one entry; the others block a
        // folder for the whole harness.
        std::function<void(DetectionHarness& h, const VideoFile& b)> breakCache;
    };
    const Case cases[] = {
        // A folder where the entry file should go: the write cannot replace it (even as root).
        {"entry replaced by a folder",
         [](DetectionHarness& h, const VideoFile& b) {
             // The inner folder x keeps the blocking folder from being empty, since an empty one
             // could simply be removed. A failed ASSERT in here leaves only the lambda, and the
             // test goes on.
             ASSERT_TRUE(QDir().mkpath(h.hashEntryPath(b) + "/x"));
         }},
        {"family folder replaced by a file",
         [](DetectionHarness& h, const VideoFile&) {
             writeFile(h.cacheRoot() + QStringLiteral("/file_hashes/sha256/v1"), "not a folder");
         }},
        {"family parent replaced by a file",
         [](DetectionHarness& h, const VideoFile&) {
             writeFile(h.cacheRoot() + QStringLiteral("/file_hashes"), "not a folder");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetectionHarness h;
        const VideoFile a = h.addFile(QStringLiteral("a.mp4"), "dup!");
        const VideoFile b = h.addFile(QStringLiteral("b.mp4"), "dup!");
        const VideoFile big1 = h.addFile(QStringLiteral("big1.mp4"), randomBytes(200000, 5));
        // Same seed and size as big1, so the two are copies and large enough for the edge
        // pre-check.
        const VideoFile big2 = h.addFile(QStringLiteral("big2.mp4"), randomBytes(200000, 5));
        h.setScan({a, b, big1, big2});
        c.breakCache(h, b);
        DetectionState state;
        QStringList messages;
        QList<DetectionNotice> notices;
        // Both connections, and the log capture below, must exist before the run, or what it
        // reports would be missed.
        QObject::connect(&state, &DetectionState::messageShown,
                         [&](const QString& text, int) { messages << text; });
        QObject::connect(&state, &DetectionState::noticeShown, [&](DetectionNotice n) { notices << n; });
        LogCapture log;
        const DetectionOutcome outcome = h.run(state, DuplicateMode::hashMatch);
        EXPECT_FALSE(outcome.error) << outcome.error.value_or(QString()).toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        // One notice is expected even where the whole folder is blocked and more than one entry
        // cannot be written. The log carries the detail instead.
        EXPECT_EQ(notices, QList<DetectionNotice>{DetectionNotice::resultsNotCached}) << "once per run";
        EXPECT_EQ(groupPaths(*state.groups), (QList<QStringList>{{big1.path, big2.path}, {a.path, b.path}}));
        EXPECT_TRUE(log.contains(QStringLiteral("Result could not be cached: ")));
        // A result that could not be stored was still computed, so its file counts as examined.
        EXPECT_EQ(state.unexaminedCount, 0);
    }
}

// The values are refused for length (2, 63 and 65 digits) or for a character that is not a hex
// digit (the letters zz, a leading space) at the right length of 64.
TEST(HashMatch, MalformedCachedDigestsAreNeverBelieved)
{
    // Both files' entries carry the same value: believed, it would group two different files.
    const char* const values[] = {"ab", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde",
                                  "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0",
                                  "zz23456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
                                  " 123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        DetectionHarness h;
        const QByteArray contentA = randomBytes(1000, 1);
        const VideoFile a = h.addFile(QStringLiteral("a.mp4"), contentA);
        const VideoFile b = h.addFile(QStringLiteral("b.mp4"), randomBytes(1000, 2));
        // Size and time are correct in both entries, which leaves the hash as the only reason to
        // refuse them.
        for (const VideoFile& f : {a, b})
            writeEntryJson(h.hashEntryPath(f),
                           QStringLiteral("{\"schema_version\":1,\"algorithm_version\":\"sha256-v1\","
                                          "\"file_size\":1000,\"file_mtime_ms\":%1,\"hash\":\"%2\"}")
                               .arg(f.modifiedMs())
                               .arg(QLatin1String(value))
                               .toStdString());
        h.setScan({a, b});
        DetectionState state;
        h.run(state, DuplicateMode::hashMatch);
        EXPECT_TRUE(state.groups->isEmpty());
        EXPECT_EQ(readEntryJson(h.hashEntryPath(a))["hash"], sha256Hex(contentA).toStdString())
            << "rewritten";
    }
    // Upper-case digits are still the same digest.
    DetectionHarness h;
    const VideoFile a = h.addFile(QStringLiteral("a.mp4"), "x");
    const VideoFile b = h.addFile(QStringLiteral("b.mp4"), "y");
    // The files differ and the two digests differ only in letter case. The pair can therefore come
    // only from the cache, with case ignored in the comparison.
    writeHashEntry(h.cache, a.path, a.size, a.modifiedMs(), QString(64, QLatin1Char('C')));
    writeHashEntry(h.cache, b.path, b.size, b.modifiedMs(), QString(64, QLatin1Char('c')));
    h.setScan({a, b});
    DetectionState state;
    h.run(state, DuplicateMode::hashMatch);
    EXPECT_EQ(groupPaths(*state.groups), (QList<QStringList>{{a.path, b.path}}));
}

TEST(HashMatch, AFileChangedSinceItWasListedGetsNoDigestAndNoEntry)
{
    for (const qsizetype size : {qsizetype(1000), qsizetype(300000)}) { // hashed at once; via the edges
        SCOPED_TRACE(size);
        DetectionHarness h;
        const QByteArray content = randomBytes(size, 9);
        const VideoFile a = h.addFile(QStringLiteral("a.mp4"), content);
        const VideoFile b = h.addFile(QStringLiteral("b.mp4"), content);
        // Appended to after the listing: its record now names other content than the file holds.
        {
            // The inner scope closes the file, so the added bytes are on disk before the run
            // starts.
            QFile f(b.path);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("appended");
        }
        h.setScan({a, b});
        DetectionState state;
        h.run(state, DuplicateMode::hashMatch);
        EXPECT_TRUE(state.groups->isEmpty());
        // Only b is unexamined. a is unchanged but has no partner left, so there is no group.
        EXPECT_EQ(state.unexaminedCount, 1);
        EXPECT_FALSE(QFile::exists(h.hashEntryPath(b))) << "no digest stored under the old size and time";
    }
    // The same check inside the digest itself.
    DetectionHarness h;
    const VideoFile a = h.addFile(QStringLiteral("a.mp4"), "content");
    // The stamp holds the size and time the file is expected to have. The matching stamp gives a
    // digest; one byte or one millisecond off, in either direction, gives none. The edge digest
    // follows the same rule.
    EXPECT_TRUE(computeFileSha256(a.path, nullptr, FileStamp{a.size, a.modifiedMs()}));
    EXPECT_FALSE(computeFileSha256(a.path, nullptr, FileStamp{a.size + 1, a.modifiedMs()}));
    EXPECT_FALSE(computeFileSha256(a.path, nullptr, FileStamp{a.size, a.modifiedMs() - 1}));
    EXPECT_FALSE(computeEdgeDigest(a.path, a.size, FileStamp{a.size, a.modifiedMs() + 1}));
}

TEST(HashMatch, ASecondRunOverAnUnchangedLibraryReadsNothing)
{
    DetectionHarness h;
    // Same size, different first bytes: the pre-check rules both out on the first run.
    const QByteArray content = randomBytes(300000, 11);
    QByteArray other = content;
    // Byte 5 lies in the first 64 KiB, so the edges differ and neither file needs a whole digest.
    other[5] = char(~content[5]);
    const VideoFile a = h.addFile(QStringLiteral("a.mp4"), content);
    const VideoFile b = h.addFile(QStringLiteral("b.mp4"), other);
    h.setScan({a, b});
    DetectionState state;
    h.run(state, DuplicateMode::hashMatch);
    ASSERT_TRUE(state.groups->isEmpty());

    // b now holds a's bytes with its old size and time. A run that read anything of b would
    // find the pair; one that trusts the recorded pre-check reads nothing and finds none.
    writeFile(b.path, content);
    QFile f(b.path);
    // ReadWrite opens the file without truncating it, so the new content stays. The file has to be
    // open for its time to be set.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(b.modifiedMs(), Qt::UTC),
                              QFileDevice::FileModificationTime));
    f.close();
    // Confirms that the file system kept the exact time. Otherwise b's record would no longer fit
    // the file, b would be read again, and the check below would fail for the wrong reason.
    ASSERT_EQ(DetectionHarness::recordOf(b.path).modifiedMs(), b.modifiedMs());
    h.run(state, DuplicateMode::hashMatch);
    EXPECT_TRUE(state.groups->isEmpty());
    EXPECT_EQ(state.processedCount, 2);

    // A new file of that size with the same edges as a makes the pre-check matter again.
    const VideoFile c = h.addFile(QStringLiteral("c.mp4"), content);
    // c has the same edges as a, so these two go on to the whole digest. b really holds the same
    // bytes by now, but its record still names the old edges, which keeps it out of the group.
    h.setScan({a, b, c});
    h.run(state, DuplicateMode::hashMatch);
    ASSERT_EQ(state.groups->size(), 1);
    EXPECT_EQ((*state.groups)[0].files.size(), 2) << "a and c, hashed whole; b still by its record";
}

TEST(HashMatch, StopDuringHashingPublishesNothingAndCachesOnlyWhatFinished)
{
    // Five identical sparse files, two hashed at a time: the stop comes when the first digest
    // is counted, while the next ones are in flight and the last one still waits.
    DetectionHarness h(2);
    VideoFileList files;
    for (int i = 0; i < 5; ++i)
        files.append(h.addSparseFile(QStringLiteral("s%1.mp4").arg(i), qint64(512) << 20));
    h.setScan(files);
    DetectionState state;
    // The signal can fire many times in a run. The conditions wait until one digest is counted and
    // then send the stop once.
    QObject::connect(&state, &DetectionState::changed, [&state] {
        if (state.isDetecting && state.processedCount > 0 && !state.stopRequested)
            state.requestStop();
    });
    const DetectionOutcome outcome = h.run(state, DuplicateMode::hashMatch);
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(state.stopRequested);
    EXPECT_TRUE(state.groups->isEmpty()) << "nothing is published after a stop";
    EXPECT_TRUE(state.deletionSelection->isEmpty());
    EXPECT_EQ(state.totalCount, 5);
    // A range and not a fixed number, because timing decides whether the digests in flight finish
    // before they notice the stop. One has been counted when the stop is sent, and fewer than five
    // may be.
    EXPECT_GE(state.processedCount, 1);
    EXPECT_LT(state.processedCount, 5) << "queued digests were skipped";
    EXPECT_EQ(h.hashEntries().size(), state.processedCount) << "every digest that finished was cached";
    // A stopped run is still marked as completed for its result key, even though it published no
    // groups.
    EXPECT_TRUE(state.completedKeys.value(h.orchestrator.currentResultKey(state)))
        << "the page then says \"No duplicates found\"";

    // A new run starts fresh and completes.
    QObject::disconnect(&state, &DetectionState::changed, nullptr, nullptr);
    h.run(state, DuplicateMode::hashMatch);
    // The run itself clears the earlier stop request; the test does not reset the state.
    EXPECT_FALSE(state.stopRequested);
    EXPECT_EQ(state.processedCount, 5);
    ASSERT_EQ(state.groups->size(), 1);
    EXPECT_EQ((*state.groups)[0].files.size(), 5);
}

// The scan order gives the sizes 2, 2, 0, 6, 3, 3, 0. The groups come out as 3, 2 and 0 bytes,
// each with its files as listed, so d stands before b and c before a.
TEST(SizeMatch, GroupsEqualSizesInInputOrderLargestFirst)
{
    DetectionHarness h;
    const VideoFile a = h.addFile(QStringLiteral("a.mp4"), "12");
    const VideoFile b = h.addFile(QStringLiteral("b.mp4"), "123");
    const VideoFile c = h.addFile(QStringLiteral("c.mp4"), "ab");
    const VideoFile d = h.addFile(QStringLiteral("d.mp4"), "abc");
    const VideoFile e = h.addFile(QStringLiteral("e.mp4"), {});
    const VideoFile f = h.addFile(QStringLiteral("f.mp4"), {});
    const VideoFile g = h.addFile(QStringLiteral("g.mp4"), "single");
    h.setScan({c, a, e, g, d, b, f});
    DetectionState state;
    h.run(state, DuplicateMode::sizeMatch);
    EXPECT_EQ(groupPaths(*state.groups),
              (QList<QStringList>{{d.path, b.path}, {c.path, a.path}, {e.path, f.path}}));
    EXPECT_EQ((*state.groups)[0].fileSize, 3);
    // All seven files count here, g with its unique size included, whereas hash mode leaves such a
    // file out of its total when other sizes repeat.
    EXPECT_EQ(state.processedCount, 7);
    // Equal sizes alone cannot tell a copy from another video: nothing is marked.
    EXPECT_TRUE(state.deletionSelection->isEmpty());
    // The mode compares listed sizes only and must leave no digest in the cache.
    EXPECT_TRUE(h.hashEntries().isEmpty());
    EXPECT_TRUE(state.elapsed);
}
