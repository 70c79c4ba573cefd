// Embeddings: the parser, the script's outcomes, the argument vector and working folder (a
// script written by the test stands in for the Node runtime), and the per-file cache.
#include "SiteServer.h"
#include "TestEnv.h"

#include "cache/AnalysisCache.h"
#include "semantic/ClipEmbedder.h"
#include "tools/ToolLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// Text goes through nlohmann's parser first, which throws its own exception on malformed JSON, so
// the inputs of these tests have to be well-formed; a ManifestTypeError can then only come from
// parseEmbeddingJson.
ClipEmbeddingResult parseText(const char* text)
{
    return parseEmbeddingJson(nlohmann::json::parse(text));
}

} // namespace

TEST(EmbeddingParseTest, MembersAreReadLeniently)
{
    // Each member takes a looser form here: a duration written as a string of digits is read as a
    // number, 7.5 frames round to 8, and "embedding" and "version" are accepted as other spellings
    // of "vector" and "tool_version".
    const ClipEmbeddingResult a = parseText(
        R"({"status":"ok","embedding":[1,2.5],"durationMs":"12345","framesSampled":7.5,"dimension":2,"version":"v9"})");
    EXPECT_TRUE(a.usable());
    EXPECT_EQ(a.vector, QList<double>({1.0, 2.5}));
    EXPECT_EQ(a.durationMs, 12345);
    EXPECT_EQ(a.framesSampled, 8);
    EXPECT_EQ(a.dimension, 2);
    EXPECT_EQ(a.toolVersion, "v9");

    // A null "vector" counts as absent, so "embedding" is used. With both spellings of the
    // duration present, duration_ms wins over the 99, and -2.5 becomes -3: halves round away from
    // zero.
    const ClipEmbeddingResult b =
        parseText(R"({"status":"ok","vector":null,"embedding":[3],"duration_ms":-2.5,
        "durationMs":99,"tool_version":"t","error":"e"})");
    EXPECT_EQ(b.vector, QList<double>({3.0}));
    EXPECT_EQ(b.durationMs, -3);
    EXPECT_EQ(b.toolVersion, "t");
    EXPECT_EQ(b.error, "e");

    // A result is usable only with the exact lower-case status "ok" and a vector that is not
    // empty.
    EXPECT_FALSE(parseText(R"({"vector":[1]})").usable()); // no status
    EXPECT_FALSE(parseText(R"({"status":"OK","vector":[1]})").usable());
    EXPECT_FALSE(parseText(R"({"status":"ok","vector":[]})").usable());
    // A duration that cannot be read, such as a string with an exponent or an array, is dropped
    // without an exception; the result just has no duration.
    EXPECT_FALSE(parseText(R"({"status":"ok","duration_ms":"1e3"})").durationMs);
    EXPECT_FALSE(parseText(R"({"status":"ok","duration_ms":[1]})").durationMs);

    // The vector and the text members are strict where the duration is lenient: a wrong type
    // throws, even for a single element of the vector.
    for (const char* bad :
         {R"({"vector":"1,2"})", R"({"vector":[1,"2"]})", R"({"tool_version":1})", R"({"error":false})"})
        EXPECT_THROW(parseText(bad), ManifestTypeError) << bad;
}

