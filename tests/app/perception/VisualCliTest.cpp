/*
 * Runs the detect command of vizeru-cli with the visual method and checks the exit code, the JSON
 * on standard output and what is left in the cache folder. One test goes through a full run on
 * three sample clips, the other through option values that must be turned down. Both work under a
 * ScopedHome, and its cacheRoot is where the settings and the stored hashes are looked for.
 */
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vizeru {
namespace {

using namespace vizeru::test;

const QString kSamples = QStringLiteral(VIZERU_FIXTURES_DIR "/tmk-samples/videos");

TEST(VisualCli, GroupsWithScoresPerFileAndLeavesTheStoredSettingsAlone)
{
    ScopedHome home;
    QTemporaryDir videos;
    for (const char* name : {"chair-19-sd-bar.mp4", "chair-20-sd-bar.mp4", "doorknob-hd-no-bar.mp4"})
        ASSERT_TRUE(QFile::copy(kSamples + QLatin1Char('/') + QLatin1String(name),
                                videos.filePath(QLatin1String(name))));
    const CliRun r = runCli({QStringLiteral("detect"), videos.path(), QStringLiteral("--method"),
                             QStringLiteral("visual"), QStringLiteral("--formats"), QStringLiteral(".mp4"),
                             QStringLiteral("--json"), QStringLiteral("--faiss"), QStringLiteral("off"),
                             QStringLiteral("--c1"), QStringLiteral("0.8"), QStringLiteral("--c2"),
                             QStringLiteral("0.85"), QStringLiteral("--duration-tolerance"),
                             QStringLiteral("10%/2s"), QStringLiteral("--max-matches"), QStringLiteral("5")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject out = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(out.value(QStringLiteral("mode")).toString(), QStringLiteral("videoTmkPdqf"));
    const QJsonArray groups = out.value(QStringLiteral("groups")).toArray();
    // Three clips go in and one group comes out: the two chair clips match, while the doorknob
    // clip matches neither and is not reported as a group of its own.
    ASSERT_EQ(groups.size(), 1) << r.out.toStdString();
    const QJsonObject group = groups.first().toObject();
    QStringList files;
    for (const QJsonValue& f : group.value(QStringLiteral("files")).toArray())
        files << f.toString();
    // Sorted on both sides of the comparison, so the order of the files within the group does not
    // matter.
    files.sort();
    EXPECT_EQ(files, (QStringList{videos.filePath(QStringLiteral("chair-19-sd-bar.mp4")),
                                  videos.filePath(QStringLiteral("chair-20-sd-bar.mp4"))}));
    const QJsonObject details = group.value(QStringLiteral("details")).toObject();
    // The details are keyed by the full path of the file, one entry for each of the two members.
    ASSERT_EQ(details.size(), 2);
    for (const QString& f : files) {
        const QJsonObject d = details.value(f).toObject();
        // The oracle pair of the design notes: c1 0.989, c2 0.991.
        EXPECT_NEAR(d.value(QStringLiteral("c1")).toDouble(), 0.989, 0.01) << f.toStdString();
        EXPECT_NEAR(d.value(QStringLiteral("c2")).toDouble(), 0.991, 0.01) << f.toStdString();
    }

    // The options applied to this run only.
    const QString settings = home.cacheRoot() + QStringLiteral("/settings.json");
    if (QFile::exists(settings)) {
        const QJsonObject stored = QJsonDocument::fromJson(readFile(settings)).object();
        EXPECT_NE(stored.value(QStringLiteral("tmk_c1_threshold")).toDouble(), 0.8);
        EXPECT_NE(stored.value(QStringLiteral("tmk_use_faiss_if_available")).toBool(true), false);
    }
    // Every clip hashed into the user's cache.
    EXPECT_EQ(QDir(home.cacheRoot() + QStringLiteral("/video_hashes/tmk_pdqf/v1"))
                  .entryList({QStringLiteral("*.tmk")}, QDir::Files)
                  .size(),
              3);
}

TEST(VisualCli, BadOptionValuesAreRefused)
{
    ScopedHome home;
    QTemporaryDir videos;
    // In order: a score above 1, a score that is no number, an unknown switch word, a tolerance of
    // 20 without its percent sign, a tolerance of three parts, a negative count, and a valid --c1
    // given together with the hash method, which does not take it.
    const QList<QStringList> cases{
        {QStringLiteral("--method"), QStringLiteral("visual"), QStringLiteral("--c1"), QStringLiteral("1.5")},
        {QStringLiteral("--method"), QStringLiteral("visual"), QStringLiteral("--c2"),
         QStringLiteral("high")},
        {QStringLiteral("--method"), QStringLiteral("visual"), QStringLiteral("--faiss"),
         QStringLiteral("maybe")},
        {QStringLiteral("--method"), QStringLiteral("visual"), QStringLiteral("--duration-tolerance"),
         QStringLiteral("20")},
        {QStringLiteral("--method"), QStringLiteral("visual"), QStringLiteral("--duration-tolerance"),
         QStringLiteral("20%/5s/1s")},
        {QStringLiteral("--method"), QStringLiteral("visual"), QStringLiteral("--max-matches"),
         QStringLiteral("-1")},
        {QStringLiteral("--method"), QStringLiteral("hash"), QStringLiteral("--c1"), QStringLiteral("0.8")},
    };
    for (const QStringList& options : cases) {
        SCOPED_TRACE(options.join(QLatin1Char(' ')).toStdString());
        const CliRun r = runCli(QStringList{QStringLiteral("detect"), videos.path()} + options);
        // A refusal is told apart from a run by code 2, the usage text on the error stream and
        // nothing on standard output, so a reader of the JSON never gets half an answer.
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Usage: vizeru-cli detect"))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

} // namespace
} // namespace vizeru
