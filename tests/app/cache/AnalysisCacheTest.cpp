/*
 * Checks the on-disk analysis cache: how an entry gets its key, file and gzip content, when a
 * stored entry counts as a hit, how sizes are added up, and what clearing removes. Tests that
 * touch the disk create a ScopedHome before the cache and settings objects, so the paths those
 * work out lie below a throwaway home. For the reading tests, entry() builds the JSON, packed()
 * compresses it, and readEntry() is asked for a tag, size and time that the content either matches
 * or misses in one way. The hostile cases reuse the same builders, but plant pipes, links and
 * oversized data at the entry's path. A LogCapture is opened just before the call under test,
 * because a miss may have to be silent or logged depending on its cause.
 */
#include "cache/AnalysisCache.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "common/Gzip.h"
#include "detection/FileSha256.h"
#include "scan/VideoFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vizeru;
using vizeru::test::gunzip;
using vizeru::test::LogCapture;
using vizeru::test::readFile;
using vizeru::test::ScopedHome;
using vizeru::test::writeFile;

namespace {

// Builds the smallest entry that readEntry() accepts. The order of the assignments matters, since
// the write test compares the dumped text byte for byte.
Json entry(int schema, const char* tag, qint64 size, qint64 mtime)
{
    Json e = Json::object();
    e["schema_version"] = schema;
    e["algorithm_version"] = tag;
    e["file_size"] = size;
    e["file_mtime_ms"] = mtime;
    // Far shorter than a SHA-256 digest, yet the "valid" case expects a hit, so readEntry() is not
    // expected to judge the hash itself.
    e["hash"] = "ab";
    return e;
}

// Takes raw text rather than a Json value, so that broken JSON and invalid UTF-8 can be compressed
// as well.
QByteArray packed(const std::string& json)
{
    return gzipCompress(QByteArray::fromStdString(json));
}

} // namespace

TEST(AnalysisCache, KeyIsSha256OfPathSizeMillisecondsAndTag)
{
    // Reference digest computed outside the project (Python hashlib).
    EXPECT_EQ(AnalysisCache::cacheKey(QStringLiteral("/videos/a clip.mp4"), 1048576, 1700000000123,
                                      QStringLiteral("sha256-v1")),
              QStringLiteral("79ecd6805fa933f33283843f4470a6561cf38b810fa2a5ab88e5360d81ef4b28"));
    // Base key for the comparisons below, each of which changes one input at most.
    const QString a = AnalysisCache::cacheKey(QStringLiteral("/v/x.mp4"), 10, 5, QStringLiteral("sha256-v1"));
    // One millisecond is enough for a new key, so a file changed in place no longer leads to its
    // old entry.
    EXPECT_NE(a, AnalysisCache::cacheKey(QStringLiteral("/v/x.mp4"), 10, 6, QStringLiteral("sha256-v1")));
    EXPECT_NE(a,
              AnalysisCache::cacheKey(QStringLiteral("/v/x.mp4"), 10, 5, QStringLiteral("clip-v1|frames=8")));
    // Equal inputs must give an equal key, or a later run could never find what an earlier one
    // stored.
    EXPECT_EQ(a, AnalysisCache::cacheKey(QStringLiteral("/v/x.mp4"), 10, 5, QStringLiteral("sha256-v1")));
}

// Integer division in C++ rounds towards zero, which would turn -1500 µs into -1 ms and -1 µs into
// 0. The cases before and after zero pin rounding down instead: -1500 gives -2, -1 gives -1, while
// 999 gives 0 and 1500 gives 1.
TEST(AnalysisCache, ModificationTimeRoundsTowardsNegativeInfinity)
{
    struct Case
    {
        qint64 us;
        qint64 ms;
    };
    for (const Case& c :
         {Case{-1500, -2}, Case{-1000, -1}, Case{-1, -1}, Case{0, 0}, Case{999, 0}, Case{1500, 1}}) {
        VideoFile f;
        f.modifiedUs = c.us;
        EXPECT_EQ(f.modifiedMs(), c.ms) << c.us;
    }
}

