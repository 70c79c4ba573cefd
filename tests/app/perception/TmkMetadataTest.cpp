/*
 * Pins down the key and the JSON record that go with one video file: a SHA-1 key made from path,
 * size and modification time, and a metadata record written as compact JSON and read back. The key
 * and writer tests compare against literal digests and bytes, so a change of path cleaning, member
 * order or spacing fails here. The reader tests go through real files in a temporary folder, first
 * with the writer's own output and then with hand-written JSON.
 */
#include "perception/TmkMetadata.h"
#include "TestEnv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vizeru {
namespace {

using test::writeFile;

TEST(TmkHashKey, IsSha1OfAbsolutePathSizeAndTime)
{
    // Reference digests from sha1sum over the exact key text.
    EXPECT_EQ(tmkHashKey(QStringLiteral("/videos/a b.mp4"), 1234, 1700000000123),
              QStringLiteral("fbde2d4338710532ec3986b61c949aa29ddfb961"));
    // A path with doubled slashes and "..", non-ASCII letters, an empty file and a time before
    // 1970 must still give a fixed key.
    EXPECT_EQ(tmkHashKey(QStringLiteral("/videos//x/../视频.mp4"), 0, -5),
              QStringLiteral("51a56c58cb66f0b2810160cd4c83b5a1910a3e87"));
}

TEST(TmkHashKey, RelativePathsAreResolvedAgainstTheWorkingFolder)
{
    QTemporaryDir dir;
    // The working folder belongs to the whole process, so it is put back before the checks and
    // before dir is deleted.
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString relative = tmkHashKey(QStringLiteral("./sub/../clip.mp4"), 10, 20);
    const QString absolute =
        tmkHashKey(QDir(dir.path()).absoluteFilePath(QStringLiteral("clip.mp4")), 10, 20);
    QDir::setCurrent(old);
    EXPECT_EQ(relative, absolute);
    // Size and time take part.
    EXPECT_NE(tmkHashKey(QStringLiteral("/a.mp4"), 10, 20), tmkHashKey(QStringLiteral("/a.mp4"), 11, 20));
    EXPECT_NE(tmkHashKey(QStringLiteral("/a.mp4"), 10, 20), tmkHashKey(QStringLiteral("/a.mp4"), 10, 21));
}

TEST(TmkMetadataJson, CompactWithMembersInOrderAndOptionalOnesOnlyWhenKnown)
{
    TmkMetadata m;
    m.originalPath = QStringLiteral("/v/\"q\" 视频.mp4");
    m.size = 42;
    m.mtimeMs = 1700000000123;
    m.createdAtMs = 1700000009999;
    EXPECT_EQ(tmkMetadataJson(m),
              QByteArray(R"({"schema_version":1,"original_path":"/v/\"q\" 视频.mp4","size":42,)"
                         R"("mtime_ms":1700000000123,"created_at_ms":1700000009999,"algo_version":"v1"})"));
    // Once known, duration_ms appears between mtime_ms and created_at_ms, not at the end.
    m.durationMs = 4000;
    m.ffmpegVersion = QStringLiteral("ffmpeg version 5.1.9");
    m.tmkToolCommit = QStringLiteral("abc");
    EXPECT_EQ(tmkMetadataJson(m),
              QByteArray(
                  R"({"schema_version":1,"original_path":"/v/\"q\" 视频.mp4","size":42,)"
                  R"("mtime_ms":1700000000123,"duration_ms":4000,"created_at_ms":1700000009999,)"
                  R"("algo_version":"v1","ffmpeg_version":"ffmpeg version 5.1.9","tmk_tool_commit":"abc"})"));
}

TEST(ReadTmkMetadata, RoundTripsWhatIsWritten)
{
    QTemporaryDir dir;
    TmkMetadata m;
    m.originalPath = QStringLiteral("/v/a.mp4");
    m.size = 7;
    m.mtimeMs = -3;
    // Zero is a known duration and must come back as 0, not as absent.
    m.durationMs = 0;
    m.createdAtMs = 9;
    m.ffmpegVersion = QStringLiteral("v");
    m.tmkToolCommit = QStringLiteral("c");
    const QString file = dir.filePath(QStringLiteral("k.json"));
    writeFile(file, tmkMetadataJson(m));
    EXPECT_EQ(readTmkMetadata(file), m);
}

TEST(ReadTmkMetadata, DefaultsAndRejections)
{
    struct Case
    {
        const char* name;
        QByteArray content; // empty name of the file: not written at all
        bool readable;
    };
    // A missing member takes its default, but one present with the wrong type rejects the whole
    // file. Null passes only for optional members, and 10.0 is refused although it equals 10.
    const Case cases[] = {
        {"empty object takes every default", "{}", true},
        {"unknown members are ignored", R"({"size":5,"extra":[1,2]})", true},
        {"null optional members are absent", R"({"duration_ms":null,"ffmpeg_version":null})", true},
        {"blank file", " \n\t ", false},
        {"not JSON", "{size:", false},
        {"an array", "[1]", false},
        {"size written as a real number", R"({"size":10.0})", false},
        {"mtime as text", R"({"mtime_ms":"5"})", false},
        {"duration as a real number", R"({"duration_ms":1.5})", false},
        {"path as a number", R"({"original_path":3})", false},
        {"version as a number", R"({"ffmpeg_version":5})", false},
        {"algorithm version null", R"({"algo_version":null})", false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("m.json"));
        writeFile(file, c.content);
        const auto m = readTmkMetadata(file);
        EXPECT_EQ(m.has_value(), c.readable);
    }
    // The table checks only readability; here the values count. "v1" is compared literally because
    // a changed default would still equal TmkMetadata{}.
    writeFile(dir.filePath(QStringLiteral("d.json")), "{}");
    const auto defaults = readTmkMetadata(dir.filePath(QStringLiteral("d.json")));
    ASSERT_TRUE(defaults);
    EXPECT_EQ(*defaults, TmkMetadata{});
    EXPECT_EQ(defaults->algoVersion, QStringLiteral("v1"));
    EXPECT_FALSE(readTmkMetadata(dir.filePath(QStringLiteral("missing.json"))));
}

} // namespace
} // namespace vizeru
