// A full disk under the settings, the cache and a report: every write fails with a message
// that says so, nothing already stored is lost or damaged, detection itself still works, and
// once space is freed everything is written again.
#include "LogCapture.h"
#include "SmallFileSystem.h"
#include "TestEnv.h"

#include "cache/AnalysisCache.h"
#include "detection/FileSha256.h"
#include "settings/SettingsStorage.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vizeru::test {
namespace {

QMap<QString, QByteArray> filesBelow(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, readFile(path));
    }
    return files;
}

const char* const kNoSpace = "(OS Error: No space left on device, errno = 28)";

nlohmann::json groupsOf(const CliRun& run)
{
    return nlohmann::json::parse(run.out.toStdString(), nullptr, false)["groups"];
}

TEST(FullDisk, WritesFailClearlyAndKeepWhatWasStoredUntilSpaceIsFreed)
{
    VIZERU_SMALL_FILE_SYSTEM(fs, 2 * 1024 * 1024)
    const QString home = fs.path() + QStringLiteral("/home");
    ScopedEnv homeVar("HOME", home.toUtf8());
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    const QString root = home + QStringLiteral("/.local/share/VantrelVizeruCache");
    const QString videos = fs.path() + QStringLiteral("/videos");
    const QString report = fs.path() + QStringLiteral("/Duplicates.txt");
    const QByteArray same(100 * 1024, 's');
    writeFile(videos + QStringLiteral("/a.mp4"), same);
    writeFile(videos + QStringLiteral("/b.mp4"), same);
    const QStringList detect{QStringLiteral("detect"), videos, QStringLiteral("--method"),
                             QStringLiteral("hash")};

    // With space: settings, cache entries and a report are stored.
    {
        SettingsStorage storage;
        storage.initialise(root);
        storage.set("window_width", 1200.0);
    }
    const CliRun first = runCli(detect + QStringList{QStringLiteral("--report"), report});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    const QMap<QString, QByteArray> stored = filesBelow(root);
    const QByteArray storedReport = readFile(report);
    ASSERT_EQ(stored.size(), 3) << "settings and an entry per video";

    // A new video whose hash cannot be cached once the disk is full.
    writeFile(videos + QStringLiteral("/c.mp4"), same);
    ASSERT_TRUE(fs.fill());

    {
        LogCapture log;
        SettingsStorage storage;
        storage.initialise(root);
        EXPECT_EQ(storage.get("window_width"), Json(1200.0)) << "the stored settings are read as before";
        storage.set("window_width", 1500.0);
        EXPECT_FALSE(storage.save());
        const QString expected =
            QStringLiteral("Error saving settings: Cannot write file, path = '%1/settings.json' ").arg(root) +
            QLatin1String(kNoSpace);
        EXPECT_TRUE(log.contains(expected)) << log.lines().join(QLatin1Char('\n')).toStdString();
    }
    {
        AnalysisCache cache(nullptr, root);
        const QString c = videos + QStringLiteral("/c.mp4");
        const qint64 mtime = QFileInfo(c).lastModified().toMSecsSinceEpoch();
        try {
            writeHashEntry(cache, c, same.size(), mtime, QString(64, QLatin1Char('0')));
            ADD_FAILURE() << "a cache entry was written on a full disk";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(QLatin1String(kNoSpace))) << e.what();
        }
    }

    // Detection still works on a full disk (the cache only saves work); saving its report
    // fails with the reason, and the old report stays.
    const CliRun full = runCli(detect + QStringList{QStringLiteral("--json")});
    ASSERT_EQ(full.code, 0) << full.err.toStdString();
    ASSERT_EQ(groupsOf(full).size(), 1u);
    EXPECT_EQ(groupsOf(full)[0]["files"].size(), 3u);
    const CliRun noReport = runCli(detect + QStringList{QStringLiteral("--report"), report});
    EXPECT_EQ(noReport.code, 1);
    // Its last line; log lines of the failed cache writes come before it.
    EXPECT_TRUE(noReport.err.endsWith(QStringLiteral("\nError saving: Cannot write file, path = '%1' %2\n")
                                          .arg(report, QLatin1String(kNoSpace))))
        << noReport.err.toStdString();

    EXPECT_EQ(filesBelow(root), stored) << "nothing stored was changed, lost or left half-written";
    EXPECT_EQ(readFile(report), storedReport);
    EXPECT_EQ(QDir(fs.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("Duplicates.txt"), QStringLiteral("filler")}))
        << "no temporary file is left beside the report";

    // Space again: the next runs store everything.
    fs.free();
    {
        SettingsStorage storage;
        storage.initialise(root);
        storage.set("window_width", 1500.0);
        EXPECT_TRUE(storage.save());
    }
    const CliRun after = runCli(detect + QStringList{QStringLiteral("--report"), report});
    ASSERT_EQ(after.code, 0) << after.err.toStdString();
    EXPECT_NE(readFile(report), storedReport);
    EXPECT_TRUE(readFile(report).contains("c.mp4"));
    EXPECT_EQ(filesBelow(root).size(), 4) << "the third video's entry is stored now";
    SettingsStorage reread;
    reread.initialise(root);
    EXPECT_EQ(reread.get("window_width"), Json(1500.0));
}

} // namespace
} // namespace vizeru::test