TEST(AnalysisCache, WritesCompactJsonInGzipWithMemberOrderKept)
{
    // Entries as the cache writes them and as the hash engine does, each at its key's file.
    // Keys computed outside the project (Python hashlib).
    struct Case
    {
        const char* name;
        // Runs against the case's own fresh cache and must leave exactly one file behind.
        std::function<void(AnalysisCache&)> write;
        QString file; // below the cache root
        QByteArray json;
        // Number of top-level members expected after reading back, a check that nothing was added
        // or dropped.
        std::size_t members;
        qint64 size;
        qint64 mtime;
    };
    const Case cases[] = {
        {"entry",
         [](AnalysisCache& cache) {
             // The time is negative on purpose: a file dated before 1970 must survive the key, the
             // JSON and the read back. The key and the entry have to be given the same size, time
             // and tag, as nothing here ties them together.
             AnalysisCache::writeEntry(
                 cache.entryFile(
                     CacheFamily::sha256,
                     AnalysisCache::cacheKey(QStringLiteral("/v/a.mp4"), 3, -2, QStringLiteral("sha256-v1"))),
                 entry(1, "sha256-v1", 3, -2));
         },
         QStringLiteral(
             "file_hashes/sha256/v1/881c1dbc45bc06c63b1e97093dd6dc8bf0c5ac2e67c0de2feff77e9971920975"
             ".json.gz"),
         R"({"schema_version":1,"algorithm_version":"sha256-v1","file_size":3,"file_mtime_ms":-2,"hash":"ab"})",
         5, 3, -2},
        {"file digest",
         [](AnalysisCache& cache) {
             // Path, size and time are those of the key test, so the file name below is the digest
             // expected there. No tag is passed; writeHashEntry() has to supply "sha256-v1"
             // itself, both in the key and in the entry.
             writeHashEntry(
                 cache, QStringLiteral("/videos/a clip.mp4"), 1048576, 1700000000123,
                 QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
         },
         QStringLiteral(
             "file_hashes/sha256/v1/79ecd6805fa933f33283843f4470a6561cf38b810fa2a5ab88e5360d81ef4b28"
             ".json.gz"),
         R"({"schema_version":1,"algorithm_version":"sha256-v1","file_size":1048576,)"
         R"("file_mtime_ms":1700000000123,)"
         R"("hash":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"})",
         5, 1048576, 1700000000123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case keeps the "no other file" count below from seeing the previous
        // case's entry.
        ScopedHome home;
        AnalysisCache cache;
        c.write(cache);
        const QString file = home.cacheRoot() + QLatin1Char('/') + c.file;
        const QByteArray raw = readFile(file);
        // Must stop the case on failure, because the header bytes up to index 8 are read next. A
        // gzip header alone takes 10 bytes, so real content is longer.
        ASSERT_GT(raw.size(), 10) << file.toStdString();
        // Also catches a temporary file left beside the finished entry.
        EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files).size(), 1) << "no other file";
        // The two bytes 1f 8b mark a gzip stream.
        EXPECT_EQ(quint8(raw[0]), 0x1f);
        EXPECT_EQ(quint8(raw[1]), 0x8b);
        EXPECT_EQ(quint8(raw[8]), 0) << "XFL 0: deflate at the default level 6";
        // Compared as text, not as parsed JSON, so member order, spacing and number format all
        // count.
        EXPECT_EQ(gunzip(raw), c.json);
        // Asks with the values the entry was written with, closing the circle from writer to
        // reader.
        const auto back = AnalysisCache::readEntry(CacheFamily::sha256, file, "algorithm_version",
                                                   QStringLiteral("sha256-v1"), c.size, c.mtime);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->size(), c.members);
    }
}

