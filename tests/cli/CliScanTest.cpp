// vizeru-cli run as a user runs it: a real process with a private HOME.
#include "TestEnv.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using vizeru::test::CliRun;
using vizeru::test::readFile;
using vizeru::test::runCli;
using vizeru::test::ScopedHome;
using vizeru::test::writeFile;
using Json = nlohmann::ordered_json;

TEST(CliScan, JsonListsFilesInScanOrderWithCounts)
{
    ScopedHome home;
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/a.mp4"), "12345");
    writeFile(dir.path() + QStringLiteral("/sub/B.MKV"), "1");
    writeFile(dir.path() + QStringLiteral("/sub/c.avi"), "1");
    // Every character JSON escapes, and text beyond ASCII.
    const QString odd = QStringLiteral("q\"b\\s\tt\nn\x01\x1f\x7f é 视频.mp4");
    writeFile(dir.path() + QStringLiteral("/") + odd, "123");

    const CliRun run =
        runCli({QStringLiteral("scan"), dir.path() + QStringLiteral("/"), QStringLiteral("--formats"),
                QStringLiteral(".mp4, mkv"), QStringLiteral("--json")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const Json out = Json::parse(run.out.toStdString());
    EXPECT_EQ(run.out.toStdString(), out.dump() + "\n") << "the library's own compact form";
    std::vector<std::string> members;
    for (const auto& item : out.items())
        members.push_back(item.key());
    EXPECT_EQ(members, (std::vector<std::string>{"directory", "files", "format_counts", "duration_ms",
                                                 "skipped_folders", "unreadable_files"}));
    EXPECT_EQ(out["directory"], dir.path().toStdString());
    ASSERT_EQ(out["files"].size(), 3u);
    for (const Json& f : out["files"]) {
        std::vector<std::string> keys;
        for (const auto& item : f.items())
            keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"path", "name", "extension", "size", "modified_ms"}));
        if (f["size"] == 3) {
            EXPECT_EQ(f["name"], odd.toStdString());
        }
        if (f["name"] == "B.MKV") {
            EXPECT_EQ(f["extension"], ".mkv");
            EXPECT_EQ(f["path"], (dir.path() + QStringLiteral("/sub/B.MKV")).toStdString());
            EXPECT_EQ(
                f["modified_ms"],
                QFileInfo(dir.path() + QStringLiteral("/sub/B.MKV")).lastModified().toMSecsSinceEpoch());
        }
    }
    EXPECT_EQ(out["format_counts"], Json::parse(R"({".mkv":1,".mp4":2})"));
    EXPECT_TRUE(out["duration_ms"].is_number());
}

TEST(CliScan, UsesStoredFormatsWithoutTheOption)
{
    ScopedHome home;
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/a.mp4"), "1");
    writeFile(dir.path() + QStringLiteral("/b.ts"), "1");
    writeFile(home.cacheRoot() + QStringLiteral("/settings.json"),
              R"({"selected_formats": [".ts"], "custom_formats": "webm", "custom_formats_enabled": true})");
    const CliRun run = runCli({QStringLiteral("scan"), dir.path(), QStringLiteral("--json")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const Json out = Json::parse(run.out.toStdString());
    ASSERT_EQ(out["files"].size(), 1u);
    EXPECT_EQ(out["files"][0]["name"], "b.ts");
}

TEST(CliScan, ExitCodes)
{
    ScopedHome home;
    QTemporaryDir dir;
    struct Case
    {
        QStringList args;
        int code;
        QString errStart; // empty: any message
    };
    const Case cases[] = {
        {{QStringLiteral("scan"), dir.path() + QStringLiteral("/missing"), QStringLiteral("--formats"),
          QStringLiteral(".mp4")},
         1,
         "Error scanning: Directory does not exist"},
        {{QStringLiteral("scan"), dir.path()}, 0, ""}, // nothing stored yet: the built-in formats
        {{QStringLiteral("scan")}, 2, ""},
        {{QStringLiteral("scan"), dir.path(), QStringLiteral("--formats")},
         2,
         "Option --formats needs a value"},
        {{QStringLiteral("scan"), dir.path(), QStringLiteral("--colour")}, 2, "Unknown option --colour"},
        {{QStringLiteral("frobnicate")}, 2, "Unknown command: frobnicate"},
        {{}, 2, "Usage:"},
        {{QStringLiteral("--help")}, 0, ""},
        {{QStringLiteral("cache"), QStringLiteral("resize")}, 2, "Usage:"},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(c.args);
        EXPECT_EQ(run.code, c.code) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(c.errStart.isEmpty() || run.err.startsWith(c.errStart)) << run.err.toStdString();
    }
    EXPECT_TRUE(runCli({QStringLiteral("--help")}).out.contains("scan DIR"));
}

TEST(CliCache, SizeAndClearUseTheApplicationCache)
{
    ScopedHome home;
    const QString root = home.cacheRoot();
    writeFile(root + QStringLiteral("/settings.json"), R"({"locale": "zh"})"); // 16 bytes
    writeFile(root + QStringLiteral("/file_hashes/sha256/v1/a.json.gz"), QByteArray(100, 'x'));
    writeFile(root + QStringLiteral("/tmp/tmk_pdqf/t.tmk"), QByteArray(50, 'x'));

    CliRun run = runCli({QStringLiteral("cache"), QStringLiteral("size")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("Cache size: 166.0 B (166 bytes)\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("file_hashes/sha256/v1: 100.0 B (100 bytes)"));
    EXPECT_TRUE(run.out.contains("video_hashes/tmk_pdqf/v1: 50.0 B (50 bytes)"));

    run = runCli({QStringLiteral("cache"), QStringLiteral("clear")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/file_hashes/sha256")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/tmp/tmk_pdqf")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/settings.json")));
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash/files/settings.json")))
        << "the settings file goes to the Trash";
}
