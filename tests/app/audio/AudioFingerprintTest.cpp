/*
 * Checks the fingerprint step from parameters to cached result. The first tests call plain
 * functions: the tag that names a parameter set, the tool's argument list, the parsing of its
 * output and the choice of a status. The AudioEntry tests then write and read single cache
 * entries, many of them hand-made JSON. The Fingerprinting tests put it together through
 * AudioFingerprinter, with the real tool on generated clips or a shell script in its place, and
 * look at what is reused, what is run again and what lands in the cache folder.
 */
#include "audio/AudioFingerprint.h"
#include "AudioClips.h"
#include "TestEnv.h"
#include "audio/AudioFingerprinter.h"
#include "cache/AnalysisCache.h"
#include "common/Gzip.h"
#include "common/VizeruError.h"
#include "scan/VideoFile.h"
#include "tools/ToolLocator.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vizeru;
using vizeru::test::gunzip;
using vizeru::test::readFile;
using vizeru::test::writeFile;

namespace {

// The two parameters not set here, which the tag shows as ignore and algo, keep the defaults of
// AudioFingerprintParams, so the expected tags depend on those defaults as well.
AudioFingerprintParams params(AudioFingerprintMode mode = AudioFingerprintMode::chunked, int chunk = 120,
                              bool overlap = true)
{
    AudioFingerprintParams p;
    p.mode = mode;
    p.chunkSeconds = chunk;
    p.overlap = overlap;
    return p;
}

std::vector<std::uint32_t> values(std::initializer_list<std::uint32_t> v)
{
    return v;
}

QString executableScript(const QString& path, const QByteArray& body)
{
    writeFile(path, "#!/bin/sh\n" + body);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

// The tag decides whether a cache entry fits, so a parameter missing from it would let a result
// made with other settings be reused. Chunk length and overlap are named in fast120 mode too,
// although the tool is not given them there.
TEST(AudioParams, TagNamesEveryParameter)
{
    struct Case
    {
        AudioFingerprintParams p;
        QString tag;
    };
    const Case cases[] = {
        {params(), QStringLiteral("v3|mode=chunked|chunk=120|overlap=true|ignore=true|algo=default")},
        {params(AudioFingerprintMode::fast120, 120, false),
         QStringLiteral("v3|mode=fast120|chunk=120|overlap=false|ignore=true|algo=default")},
        {params(AudioFingerprintMode::fast120, 60, true),
         QStringLiteral("v3|mode=fast120|chunk=60|overlap=true|ignore=true|algo=default")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(audioParamsVersion(c.p), c.tag);

    AppSettings s;
    s.audio_fingerprint_mode = AudioFingerprintMode::fast120;
    s.audio_chunk_seconds = 90;
    s.audio_overlap = false;
    EXPECT_EQ(audioParamsVersion(AudioFingerprintParams::fromSettings(s)),
              QStringLiteral("v3|mode=fast120|chunk=90|overlap=false|ignore=true|algo=default"));
}

TEST(AudioParams, ArgumentVectorsAndLimits)
{
    const QString path = QStringLiteral("/v/a clip.mp4");
    // To fpcalc, -length 0 means the whole sound track, which -chunk then divides. -overlap is a
    // bare flag: turning it off leaves it out of the list.
    EXPECT_EQ(fingerprintArguments(params(), path), QStringList({"-json", "-raw", "-length", "0", "-chunk",
                                                                 "120", "-overlap", "-ignore-errors", path}));
    EXPECT_EQ(fingerprintArguments(params(AudioFingerprintMode::chunked, 90, false), path),
              QStringList({"-json", "-raw", "-length", "0", "-chunk", "90", "-ignore-errors", path}));
    // fast120 replaces chunking by a fixed 120 s limit, so the 90 s chunk and the overlap asked
    // for here leave no trace in the arguments.
    EXPECT_EQ(fingerprintArguments(params(AudioFingerprintMode::fast120, 90, true), path),
              QStringList({"-json", "-raw", "-length", "120", "-ignore-errors", path}));
    EXPECT_EQ(fingerprintTimeLimitSeconds(params()), 600);
    EXPECT_EQ(fingerprintTimeLimitSeconds(params(AudioFingerprintMode::fast120)), 180);
}

TEST(AudioOutput, LinesBecomeSortedChunksAndBadLinesAreSkipped)
{
    // The numbers of the third line show the conversion: fractions are cut off toward zero and the
    // rest is taken modulo 2^32. So -1 becomes 4294967295, 4294967296 becomes 0, 2.9 becomes 2,
    // -2.9 becomes -2 and then 4294967294, and 1e10 becomes 10000000000 - 2 * 4294967296 =
    // 1410065408.
    const QString output =
        QStringLiteral("{\"timestamp\": 120.00, \"duration\": 122.60, \"fingerprint\": [4, 5]}\r\n"
                       "not json\n"
                       "  {\"timestamp\": 0.00, \"duration\": 122.60, \"fingerprint\": [-1, 4294967296, 2.9, "
                       "-2.9, 1e10]}  \n"
                       "{\"duration\": 30, \"fingerprint\": [7]}\n"
                       "{\"timestamp\": 240, \"fingerprint\": [1, \"x\"]}\n"
                       "{\"timestamp\": 240, \"fingerprint\": {\"a\": 1}}\n"
                       "{\"timestamp\": \"240\", \"fingerprint\": [1]}\n"
                       "{\"timestamp\": 240, \"fingerprint\": [1]} trailing\n"
                       "[1, 2, 3]\n"
                       "{\"timestamp\": 360}\n"
                       "{\"timestamp\": 60.5, \"fingerprint\": []}\n");
    const QList<AudioChunk> chunks = parseFingerprintOutput(output);
    // Eleven lines go in and seven are dropped whole: one wrong element, a timestamp given as
    // text, trailing words or a missing fingerprint costs the line, not the output. An empty
    // fingerprint list is valid, and a missing duration reads as 0, as chunks[2] shows.
    ASSERT_EQ(chunks.size(), 4);
    // The line without a timestamp is a chunk at 0; equal timestamps keep their line order.
    EXPECT_EQ(chunks[0], (AudioChunk{0, 122.6, values({4294967295u, 0, 2, 4294967294u, 1410065408u})}));
    EXPECT_EQ(chunks[1], (AudioChunk{0, 30, values({7})}));
    EXPECT_EQ(chunks[2], (AudioChunk{60.5, 0, values({})}));
    EXPECT_EQ(chunks[3], (AudioChunk{120, 122.6, values({4, 5})}));
}

// Chunks decide first: output with a usable chunk is ok whatever the exit code and error text.
// Without chunks the error text is searched, regardless of case, for signs of a missing sound
// track, and what remains is failed.
TEST(AudioOutput, StatusRules)
{
    struct Case
    {
        qint64 exit;
        QString out;
        QString err;
        AudioFingerprintStatus status;
        std::optional<QString> error;
        int chunks;
    };
    const QString chunk =
        QStringLiteral("{\"timestamp\": 0.0, \"duration\": 1.0, \"fingerprint\": [1, 2]}\n");
    // Expected errors are the tool's text with surrounding blanks removed. Text of blanks alone
    // leaves no error on an ok result. A failed result has a reason in each case: with no text
    // from the tool, one is built from the exit code.
    const Case cases[] = {
        {0, chunk, QStringLiteral("ERROR: Error decoding audio frame (End of file)\n"),
         AudioFingerprintStatus::ok, QStringLiteral("ERROR: Error decoding audio frame (End of file)"), 1},
        {0, chunk, QStringLiteral("  \n"), AudioFingerprintStatus::ok, std::nullopt, 1},
        // Killed at the limit after printing a chunk: what it printed counts.
        {-1, chunk, QString(), AudioFingerprintStatus::ok, std::nullopt, 1},
        {2, QString(),
         QStringLiteral("ERROR: Could not find any audio stream in the file (Stream not found)\n"),
         AudioFingerprintStatus::noAudio,
         QStringLiteral("ERROR: Could not find any audio stream in the file (Stream not found)"), 0},
        {1, QString(), QStringLiteral(" Input has NO AUDIO at all "), AudioFingerprintStatus::noAudio,
         QStringLiteral("Input has NO AUDIO at all"), 0},
        {1, QString(), QStringLiteral("no streams"), AudioFingerprintStatus::noAudio,
         QStringLiteral("no streams"), 0},
        {1, QString(), QString(), AudioFingerprintStatus::failed,
         QStringLiteral("fpcalc returned no output (exit 1)"), 0},
        {-1, QStringLiteral("{broken"), QString(), AudioFingerprintStatus::failed,
         QStringLiteral("fpcalc returned no output (exit -1)"), 0},
        {2, QString(), QStringLiteral("ERROR: Could not open the input file (No such file or directory)"),
         AudioFingerprintStatus::failed,
         QStringLiteral("ERROR: Could not open the input file (No such file or directory)"), 0},
    };
    for (const Case& c : cases) {
        const AudioFingerprintResult r = extractionOutcome(params(AudioFingerprintMode::fast120), c.exit,
                                                           c.out, c.err, QStringLiteral("fpcalc 1"));
        EXPECT_EQ(r.status, c.status) << c.err.toStdString();
        EXPECT_EQ(r.error, c.error) << c.err.toStdString();
        EXPECT_EQ(r.chunks.size(), c.chunks);
        EXPECT_EQ(r.mode, AudioFingerprintMode::fast120);
        EXPECT_EQ(r.fpcalcVersion, QStringLiteral("fpcalc 1"));
    }
}

namespace {

// One cache file in a temporary folder, written through the real writer or as hand-made JSON, and
// read back for a file of 10 bytes with modification time 5. JSON in these tests has to carry the
// same two numbers and the tag, or it is refused as belonging to another state of the file.
class AudioEntry : public ::testing::Test
{
protected:
    QString file() const { return dir.filePath(QStringLiteral("entry.json.gz")); }
    void writeJson(const std::string& json)
    {
        writeFile(file(), gzipCompress(QByteArray::fromStdString(json)));
    }
    std::optional<AudioFingerprintResult> read(qint64 size = 10, qint64 mtime = 5)
    {
        return readAudioEntry(file(), tag, size, mtime);
    }
    QTemporaryDir dir;
    const QString tag = audioParamsVersion(params());
    // A bare member without braces or commas, to be pasted into JSON texts; it holds the current
    // tag, so the texts stay valid when the tag changes.
    const std::string tagJson = "\"params_version\":\"" + audioParamsVersion(params()).toStdString() + "\"";
};

} // namespace

TEST_F(AudioEntry, WrittenFormRoundTrips)
{
    AudioFingerprintResult r;
    r.status = AudioFingerprintStatus::ok;
    r.mode = AudioFingerprintMode::chunked;
    r.chunks = {AudioChunk{0, 122.6, values({1, 4294967295u})}, AudioChunk{120, 2, values({3})}};
    r.error = QStringLiteral("ERROR: Error decoding audio frame (End of file)");
    r.fpcalcVersion = QStringLiteral("fpcalc version 1.5.1");
    AnalysisCache::writeEntry(file(), audioEntryJson(r, tag, 10, 5));

    // Members in their fixed order; times with a fractional part, values as integers.
    EXPECT_EQ(gunzip(readFile(file())),
              "{\"schema_version\":1,\"status\":\"ok\",\"mode\":\"chunked\",\"chunks\":[{\"timestamp\":0.0,"
              "\"duration\":122.6,\"fingerprint\":[1,4294967295]},{\"timestamp\":120.0,\"duration\":2.0,"
              "\"fingerprint\":[3]}],\"error\":\"ERROR: Error decoding audio frame (End of file)\","
              "\"fpcalc_version\":\"fpcalc version 1.5.1\"," +
                  QByteArray::fromStdString(tagJson) + ",\"file_size\":10,\"file_mtime_ms\":5}");
    const auto back = read();
    ASSERT_TRUE(back.has_value());
    // Reading back also fills the three cached fields, which r was never given, so plain equality
    // with r would fail.
    AudioFingerprintResult expected = r;
    expected.cachedParamsVersion = tag;
    expected.cachedFileSize = 10;
    expected.cachedFileMtimeMs = 5;
    EXPECT_EQ(*back, expected);

    // Without error and version the members are left out.
    AudioFingerprintResult bare;
    bare.status = AudioFingerprintStatus::noAudio;
    bare.mode = AudioFingerprintMode::fast120;
    const Json j = audioEntryJson(bare, tag, 1, 2);
    EXPECT_FALSE(j.contains("error"));
    EXPECT_FALSE(j.contains("fpcalc_version"));
    EXPECT_EQ(j["chunks"], Json::array());
}

TEST_F(AudioEntry, ValidityRules)
{
    struct Case
    {
        std::string json;
        bool usable;
    };
    // Closes an object with the matching tag, size and time, so a case that ends in it whole can
    // only be refused for what stands before it. It begins with a comma: at least one member has
    // to come first.
    const std::string tail = "," + tagJson + ",\"file_size\":10,\"file_mtime_ms\":5}";
    // An entry is refused for schema version 2, for a tag, size or time that differs, for a
    // missing size, and for a member of the wrong type. A version that is absent or not an integer
    // is tolerated. The size has to be stored as an integer: 10.0 does not match 10. A refusal
    // reads as if there were no entry.
    const Case cases[] = {
        {"{\"status\":\"ok\",\"mode\":\"chunked\",\"chunks\":[]" + tail, true}, // no schema
        {"{\"schema_version\":\"1\",\"status\":\"ok\"" + tail, true},           // schema as text
        {"{\"schema_version\":1.5,\"status\":\"ok\"" + tail, true},             // not an integer
        {"{\"schema_version\":2,\"status\":\"ok\"" + tail, false},              // a newer schema
        {"{\"schema_version\":1,\"status\":\"ok\",\"params_version\":\"v2\",\"file_size\":10,\"file_mtime_"
         "ms\":5}",
         false},
        {"{\"schema_version\":1," + tagJson + ",\"file_size\":11,\"file_mtime_ms\":5}", false},
        {"{\"schema_version\":1," + tagJson + ",\"file_size\":10,\"file_mtime_ms\":6}", false},
        {"{\"schema_version\":1," + tagJson + ",\"file_size\":10.0,\"file_mtime_ms\":5}", false},
        {"{\"schema_version\":1," + tagJson + ",\"file_mtime_ms\":5}", false},
        {"{\"schema_version\":1,\"chunks\":[1]" + tail, false}, // chunk not an object
        {"{\"schema_version\":1,\"chunks\":{}" + tail, false},
        {"{\"schema_version\":1,\"chunks\":[{\"fingerprint\":[\"1\"]}]" + tail, false},
        {"{\"schema_version\":1,\"chunks\":[{\"timestamp\":\"0\"}]" + tail, false},
        {"{\"schema_version\":1,\"status\":3" + tail, false},
        {"{\"schema_version\":1,\"error\":false" + tail, false},
        {"[1]", false},
        {"{\"schema_version\":1,\"status\":\"ok\"" + tail.substr(0, tail.size() - 1), false}, // truncated
    };
    for (const Case& c : cases) {
        writeJson(c.json);
        EXPECT_EQ(read().has_value(), c.usable) << c.json;
    }
    // Not gzip at all, and gzip of malformed UTF-8 inside a string.
    writeFile(file(), "{\"schema_version\":1}");
    EXPECT_FALSE(read().has_value());
    // Tag, size and time match here, so the byte 0xff, which occurs nowhere in valid UTF-8, is the
    // one ground for refusing the entry.
    writeFile(file(),
              gzipCompress("{\"schema_version\":1,\"error\":\"\xff\"" + QByteArray::fromStdString(tail)));
    EXPECT_FALSE(read().has_value());
}

TEST_F(AudioEntry, MissingAndUnknownMembersTakeTheirDefaults)
{
    const std::string tail = "," + tagJson + ",\"file_size\":10,\"file_mtime_ms\":5}";
    struct Case
    {
        std::string members;
        AudioFingerprintStatus status;
        AudioFingerprintMode mode;
    };
    // failed and fast120 are the fallbacks for a status or mode that is absent or unknown. Falling
    // back to failed has a use: the fingerprinter does not reuse a failed entry, so a file with an
    // unclear status is examined again.
    const Case cases[] = {
        {"\"schema_version\":1", AudioFingerprintStatus::failed, AudioFingerprintMode::fast120},
        {"\"status\":\"noAudio\",\"mode\":\"chunked\"", AudioFingerprintStatus::noAudio,
         AudioFingerprintMode::chunked},
        {"\"status\":\"weird\",\"mode\":\"slow\"", AudioFingerprintStatus::failed,
         AudioFingerprintMode::fast120},
        {"\"status\":\"ok\",\"mode\":\"fast120\"", AudioFingerprintStatus::ok, AudioFingerprintMode::fast120},
    };
    for (const Case& c : cases) {
        writeJson("{" + c.members + tail);
        const auto r = read();
        ASSERT_TRUE(r.has_value()) << c.members;
        EXPECT_EQ(r->status, c.status) << c.members;
        EXPECT_EQ(r->mode, c.mode) << c.members;
        EXPECT_TRUE(r->chunks.isEmpty());
        EXPECT_EQ(r->error, std::nullopt);
    }
    writeJson("{\"chunks\":[{}]" + tail);
    const auto r = read();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->chunks, QList<AudioChunk>{AudioChunk{}});
}

namespace {

// A fingerprinter over a private cache and a tools tree made by the test.
class Fingerprinting : public ::testing::Test
{
protected:
    QString toolsBase() const { return tools.path(); }
    // The place below the base folder where ToolLocator finds the audio tool; a script written
    // there is started instead of the real program. The architecture folder has to match the
    // machine.
    QString audioTool() const
    {
        return QStringLiteral("%1/tools/audio/linux/%2/audio-fp").arg(tools.path(), hostArchitecture());
    }
    // Describes a file that exists already, since size and time come from the disk. Qt gives
    // milliseconds; makeVideoFile is passed microseconds, hence the factor 1000.
    VideoFile clip(const QString& name) const
    {
        const QString path = videos.filePath(name);
        QFileInfo info(path);
        return makeVideoFile(path, info.size(), info.lastModified().toMSecsSinceEpoch() * 1000);
    }
    QTemporaryDir tools;
    QTemporaryDir videos;
    QTemporaryDir cacheDir;
    // Has to stay below cacheDir: members are initialised in order of declaration, and the path of
    // that folder is needed here.
    AnalysisCache cache{nullptr, cacheDir.path()};
};

} // namespace

TEST_F(Fingerprinting, RealFingerprinterStatusesAndCacheRoundTrip)
{
    using namespace vizeru::test;
    makeClip(videos.filePath(QStringLiteral("tone.mp4")), toneTrackA(20), 20);
    makeVideoOnlyClip(videos.filePath(QStringLiteral("mute.mp4")), 4);
    writeFile(videos.filePath(QStringLiteral("broken.mp4")), "not a video at all");

    ToolLocator locator({binDir()});
    AudioFingerprinter fp(locator, cache);
    EXPECT_TRUE(fp.audioToolVersion().startsWith(QStringLiteral("fpcalc version")))
        << fp.audioToolVersion().toStdString();

    struct Case
    {
        QString name;
        AudioFingerprintStatus status;
    };
    for (const Case& c : {Case{QStringLiteral("tone.mp4"), AudioFingerprintStatus::ok},
                          Case{QStringLiteral("mute.mp4"), AudioFingerprintStatus::noAudio},
                          Case{QStringLiteral("broken.mp4"), AudioFingerprintStatus::failed}}) {
        for (AudioFingerprintMode mode : {AudioFingerprintMode::chunked, AudioFingerprintMode::fast120}) {
            const VideoFile v = clip(c.name);
            const auto first = fp.fingerprintFile(v.path, v.size, v.modifiedMs(), params(mode));
            EXPECT_FALSE(first.fromCache);
            EXPECT_EQ(first.result.status, c.status)
                << c.name.toStdString() << " " << first.result.error->toStdString();
            EXPECT_EQ(first.result.mode, mode);
            EXPECT_EQ(first.result.fpcalcVersion, fp.audioToolVersion());
            if (c.status == AudioFingerprintStatus::ok) {
                // 20 s is shorter than both the 120 s chunk and the 120 s limit, so either mode
                // gives one chunk. At the rate named below that is 140 to 160 values, and the
                // bounds leave ten on either side.
                ASSERT_EQ(first.result.chunks.size(), 1);
                // About 7 to 8 values per second of sound.
                EXPECT_GE(first.result.chunks[0].fingerprint.size(), 130u);
                EXPECT_LT(first.result.chunks[0].fingerprint.size(), 170u);
            } else {
                EXPECT_TRUE(first.result.chunks.isEmpty());
                EXPECT_TRUE(first.result.error.has_value());
            }
            // The second time a print or "no sound" comes from the cache, equal but for the cache
            // fields; a failure may not be the file's fault and is tried again.
            const auto second = fp.fingerprintFile(v.path, v.size, v.modifiedMs(), params(mode));
            if (c.status == AudioFingerprintStatus::failed) {
                EXPECT_FALSE(second.fromCache);
                EXPECT_EQ(second.result, first.result);
                continue;
            }
            EXPECT_TRUE(second.fromCache);
            AudioFingerprintResult expected = first.result;
            expected.cachedParamsVersion = audioParamsVersion(params(mode));
            expected.cachedFileSize = v.size;
            expected.cachedFileMtimeMs = v.modifiedMs();
            EXPECT_EQ(second.result, expected);
        }
    }
    // Four outcomes: two files in two modes; the broken file left nothing behind.
    EXPECT_EQ(QDir(cache.familyFolder(CacheFamily::audioFingerprints)).entryList(QDir::Files).size(), 4);
}

TEST_F(Fingerprinting, LongTrackInOverlappingChunks)
{
    using namespace vizeru::test;
    makeClip(videos.filePath(QStringLiteral("long.mp4")), toneTrackA(150), 150);
    ToolLocator locator({binDir()});
    AudioFingerprinter fp(locator, cache);
    const VideoFile v = clip(QStringLiteral("long.mp4"));
    const auto chunked = fp.fingerprintFile(v.path, v.size, v.modifiedMs(), params());
    ASSERT_EQ(chunked.result.status, AudioFingerprintStatus::ok);
    // Chunks start every 120 s, so 150 s of sound gives one at 0 and one at 120. The overlap
    // lengthens a chunk past the next start but does not move the starts.
    ASSERT_EQ(chunked.result.chunks.size(), 2);
    EXPECT_EQ(chunked.result.chunks[0].timestamp, 0.0);
    EXPECT_EQ(chunked.result.chunks[1].timestamp, 120.0);
    const auto fast =
        fp.fingerprintFile(v.path, v.size, v.modifiedMs(), params(AudioFingerprintMode::fast120));
    ASSERT_EQ(fast.result.chunks.size(), 1);
    // The first 120 seconds only.
    EXPECT_LT(fast.result.chunks[0].fingerprint.size(),
              chunked.result.chunks[0].fingerprint.size() + chunked.result.chunks[1].fingerprint.size());
}

TEST_F(Fingerprinting, ParametersAndFileSelectTheirOwnEntries)
{
    // A counting fingerprinter: every extraction leaves a line behind.
    const QString calls = tools.filePath(QStringLiteral("calls"));
    // The version question is answered before the line that records the arguments, so the file
    // holds extractions alone. The printed object has no timestamp and still counts as a chunk,
    // which makes the result ok and therefore worth caching.
    executableScript(audioTool(), "if [ \"$1\" = -version ]; then echo 'fake 1'; exit 0; fi\n"
                                  "echo \"$@\" >> '" +
                                      calls.toUtf8() +
                                      "'\n"
                                      "echo '{\"fingerprint\": [1, 2, 3]}'\n");
    ToolLocator locator({toolsBase()});
    AudioFingerprinter fp(locator, cache);
    const QString path = QStringLiteral("/v/a.mp4");
    auto run = [&](const AudioFingerprintParams& p, qint64 size, qint64 mtime) {
        return fp.fingerprintFile(path, size, mtime, p).fromCache;
    };
    EXPECT_FALSE(run(params(), 10, 5));
    EXPECT_TRUE(run(params(), 10, 5));
    EXPECT_FALSE(run(params(AudioFingerprintMode::chunked, 120, false), 10, 5)); // overlap off
    EXPECT_FALSE(run(params(AudioFingerprintMode::fast120, 120, true), 10, 5));
    // The argument list is the same for fast120 with and without overlap, but the tags differ, so
    // switching it costs one more extraction and then has an entry of its own.
    EXPECT_FALSE(run(params(AudioFingerprintMode::fast120, 120, false), 10, 5)); // fast120 sees overlap too
    EXPECT_TRUE(run(params(AudioFingerprintMode::fast120, 120, false), 10, 5));
    EXPECT_FALSE(run(params(), 11, 5));
    EXPECT_FALSE(run(params(), 10, 6));
    // Eight calls with two cache hits leave six recorded lines: version checks write none, and a
    // hit starts no extraction.
    EXPECT_EQ(readFile(calls).count('\n'), 6);
}

TEST_F(Fingerprinting, DefinitiveOutcomesAreReusedFailuresAreTriedAgain)
{
    // A cached noAudio entry: the fingerprinter, which would fail loudly, is never started.
    executableScript(audioTool(), "if [ \"$1\" = -version ]; then echo 'fake 1'; exit 0; fi\nexit 7\n");
    ToolLocator locator({toolsBase()});
    AudioFingerprinter fp(locator, cache);
    const AudioFingerprintParams p = params();
    const QString path = QStringLiteral("/v/quiet.mp4");
    // A cache entry written as the fingerprinter writes them, for the file at that time.
    auto storeEntry = [&](const std::string& status, const std::string& error, int mtime) {
        // entryFile() takes size, time and parameters along with the path, so each time value in
        // this test has its own file: 5 for the stored noAudio, 6 for the fresh failure, 7 for the
        // stored one. The text has no schema version, which reading accepts.
        writeFile(fp.entryFile(path, 10, mtime, p),
                  gzipCompress(QByteArray::fromStdString(
                      "{\"status\":\"" + status + "\",\"mode\":\"chunked\",\"chunks\":[],\"error\":\"" +
                      error + "\",\"params_version\":\"" + audioParamsVersion(p).toStdString() +
                      "\",\"file_size\":10,\"file_mtime_ms\":" + std::to_string(mtime) + "}")));
    };
    storeEntry("noAudio", "no audio", 5);
    const auto cached = fp.fingerprintFile(path, 10, 5, p);
    EXPECT_TRUE(cached.fromCache);
    // Had the script been run, its exit code 7 with no output would have given failed, so this
    // status can only come from the stored entry.
    EXPECT_EQ(cached.result.status, AudioFingerprintStatus::noAudio);

    // A fresh failure, with the exit code in its reason, is not cached: the next call runs
    // the tool again.
    const auto failed = fp.fingerprintFile(path, 10, 6, p);
    EXPECT_FALSE(failed.fromCache);
    EXPECT_EQ(failed.result.status, AudioFingerprintStatus::failed);
    EXPECT_EQ(failed.result.error, QStringLiteral("fpcalc returned no output (exit 7)"));
    EXPECT_FALSE(QFileInfo::exists(fp.entryFile(path, 10, 6, p)));
    EXPECT_FALSE(fp.fingerprintFile(path, 10, 6, p).fromCache);

    // A failure an older version kept is not believed either.
    storeEntry("failed", "I/O error", 7);
    // The entry on disk fits in tag, size and time and is readable; its status alone makes the
    // fingerprinter pass over it. The reason below is then the script's, not the stored I/O error.
    const auto retried = fp.fingerprintFile(path, 10, 7, p);
    EXPECT_FALSE(retried.fromCache);
    EXPECT_EQ(retried.result.error, QStringLiteral("fpcalc returned no output (exit 7)"));
}

TEST_F(Fingerprinting, HealthCheckAndToolErrors)
{
    struct Case
    {
        QByteArray body;
        QString error; // empty: the version check passes and the run raises
        QString version;
    };
    // The first script fails when asked for its version, and its error text becomes part of the
    // exception. The second answers with an empty line, which is accepted and named unknown; its
    // later run prints octal 377, the byte 0xff, which cannot occur in UTF-8.
    const Case cases[] = {
        {"echo 'broken install' >&2; exit 3",
         QStringLiteral("Audio fingerprint tool health check failed: broken install"), QString()},
        {"if [ \"$1\" = -version ]; then printf '\\n'; exit 0; fi\nprintf '\\377'", QString(),
         QStringLiteral("unknown")},
    };
    for (const Case& c : cases) {
        executableScript(audioTool(), c.body);
        // The script has just been replaced, so locator and fingerprinter are made anew, and no
        // answer obtained from the previous script can carry over.
        ToolLocator locator({toolsBase()});
        AudioFingerprinter fp(locator, cache);
        if (!c.error.isEmpty()) {
            try {
                fp.audioToolVersion();
                ADD_FAILURE() << "no error";
            } catch (const VizeruError& e) {
                EXPECT_EQ(e.message(), c.error);
            }
            continue;
        }
        EXPECT_EQ(fp.audioToolVersion(), c.version);
        // Malformed output is an error of the run, not an outcome: nothing is cached.
        EXPECT_THROW(fp.fingerprintFile(QStringLiteral("/v/x.mp4"), 1, 1, params()), VizeruError);
        EXPECT_FALSE(QFileInfo::exists(fp.entryFile(QStringLiteral("/v/x.mp4"), 1, 1, params())));
    }
}