struct ValidityCase
{
    const char* name;
    QByteArray content; // empty: no file
    // Passed on to readEntry(); when false, an entry without "schema_version" may still be a hit.
    bool requireSchema;
    bool valid;
};

class CacheEntryValidity : public ::testing::TestWithParam<ValidityCase>
{
};

// Each case puts its content at the same path and makes the same request: tag "sha256-v1", size
// 100, time 5000. What differs is the content and whether a schema version is demanded.
TEST_P(CacheEntryValidity, OnlyMatchingEntriesAreHits)
{
    const ValidityCase& c = GetParam();
    ScopedHome home;
    const QString file = home.home() + QStringLiteral("/entry.json.gz");
    if (!c.content.isEmpty())
        writeFile(file, c.content);
    LogCapture log;
    const auto result = AnalysisCache::readEntry(CacheFamily::sha256, file, "algorithm_version",
                                                 QStringLiteral("sha256-v1"), 100, 5000, c.requireSchema);
    EXPECT_EQ(result.has_value(), c.valid);
    // Can fail only for the "missing" case: with content present the second half is true whatever
    // was logged.
    EXPECT_TRUE(log.lines().isEmpty() || !c.content.isEmpty()) << "a missing entry is a silent miss";
}

// The "truncated" case keeps 20 bytes, the 10-byte gzip header and the start of the data, so the
// damage shows only while decompressing. "mtimeAsReal" holds 5000.5, which would match 5000 if it
// were cut to an integer. "noSchemaRequired" and "noSchemaAccepted" hold the same bytes and differ
// only in requireSchema. The last argument turns the case name into the test name, so names must
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Entries, CacheEntryValidity,
    ::testing::Values(
        ValidityCase{"valid", packed(entry(1, "sha256-v1", 100, 5000).dump()), true, true},
        ValidityCase{"missing", {}, true, false},
        ValidityCase{"notGzip", R"({"schema_version":1})", true, false},
        ValidityCase{"damagedGzip", "\x1f\x8b garbage", true, false},
        ValidityCase{"truncated", packed(entry(1, "sha256-v1", 100, 5000).dump()).left(20), true, false},
        ValidityCase{"notJson", packed("not json"), true, false},
        ValidityCase{"jsonArray", packed("[1,2]"), true, false},
        ValidityCase{"schema2", packed(entry(2, "sha256-v1", 100, 5000).dump()), true, false},
        ValidityCase{"schemaAsText",
                     packed(R"({"schema_version":"1","algorithm_version":"sha256-v1",)"
                            R"("file_size":100,"file_mtime_ms":5000})"),
                     true, false},
        ValidityCase{"otherTag", packed(entry(1, "sha256-v2", 100, 5000).dump()), true, false},
        ValidityCase{"otherSize", packed(entry(1, "sha256-v1", 101, 5000).dump()), true, false},
        ValidityCase{"oneMillisecondOff", packed(entry(1, "sha256-v1", 100, 5001).dump()), true, false},
        ValidityCase{"mtimeAsReal",
                     packed(R"({"schema_version":1,"algorithm_version":"sha256-v1",)"
                            R"("file_size":100,"file_mtime_ms":5000.5})"),
                     true, false},
        ValidityCase{"noSchemaRequired",
                     packed(R"({"algorithm_version":"sha256-v1","file_size":100,)"
                            R"("file_mtime_ms":5000})"),
                     true, false},
        ValidityCase{"noSchemaAccepted",
                     packed(R"({"algorithm_version":"sha256-v1","file_size":100,)"
                            R"("file_mtime_ms":5000})"),
                     false, true},
        ValidityCase{"badUtf8", packed("{\"schema_version\":1,\"algorithm_version\":\"sha256-v1\xff\"}"),
                     true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnalysisCache, FamilyTotalsCountFamilyAndScratchButNotLinks)
{
    ScopedHome home;
    AnalysisCache cache;
    // Asked before any folder of the family has been requested or filled.
    EXPECT_EQ(cache.familyByteTotal(CacheFamily::tmkPdqf), 0) << "missing folders count as 0";
    writeFile(cache.familyFolder(CacheFamily::tmkPdqf) + QStringLiteral("/a.tmk"), QByteArray(1000, 'x'));
    writeFile(cache.familyFolder(CacheFamily::tmkPdqf) + QStringLiteral("/a.json"), QByteArray(10, 'x'));
    writeFile(cache.scratchFolder(CacheFamily::tmkPdqf) + QStringLiteral("/part.tmk"), QByteArray(100, 'x'));
    writeFile(home.home() + QStringLiteral("/outside.bin"), QByteArray(5000, 'x'));
    // Following this link would add 5000 bytes to the total.
    QFile::link(home.home() + QStringLiteral("/outside.bin"),
                cache.familyFolder(CacheFamily::tmkPdqf) + QStringLiteral("/link.bin"));
    // Belongs to another family and must show up only in that one's total.
    writeFile(cache.familyFolder(CacheFamily::sha256) + QStringLiteral("/h.json.gz"), QByteArray(7, 'x'));

    // 1000 + 10 from the family folder and 100 from its scratch folder.
    EXPECT_EQ(cache.familyByteTotal(CacheFamily::tmkPdqf), 1110);
    EXPECT_EQ(cache.familyByteTotal(CacheFamily::sha256), 7);
    EXPECT_EQ(cache.familyByteTotal(CacheFamily::clipEmbeddings), 0);
}

// Fills the folders of three families plus neighbours that must survive, then clears one family at
// a time. The neighbours sit as close as possible: another algorithm, another version, another
// scratch folder.
TEST(AnalysisCache, ClearingRemovesOnlyTheFamilysFolders)
{
    ScopedHome home;
    SettingsStorage storage;
    storage.initialise();
    storage.set("locale", "zh");
    AnalysisCache cache(&storage);
    const QString root = home.cacheRoot();
    writeFile(root + QStringLiteral("/file_hashes/sha256/v1/a.json.gz"), "a");
    // An older version folder, which goes together with v1 because the whole sha256 folder is
    // removed.
    writeFile(root + QStringLiteral("/file_hashes/sha256/v0/old.json.gz"), "b");
    writeFile(root + QStringLiteral("/file_hashes/md5/v1/keep.json.gz"), "c");
    writeFile(root + QStringLiteral("/video_hashes/tmk_pdqf/v1/x.tmk"), "d");
    writeFile(root + QStringLiteral("/tmp/tmk_pdqf/y.tmk"), "e");
    writeFile(root + QStringLiteral("/tmp/clip/z.png"), "f");
    writeFile(root + QStringLiteral("/video_embeddings/clip/v1/e.json.gz"), "g");
    // For clip, unlike sha256, only the v1 folder is cleared, so a sibling version stays.
    writeFile(root + QStringLiteral("/video_embeddings/clip/v2/keep.json.gz"), "h");
    // A folder remembered before the clear is made again on next use.
    const QString sha = cache.familyFolder(CacheFamily::sha256);

    cache.clearFamily(CacheFamily::sha256);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/file_hashes/sha256")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/file_hashes/md5/v1/keep.json.gz")));
    // The path is the same as before the clear, and the next line checks that the folder is really
    // there again. Returning a remembered path without making the folder would break the next
    // write.
    EXPECT_EQ(cache.familyFolder(CacheFamily::sha256), sha);
    EXPECT_TRUE(QFileInfo(sha).isDir());

    cache.clearFamily(CacheFamily::tmkPdqf);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/video_hashes/tmk_pdqf")));
    // The scratch folder is cleared with its family, while the one next to it, still in use by
    // clip, stays.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/tmp/tmk_pdqf")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/tmp/clip/z.png")));

    cache.clearFamily(CacheFamily::clipEmbeddings);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/video_embeddings/clip/v1")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/tmp/clip")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/video_embeddings/clip/v2/keep.json.gz")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/settings.json")))
        << "clearing a family never touches settings";
}