TEST(EmbeddingParseTest, TheScriptsOutcomeBecomesAResult)
{
    struct Case
    {
        qint64 code;
        const char* out;
        const char* err;
        const char* error; // nullptr: usable
    };
    // The rows follow the order of the checks. Code -1 means a timeout and overrides even valid
    // output; another non-zero code reports the trimmed stderr, or the code itself if stderr is
    // empty. With code 0, blank output is refused first, then JSON that is not an object, then a
    // result without a vector. Text on stderr does no harm when the code is 0.
    const Case cases[] = {
        {-1, R"({"status":"ok","vector":[1]})", "", "CLIP embedding timed out."},
        {3, "", "", "CLIP helper failed with exit 3."},
        {1, "", "  model missing \n", "model missing"},
        {0, " \n", "", "CLIP helper returned empty output."},
        {0, "[1,2]", "", "CLIP helper returned invalid JSON."},
        {0, R"({"status":"ok","vector":[]})", "", "CLIP helper did not return an embedding."},
        {0, R"({"status":"failed","error":"no frames"})", "", "no frames"},
        {0, R"({"status":"ok","vector":[1,"x"]})", "", nullptr}, // type error: see below
        {0, R"({"status":"ok","vector":[0.5,0.5],"duration_ms":1000})", "warnings", nullptr},
    };
    for (const Case& c : cases) {
        const ClipEmbeddingResult r =
            interpretHelperOutcome(c.code, QString::fromUtf8(c.out), QString::fromUtf8(c.err));
        // This row has nullptr as its error although it is not usable, so it must be caught before
        // the branch below reads nullptr as success. The type error that parseEmbeddingJson throws
        // arrives here as a failed result.
        if (QByteArray(c.out).contains("\"x\"")) {
            EXPECT_FALSE(r.usable());
            EXPECT_TRUE(r.error && r.error->contains(QLatin1String("expected a number")));
            continue;
        }
        if (c.error) {
            EXPECT_FALSE(r.usable()) << c.out;
            EXPECT_EQ(r.error, QString::fromUtf8(c.error)) << c.out;
            EXPECT_TRUE(r.vector.isEmpty());
            EXPECT_FALSE(r.durationMs);
        } else {
            EXPECT_TRUE(r.usable()) << c.out;
            // Holds for the one row that gets this far; another usable row would need a
            // duration_ms of 1000 as well.
            EXPECT_EQ(r.durationMs, 1000);
        }
    }
    // Not JSON at all: the parser's own message.
    const ClipEmbeddingResult garbage = interpretHelperOutcome(0, QStringLiteral("Segmentation fault"), {});
    EXPECT_FALSE(garbage.usable());
    EXPECT_TRUE(garbage.error && garbage.error->contains(QLatin1String("parse error")))
        << garbage.error->toStdString();
}

TEST(EmbeddingParseTest, TheParametersTag)
{
    // The tag goes into the cache key, so a change of frame count, package id, version or entry
    // path leads to a different record. The install directory is left unset because it is not part
    // of the tag.
    InstalledModelPackage p;
    p.id = QStringLiteral("clip-vit-base-patch32");
    p.version = QStringLiteral("2.0.1");
    p.entryPath = QStringLiteral("lib/clip-video-match.mjs");
    EXPECT_EQ(ClipEmbeddingParams::from(8, p).tag(),
              "clip-v1|frames=8|pkg=clip-vit-base-patch32@2.0.1|lib/clip-video-match.mjs");
}

namespace {

// A tools tree with a fake Node runtime (a shell script written per test) and, optionally,
// the prober. The fake records its arguments, its working folder and each start.
class EmbedderTest : public ::testing::Test
{
protected:
    ScopedHome home;
    QTemporaryDir base;
    QTemporaryDir packageDir;
    // Members are initialised in the order of their declaration, and this one calls
    // home.cacheRoot(), so home has to stay above it.
    AnalysisCache cache{nullptr, home.cacheRoot()};
    // Declared before embedder, which is built from it, so that it is destroyed after it.
    std::unique_ptr<ToolLocator> tools;
    std::unique_ptr<ClipEmbedder> embedder;
    InstalledModelPackage package;
    QString video;

    QString toolDir(const char* kind) const
    {
        return base.path() + QStringLiteral("/tools/") + QLatin1String(kind) + QStringLiteral("/linux/") +
               hostArchitecture();
    }

    void SetUp() override
    {
        writeFile(toolDir("media") + QStringLiteral("/media-proc"), "#!/bin/sh\nexit 0\n");
        package.id = QStringLiteral("clip-vit-base-patch32");
        package.version = QStringLiteral("1.0.0");
        package.entryPath = QStringLiteral("lib/clip-video-match.mjs");
        package.installDirectory = packageDir.path();
        writeFile(packageDir.path() + QStringLiteral("/lib/clip-video-match.mjs"), "");
        video = base.path() + QStringLiteral("/v.mp4");
        // Five bytes, the size the tests pass to embedVideo. The modification time they pass is
        // made up: the cache goes by the arguments, not by the file on disk.
        writeFile(video, "video");
        tools = std::make_unique<ToolLocator>(QStringList{base.path()});
        embedder = std::make_unique<ClipEmbedder>(cache, *tools);
    }

