// The command line killed with SIGKILL at moments spread over a whole run (scanning, hashing
// with cache writes, writing the report), again and again on the same home: after each kill
// the report is the old one or a complete new one, every cache entry is whole, what the kill
// left goes at the next start, and the next run works.
#include "TestEnv.h"

#include "cache/AnalysisCache.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <utime.h>

namespace vizeru::test {
namespace {

// The report without its one line that differs between runs.
QByteArray withoutTiming(QByteArray report)
{
    static const QRegularExpression timing(QStringLiteral("Detection time: \\d+ ms\\n"));
    return QString::fromUtf8(report).remove(timing).toUtf8();
}

void touchAll(const QString& folder, int round)
{
    // New modification times make new cache keys, so every run hashes and writes entries.
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        const time_t when = time_t(1700000000 + round);
        const utimbuf times{when, when};
        ASSERT_EQ(::utime(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &times), 0);
    }
}

TEST(TimedKill, CliKilledAtSpreadMomentsLeavesOldOrNewAndRunsAgain)
{
    ScopedHome home;
    const QString videos = home.home() + QStringLiteral("/videos");
    const QString report = home.home() + QStringLiteral("/Duplicates.txt");
    for (int pair = 0; pair < 3; ++pair) {
        QByteArray content(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
        writeFile(videos + QStringLiteral("/p%1-a.mp4").arg(pair), content);
        writeFile(videos + QStringLiteral("/p%1-b.mp4").arg(pair), content);
    }
    const QStringList detect{QStringLiteral("detect"),   videos,
                             QStringLiteral("--method"), QStringLiteral("hash"),
                             QStringLiteral("--report"), report};
    const QString sha256 = home.cacheRoot() + QStringLiteral("/file_hashes/sha256/v1");

    // A clean run gives the report every completed run writes, and how long a run takes.
    touchAll(videos, 0);
    QElapsedTimer clock;
    clock.start();
    const CliRun clean = runCli(detect);
    const qint64 runNs = clock.nsecsElapsed();
    ASSERT_EQ(clean.code, 0) << clean.err.toStdString();
    const QByteArray complete = withoutTiming(readFile(report));
    ASSERT_TRUE(complete.contains("Total duplicate groups: 3"));

    const QByteArray old = "the report saved before\n";
    constexpr int kKills = 24;
    int killedBeforeTheReport = 0;
    for (int round = 1; round <= kKills; ++round) {
        const std::string where = "kill " + std::to_string(round);
        writeFile(report, old);
        touchAll(videos, round);
        QProcess process;
        process.start(binDir() + QStringLiteral("/vizeru-cli"), detect);
        ASSERT_TRUE(process.waitForStarted());
        // From the start to a little past a whole run.
        QThread::usleep(qulonglong(runNs / 1000 * round / (kKills - 4)));
        process.kill();
        ASSERT_TRUE(process.waitForFinished());

        const QByteArray now = readFile(report);
        if (now == old)
            ++killedBeforeTheReport;
        else
            EXPECT_EQ(withoutTiming(now), complete) << where;
        for (const QString& name : QDir(sha256).entryList(QDir::Files)) {
            const QString path = sha256 + QLatin1Char('/') + name;
            if (!name.endsWith(QStringLiteral(".json.gz"))) {
                // A killed write's temporary: the next start removes it once it is stale.
                const time_t when = time(nullptr) - 11 * 60;
                const utimbuf times{when, when};
                ::utime(QFile::encodeName(path).constData(), &times);
                continue;
            }
            const auto entry = nlohmann::json::parse(gunzip(readFile(path)).toStdString(), nullptr, false);
            EXPECT_TRUE(entry.is_object() && entry.contains("file_size"))
                << where << " " << name.toStdString();
        }

        // The next start: stale temporaries go, and the run works on what the kill left.
        const CliRun next = runCli(detect);
        ASSERT_EQ(next.code, 0) << where << next.err.toStdString();
        EXPECT_EQ(withoutTiming(readFile(report)), complete) << where;
        for (const QString& name : QDir(sha256).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(name.endsWith(QStringLiteral(".json.gz")))
                << where << ": left " << name.toStdString();
    }
    // How the kills fell is for the log only: it depends on the machine's load.
    RecordProperty("kills_before_the_report", killedBeforeTheReport);
    std::printf("%d of %d kills came before the report was replaced\n", killedBeforeTheReport, kKills);
}

} // namespace
} // namespace vizeru::test