TEST(AnalysisCache, WholeSizeCountsFilesNotLinksAndFailsOnlyWhenListingFails)
{
    ScopedHome home;
    SettingsStorage storage;
    AnalysisCache cache(&storage);
    // Uses a store that initialise() has not been called on, so the result must be 0 and not an
    // error.
    EXPECT_EQ(cache.wholeCacheSize(), 0) << "the settings store has not found its file yet";
    storage.initialise();
    storage.set("k", 1); // settings.json: {\n  "k": 1\n} = 12 bytes
    writeFile(home.cacheRoot() + QStringLiteral("/audio_fingerprints/a.json.gz"), QByteArray(100, 'x'));
    writeFile(home.home() + QStringLiteral("/elsewhere/big.bin"), QByteArray(1000, 'x'));
    // Neither a link to a folder outside nor a dangling link is part of the cache.
    QFile::link(home.home() + QStringLiteral("/elsewhere"), home.cacheRoot() + QStringLiteral("/linked"));
    // The target does not exist, so any attempt to follow the link would fail and could be taken
    // for a listing error.
    QFile::link(home.home() + QStringLiteral("/nowhere"), home.cacheRoot() + QStringLiteral("/dangling"));
    LogCapture log;
    // Settings file plus fingerprint file. Following the folder link would make it 1112.
    EXPECT_EQ(cache.wholeCacheSize(), 12 + 100);
    EXPECT_EQ(cache.measureWholeCache(), std::optional<qint64>(12 + 100));
    // Skipping the two links is normal and must not be logged.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
}