    // body runs after the recording lines; $LOG is the folder of the records.
    void setRuntime(const QString& body)
    {
        const QString log = base.path() + QStringLiteral("/log");
        QDir().mkpath(log);
        // The arguments and the working folder are overwritten at each start, while "runs" gains a
        // line. The log path is filled in before body is appended, so a percent sign in body is
        // left as it is.
        writeFile(
            toolDir("runtime") + QStringLiteral("/node-runtime"),
            (QStringLiteral("#!/bin/sh\nLOG='%1'\nprintf '%s\\n' \"$@\" > \"$LOG/args\"\npwd > \"$LOG/cwd\"\n"
                            "echo run >> \"$LOG/runs\"\n")
                 .arg(log) +
             body)
                .toUtf8());
        // Comes after the write because the file must exist, and the script cannot be started
        // without the execute bit.
        QFile::setPermissions(toolDir("runtime") + QStringLiteral("/node-runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // One entry per line. Skipping empty parts drops the piece after the last newline, but would
    // also hide an empty argument.
    QStringList recorded(const char* name) const
    {
        return QString::fromUtf8(readFile(base.path() + QStringLiteral("/log/") + QLatin1String(name)))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Counts the starts since the fixture was set up; setRuntime does not reset it, so the tests
    // compare running totals.
    int runs() const { return int(recorded("runs").size()); }
};

const char* const kOk =
    "echo '{\"status\":\"ok\",\"vector\":[0.6,0.8],\"duration_ms\":1500,\"frames_sampled\":8,\"dimension\":2,"
    "\"tool_version\":\"fake\"}'\n";

} // namespace

TEST_F(EmbedderTest, TheScriptGetsItsArgumentsAndTheInstallFolder)
{
    setRuntime(QString::fromLatin1(kOk));
    // Twelve frames are asked for and the fake reports eight, yet the result is usable: this
    // method does not hold the count against the request. The refusal of too few frames shows in
    // embedVideo.
    const ClipEmbeddingResult r = embedder->runEmbeddingHelper(video, 12, package, 30);
    ASSERT_TRUE(r.usable()) << r.error.value_or(QString()).toStdString();
    EXPECT_EQ(r.vector, QList<double>({0.6, 0.8}));
    EXPECT_EQ(r.toolVersion, "fake");
    const QString mediaProc = toolDir("media") + QStringLiteral("/media-proc");
    EXPECT_EQ(recorded("args"),
              QStringList({packageDir.path() + QStringLiteral("/lib/clip-video-match.mjs"), "embed",
                           "--input", video, "--ffmpeg", mediaProc, "--frames", "12", "--output", "json"}));
    // The canonical path is compared because the shell may print the resolved folder when the
    // temporary directory is reached through a link.
    EXPECT_EQ(recorded("cwd").value(0), QDir(packageDir.path()).canonicalPath());

    // With the prober in the tree, it comes last.
    writeFile(toolDir("media") + QStringLiteral("/media-info"), "#!/bin/sh\nexit 0\n");
    // A new locator is made once the prober exists, so the result does not depend on what the
    // fixture's locator found earlier.
    ToolLocator withProbe(QStringList{base.path()});
    ClipEmbedder second(cache, withProbe);
    ASSERT_TRUE(second.runEmbeddingHelper(video, 8, package, 30).usable());
    const QStringList args = recorded("args");
    EXPECT_EQ(args.mid(args.size() - 2),
              QStringList({"--ffprobe", toolDir("media") + QStringLiteral("/media-info")}));
}

TEST_F(EmbedderTest, FailuresOfTheScriptAreFailedResults)
{
    struct Case
    {
        const char* body;
        int limit;
        const char* error;
    };
    // The last two rows carry a good vector and are still refused. The one with a single frame has
    // no duration either, but its error names the frames, so the frame count is checked first. In
    // the timeout row, exec puts sleep in place of the shell, so no child process is left behind
    // when it is stopped.
    const Case cases[] = {
        {"exit 3\n", 30, "CLIP helper failed with exit 3."},
        {"echo 'no model' >&2; exit 1\n", 30, "no model"},
        {"exit 0\n", 30, "CLIP helper returned empty output."},
        {"echo '{\"status\":\"ok\",\"vector\":[]}'\n", 30, "CLIP helper did not return an embedding."},
        {"exec sleep 30\n", 1, "CLIP embedding timed out."},
        // The opening frame alone (an earlier script on a file without a header duration).
        {"echo '{\"status\":\"ok\",\"vector\":[0.6,0.8],\"frames_sampled\":1}'\n", 30,
         "CLIP helper sampled 1 of 8 frames."},
        {"echo '{\"status\":\"ok\",\"vector\":[0.6,0.8],\"frames_sampled\":8}'\n", 30,
         "CLIP helper did not report the duration."},
    };
    // All rows share one cache key, so a failure that got stored would turn up in the next row.
    for (const Case& c : cases) {
        setRuntime(QString::fromLatin1(c.body));
        const ClipEmbeddingResult r =
            embedder->embedVideo(video, 5, 1000, package, ClipEmbeddingParams::from(8, package), c.limit);
        EXPECT_FALSE(r.usable()) << c.body;
        EXPECT_EQ(r.error, QString::fromLatin1(c.error)) << c.body;
    }
    // Failed results are never stored.
    EXPECT_EQ(cache.familyByteTotal(CacheFamily::clipEmbeddings), 0);

    // The runtime missing is a failed result too; the decoder missing ends the run.
    QFile::remove(toolDir("runtime") + QStringLiteral("/node-runtime"));
    const ClipEmbeddingResult noNode = embedder->runEmbeddingHelper(video, 8, package, 30);
    EXPECT_TRUE(noNode.error && noNode.error->startsWith(QLatin1String("Bundled Node runtime not found")));
    QFile::remove(toolDir("media") + QStringLiteral("/media-proc"));
    ToolLocator empty(QStringList{base.path()});
    ClipEmbedder withoutDecoder(cache, empty);
    EXPECT_THROW(withoutDecoder.runEmbeddingHelper(video, 8, package, 30), VizeruError);
}

TEST_F(EmbedderTest, UsableResultsAreCachedPerFileStateAndParameters)
{
    setRuntime(QString::fromLatin1(kOk));
    const ClipEmbeddingParams eight = ClipEmbeddingParams::from(8, package);
    const ClipEmbeddingParams twelve = ClipEmbeddingParams::from(12, package);
    ASSERT_TRUE(embedder->embedVideo(video, 5, 1000, package, eight, 30).usable());
    EXPECT_EQ(runs(), 1);
    const ClipEmbeddingResult again = embedder->embedVideo(video, 5, 1000, package, eight, 30);
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(again.vector, QList<double>({0.6, 0.8}));
    EXPECT_EQ(again.durationMs, 1500);

    embedder->embedVideo(video, 5, 2000, package, eight, 30); // modified since
    EXPECT_EQ(runs(), 2);
    // The fake still reports eight frames, so only the start is counted here and the result is not
    // checked.
    embedder->embedVideo(video, 5, 1000, package, twelve, 30);
    EXPECT_EQ(runs(), 3);
    embedder->embedVideo(video, 5, 1000, package, eight, 30); // back to 8: the old record
    EXPECT_EQ(runs(), 3);

    // The record: gzip, members in order.
    const QString file = embedder->cache().entryFile(video, 5, 1000, eight);
    EXPECT_TRUE(
        file.endsWith(AnalysisCache::cacheKey(video, 5, 1000, eight.tag()) + QStringLiteral(".json.gz")));
    // Compared as text, so both the order and the number format count: the result's members first,
    // then the schema, the parameters and the file state.
    EXPECT_EQ(QString::fromUtf8(gunzip(readFile(file))),
              QStringLiteral(
                  "{\"status\":\"ok\",\"vector\":[0.6,0.8],\"duration_ms\":1500,\"frames_sampled\":8,"
                  "\"dimension\":2,\"tool_version\":\"fake\",\"schema_version\":1,\"params_version\":\"%1\","
                  "\"file_size\":5,\"file_mtime_ms\":1000}")
                  .arg(eight.tag()));

    // Records of another schema or other parameters are misses, left in place.
    auto record = ClipEmbeddingCache::recordJson(again, eight, 5, 1000);
    record["schema_version"] = 2;
    AnalysisCache::writeEntry(file, record);
    EXPECT_FALSE(embedder->cache().load(video, 5, 1000, eight));
    // The schema is put back first, so that the next miss is due to the parameters alone.
    record["schema_version"] = 1;
    record["params_version"] = "clip-v1|frames=9|pkg=x";
    AnalysisCache::writeEntry(file, record);
    EXPECT_FALSE(embedder->cache().load(video, 5, 1000, eight));
    EXPECT_TRUE(QFile::exists(file));
    writeFile(file, "not gzip");
    EXPECT_FALSE(embedder->cache().load(video, 5, 1000, eight));

    // A readable record that is not usable is deleted and the script runs again; so is one made
    // of fewer frames than asked for.
    ClipEmbeddingResult unusable;
    // Status ok with an empty vector is not usable. It is put in through store() directly, since
    // embedVideo does not store such a result.
    unusable.status = ClipEmbeddingStatus::ok;
    embedder->cache().store(video, 5, 1000, eight, unusable);
    // A script that fails writes no new record, so the missing file below proves that the old one
    // was deleted.
    setRuntime(QStringLiteral("exit 4\n"));
    EXPECT_FALSE(embedder->embedVideo(video, 5, 1000, package, eight, 30).usable());
    EXPECT_FALSE(QFile::exists(file));
    ClipEmbeddingResult partial = again;
    partial.framesSampled = 1;
    embedder->cache().store(video, 5, 1000, eight, partial);
    // Earlier starts are in the count, so one more than this shows that the partial record was not
    // accepted.
    const int before = runs();
    EXPECT_FALSE(embedder->embedVideo(video, 5, 1000, package, eight, 30).usable());
    EXPECT_EQ(runs(), before + 1);
    EXPECT_FALSE(QFile::exists(file));

    // Size and clearing.
    setRuntime(QString::fromLatin1(kOk));
    embedder->embedVideo(video, 5, 1000, package, eight, 30);
    EXPECT_GT(embedder->cache().semanticCacheSize(), 0);
    embedder->cache().clearSemanticCache();
    EXPECT_EQ(embedder->cache().semanticCacheSize(), 0);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(EmbedderTest, ConcurrentCallersFindThePackagePreparedWhenTheyGoOn)
{
    // A package with its own runtime folder (removed by the preparation) and a native binding
    // that ends up linked to the application's copy.
    QDir().mkpath(packageDir.path() + QStringLiteral("/runtime/deep/deeper"));
    // Many files make the removal slow enough for other threads to arrive while it is under way; a
    // caller let through too early would still see the folder.
    for (int i = 0; i < 200; ++i)
        writeFile(packageDir.path() + QStringLiteral("/runtime/deep/deeper/f%1").arg(i), "x");
    writeFile(packageDir.path() + QStringLiteral("/node_modules/x/onnxruntime_binding.node"), "package copy");
    writeFile(toolDir("clip") + QStringLiteral("/onnx-native/onnxruntime_binding.node"), "application copy");

    std::atomic<int> runtimeSeen{0};
    std::atomic<int> unlinked{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 6; ++t)
        callers.emplace_back([&] {
            // Must not return before the preparation is complete, whichever thread does the work.
            // Each caller looks at the folder right after its own return, and the counters are
            // compared only after all have been joined.
            embedder->preparePackageOnce(packageDir.path());
            if (QFileInfo::exists(packageDir.path() + QStringLiteral("/runtime")))
                ++runtimeSeen;
            if (!QFileInfo(packageDir.path() + QStringLiteral("/node_modules/x/onnxruntime_binding.node"))
                     .isSymLink())
                ++unlinked;
        });
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(runtimeSeen.load(), 0);
    EXPECT_EQ(unlinked.load(), 0);
    EXPECT_EQ(QFileInfo(packageDir.path() + QStringLiteral("/node_modules/x/onnxruntime_binding.node"))
                  .symLinkTarget(),
              toolDir("clip") + QStringLiteral("/onnx-native/onnxruntime_binding.node"));

    // Once per folder: a runtime folder that reappears stays.
    QDir().mkpath(packageDir.path() + QStringLiteral("/runtime"));
    embedder->preparePackageOnce(packageDir.path());
    EXPECT_TRUE(QFileInfo::exists(packageDir.path() + QStringLiteral("/runtime")));
}