TEST(AnalysisCache, WholeSizeOfARootThatIsAFileIsAnError)
{
    ScopedHome home;
    const QString root = home.home() + QStringLiteral("/root-file");
    writeFile(root, "not a folder");
    LogCapture log;
    // The value alone cannot tell a failed listing from an empty cache, since a missing root gives
    // 0 too; the logged line makes the difference.
    EXPECT_EQ(AnalysisCache::treeSize(root), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Error calculating cache size: ")));
    EXPECT_EQ(AnalysisCache::treeSize(home.home() + QStringLiteral("/missing")), 0) << "no cache yet: empty";
}

TEST(AnalysisCache, ClearEverythingEmptiesFamiliesAndResetsSettings)
{
    // Runs once with the settings file on disk and once with it deleted behind the store's back,
    // while the value is still in memory.
    for (const bool settingsFile : {true, false}) {
        ScopedHome home;
        SettingsStorage storage;
        storage.initialise();
        storage.set("locale", "zh");
        if (!settingsFile)
            QFile::remove(storage.filePath());
        AnalysisCache cache(&storage);
        writeFile(cache.familyFolder(CacheFamily::audioFingerprints) + QStringLiteral("/a.json.gz"), "x");
        writeFile(cache.scratchFolder(CacheFamily::clipEmbeddings) + QStringLiteral("/f.png"), "y");
        int trashCalls = 0;
        // The outer optional tells whether the callback ran, the inner one holds the error text.
        // Finished without error is therefore an outer value with an empty inner one.
        std::optional<std::optional<QString>> result;
        // Stands in for the system trash by deleting the file and reporting the outcome through
        // done(). Everything happens within the call, so the result can be read right after it
        // without running an event loop.
        cache.clearEverything(
            storage,
            [&](const QString& path, std::function<void(bool)> done) {
                ++trashCalls;
                done(QFile::remove(path));
            },
            [&](std::optional<QString> error) { result = error; });
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->has_value());
        // Without a settings file there is nothing to hand over, and that must not count as an
        // error.
        EXPECT_EQ(trashCalls, settingsFile ? 1 : 0);
        // The in-memory settings have to be emptied too, or a later save would bring the old
        // values back.
        EXPECT_EQ(storage.map().dump(), "{}");
        EXPECT_EQ(cache.familyByteTotal(CacheFamily::audioFingerprints), 0);
        EXPECT_EQ(cache.familyByteTotal(CacheFamily::clipEmbeddings), 0);
        EXPECT_FALSE(QFileInfo::exists(home.cacheRoot() + QStringLiteral("/settings.json")));
    }
}

// A regular file named .local blocks the folder path below it. A caller that wants to write needs
// an exception, while a size display only needs 0 and a log line.
TEST(AnalysisCache, UnusableRootFailsLoudlyForWritersAndQuietlyForTotals)
{
    ScopedHome home;
    writeFile(home.home() + QStringLiteral("/.local"), "a file where the data folder should be");
    AnalysisCache cache;
    EXPECT_THROW(cache.familyFolder(CacheFamily::sha256), std::exception);
    // Opened after the throwing call, so the lines checked below come from the total.
    LogCapture log;
    EXPECT_EQ(cache.familyByteTotal(CacheFamily::sha256), 0);
    EXPECT_FALSE(log.lines().isEmpty());
}

namespace {

// Plants something hostile where a cache entry is expected.
struct HostileEntry
{
    const char* name;
    // Gets the path the reader will open and a folder for helper objects such as a pipe to link
    // to.
    std::function<void(const QString& entryPath, const QString& scratch)> plant;
};

// Calls symlink() directly and does not need the target to exist. ASSERT_EQ only leaves this
// helper, so the caller runs on after a failure, though the test is marked as failed.
void symlinkTo(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// Matches the request made by the tests below (tag, 100, 5000) and has a hash of full length, so
// only the planted defect can cause a miss.
Json sha256Entry()
{
    Json e = entry(1, "sha256-v1", 100, 5000);
    e["hash"] = std::string(64, 'a');
    return e;
}

// An entry that would be valid if its size or depth were not absurd.
QByteArray paddedEntry(qsizetype padding)
{
    std::string json = sha256Entry().dump();
    // Puts the spaces just before the closing brace, where JSON allows them. The parsed entry
    // stays the same and compresses to very little, but its unpacked size grows by the padding.
    json.insert(json.size() - 1, std::string(size_t(padding), ' '));
    return packed(json);
}

QByteArray deepEntry(int depth)
{
    std::string json = sha256Entry().dump();
    // Drops the closing brace so that a member can be appended. With depth 2 the text ends in
    // ,"extra":[[]]} and is still valid JSON.
    json.pop_back();
    json += ",\"extra\":" + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') + "}";
    return packed(json);
}

// Opening a pipe without a writer can block forever, and /dev/zero never ends, so plain reading
// would hang or fill memory. The bomb unpacks to over 8 MiB of spaces (8 << 20). The 100000 nested
// arrays could exhaust the stack of a recursive parser.
const HostileEntry kHostileEntries[] = {
    {"Fifo", [](const QString& e,
                const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(e).constData(), 0600), 0); }},
    {"LinkToFifo",
     [](const QString& e, const QString& scratch) {
         // The pipe lies beside the entry, which is only a link to it, so the reader has to judge
         // what the link leads to.
         ASSERT_EQ(::mkfifo(QFile::encodeName(scratch + QStringLiteral("/pipe")).constData(), 0600), 0);
         symlinkTo(scratch + QStringLiteral("/pipe"), e);
     }},
    {"LinkToDevZero", [](const QString& e, const QString&) { symlinkTo(QStringLiteral("/dev/zero"), e); }},
    {"Folder",
     [](const QString& e, const QString&) { ASSERT_TRUE(QDir().mkpath(e + QStringLiteral("/x"))); }},
    // Valid JSON, but decompressing to far more than any real entry of the family.
    {"Bomb", [](const QString& e, const QString&) { writeFile(e, paddedEntry(8 << 20)); }},
    {"DeepNesting", [](const QString& e, const QString&) { writeFile(e, deepEntry(100000)); }},
};

class HostileCacheEntry : public ::testing::TestWithParam<HostileEntry>
{
};

} // namespace

// A hang would show as a test that never ends. Unlike a missing file, something unusable at the
// path must also be logged.
TEST_P(HostileCacheEntry, IsAMissNeverAHangOrAHugeRead)
{
    ScopedHome home;
    const QString file = home.home() + QStringLiteral("/entry.json.gz");
    GetParam().plant(file, home.home());
    LogCapture log;
    const auto result = AnalysisCache::readEntry(CacheFamily::sha256, file, "algorithm_version",
                                                 QStringLiteral("sha256-v1"), 100, 5000);
    EXPECT_FALSE(result);
    EXPECT_TRUE(log.contains(QStringLiteral("Invalid cache entry")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileCacheEntry, ::testing::ValuesIn(kHostileEntries),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads one and the same file for each family, so only the family's size limit can change the
// outcome.
TEST(AnalysisCache, EachFamilyReadsEntriesUpToItsOwnLimit)
{
    ScopedHome home;
    const QString file = home.home() + QStringLiteral("/entry.json.gz");
    // The same padded entry: within the large families' limit, beyond the digest family's.
    const qsizetype padding = AnalysisCache::entrySizeLimit(CacheFamily::sha256) + 1;
    // Checks the premise of the test: 200 bytes leave room for the JSON around the padding, so the
    // whole entry still fits the larger limit.
    ASSERT_LT(padding + 200, AnalysisCache::entrySizeLimit(CacheFamily::audioFingerprints));
    writeFile(file, paddedEntry(padding));
    for (const auto& [family, accepted] :
         {std::pair{CacheFamily::sha256, false}, std::pair{CacheFamily::audioFingerprints, true},
          std::pair{CacheFamily::clipEmbeddings, true}, std::pair{CacheFamily::tmkPdqf, true}}) {
        EXPECT_EQ(AnalysisCache::readEntry(family, file, "algorithm_version", QStringLiteral("sha256-v1"),
                                           100, 5000)
                      .has_value(),
                  accepted)
            << cacheFamilyName(family).toStdString();
    }
    // Nesting a few levels deeper than any real entry is still fine.
    writeFile(file, deepEntry(50));
    // Uses the family with the small limit, showing that depth 50 passes while the depth of 100000
    // above is refused.
    EXPECT_TRUE(AnalysisCache::readEntry(CacheFamily::sha256, file, "algorithm_version",
                                         QStringLiteral("sha256-v1"), 100, 5000));
}

// Puts a link to an outside folder at four different depths of the cache tree, then clears
// everything. The link has to go, and the files behind it have to stay.
TEST(AnalysisCache, ClearingRemovesLinksButNeverWhatTheyPointAt)
{
    struct Case
    {
        const char* name;
        QString link; // below the cache root, pointing at the outside folder
    };
    const Case cases[] = {
        {"link inside a family folder", QStringLiteral("/file_hashes/sha256/v1/planted")},
        {"family folder replaced by a link", QStringLiteral("/audio_fingerprints")},
        {"parent of a family folder replaced by a link", QStringLiteral("/video_hashes")},
        {"scratch folder replaced by a link", QStringLiteral("/tmp/clip")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome home;
        SettingsStorage storage;
        storage.initialise();
        AnalysisCache cache(&storage);
        const QString outside = home.home() + QStringLiteral("/precious");
        // The outside folder copies the cache's layout, so paths below a replaced folder lead to
        // real files. With /video_hashes as the link, /video_hashes/tmk_pdqf/v1/movie.tmk is this
        // file, and a recursive delete through the link would destroy it.
        writeFile(outside + QStringLiteral("/tmk_pdqf/v1/movie.tmk"), "keep me");
        writeFile(outside + QStringLiteral("/v1/clip.json.gz"), "keep me too");
        writeFile(outside + QStringLiteral("/photo.jpg"), "and me");
        writeFile(home.cacheRoot() + QStringLiteral("/file_hashes/sha256/v1/a.json.gz"), "entry");
        // Makes only the parent, because symlink() fails if the name itself already exists.
        QDir().mkpath(QFileInfo(home.cacheRoot() + c.link).absolutePath());
        symlinkTo(outside, home.cacheRoot() + c.link);

        std::optional<std::optional<QString>> result;
        cache.clearEverything(
            storage, [](const QString& path, std::function<void(bool)> done) { done(QFile::remove(path)); },
            [&](std::optional<QString> error) { result = error; });
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->has_value()) << result->value_or(QString()).toStdString();
        EXPECT_EQ(readFile(outside + QStringLiteral("/tmk_pdqf/v1/movie.tmk")), "keep me");
        EXPECT_EQ(readFile(outside + QStringLiteral("/v1/clip.json.gz")), "keep me too");
        EXPECT_EQ(readFile(outside + QStringLiteral("/photo.jpg")), "and me");
        // Asks about the link itself; an existence check would follow it to the outside folder.
        EXPECT_FALSE(QFileInfo(home.cacheRoot() + c.link).isSymLink()) << "the link itself is gone";
        EXPECT_FALSE(QFileInfo::exists(home.cacheRoot() + QStringLiteral("/file_hashes/sha256")));
    }
}

// Plants files of different names and ages before the cache is opened, then looks at which ones
// the clean-up removed. Both the name and the age must fit for a file to go.
TEST(AnalysisCache, StaleTemporaryFilesGoWhenTheCacheIsOpenedFreshOnesStay)
{
    ScopedHome home;
    const QString root = home.cacheRoot();
    const QString family = root + QStringLiteral("/file_hashes/sha256/v1/");
    // A temporary carries the final file name plus a dot and six characters.
    const QString stale = family + QStringLiteral("abc.json.gz.Xy12Zq");
    const QString fresh = family + QStringLiteral("def.json.gz.Ab34Cd");
    const QString staleSettings = root + QStringLiteral("/settings.json.Qw56Er");
    const QString staleDecisions = root + QStringLiteral("/not_duplicates.json.Pl45Ok");
    const QString entryFile = family + QStringLiteral("abc.json.gz");
    // Has the six-character ending, but "notes.txt" is not a name the cache writes.
    const QString lookalike = family + QStringLiteral("notes.txt.Xy12Zq");
    for (const QString& f : {stale, fresh, staleSettings, staleDecisions, entryFile, lookalike})
        writeFile(f, "x");
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // The finished entry and the lookalike are aged as well, so it is their names and not their
    // age that must save them. The fresh file keeps its current time.
    for (const QString& f : {stale, staleSettings, staleDecisions, entryFile, lookalike}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // Named like temporaries but not regular files: a link (to an old file outside the cache)
    // and a folder. Neither is what a write leaves behind.
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("target"));
    writeFile(target, "x");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // With an old target, a check that followed the link would see a stale regular file and
        // remove the link.
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QString link = family + QStringLiteral("ghi.json.gz.Lk78Mn");
    symlinkTo(target, link);
    const QString folder = family + QStringLiteral("jkl.json.gz.Dr90St");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Given the root directly and no settings store. It is created only now, after all files are
    // in place.
    AnalysisCache cache(nullptr, root);
    LogCapture log;
    // This call triggers the clean-up, so the log capture has to be open before it.
    cache.cacheRoot();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(staleSettings));
    EXPECT_FALSE(QFileInfo::exists(staleDecisions));
    EXPECT_TRUE(QFileInfo::exists(fresh)) << "a live run may still rename it";
    EXPECT_TRUE(QFileInfo::exists(entryFile));
    EXPECT_TRUE(QFileInfo::exists(lookalike)) << "only temporaries of our own writes";
    // Tests the link itself, since an existence check would only prove that its target is there.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(log.contains(QStringLiteral("Removed a stale temporary file")));
}
