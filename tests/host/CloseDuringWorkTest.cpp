// Closing the window in the middle of each kind of long work ends the program soon and
// cleanly: a run of each detection method, a model download from a slow server, and a batch of
// frames for the group cards. Each case starts the window in a child process (the program as a
// person runs it, with real files, real outside programs and a real server on 127.0.0.1),
// which closes its window once the work is well under way; the process must then end with
// code 0 within a limit far above what a clean shutdown takes, so only a hang or a crash
// fails. The child reports whether the work was still going at the close.
#include "SiteServer.h"
#include "TestEnv.h"

#include "cache/AnalysisCache.h"
#include "semantic/ModelStore.h"
#include "tools/ToolLocator.h"
#include "update/WebAddresses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// Far above a clean shutdown (which waits for no more than the end of one decoder or helper
// process that was told to stop): reaching it means the program hung.
constexpr int kShutdownLimitMs = 30'000;

QString childProgram()
{
    return binDir() + QStringLiteral("/close_during_work_child");
}

// A file of the given size that takes no room on disk: it reads as zeros.
void makeSparseFile(const QString& path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
}

QStringList sampleClips()
{
    const QDir videos(QStringLiteral(VIZERU_FIXTURES_DIR "/tmk-samples/videos"));
    QStringList paths;
    for (const QString& name : videos.entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name))
        paths << videos.filePath(name);
    return paths;
}

class CloseDuringWorkTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    SiteServer site;
    ClosedLoopbackPort noUpdates;

    struct Result
    {
        QString closing; // the child's line at the close
        bool finished = false;
        int exitCode = -1;
        QProcess::ExitStatus status = QProcess::CrashExit;
        qint64 shutdownMs = -1;
        QString output;
    };

    // Starts the child on the folder, waits for its close and then for its end.
    Result closeDuring(const QString& kind)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kUpdateManifestEnv), noUpdates.url(QStringLiteral("/update.json")));
        env.insert(QString::fromLatin1(kModelSiteEnv), site.base());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProgram(childProgram());
        child.setArguments({kind, folder.path()});
        child.start();
        Result result;
        if (!child.waitForStarted(30000))
            return result;
        QElapsedTimer clock;
        // Reaching the close may take a while (a scan, the automatic run, the engine's start).
        while (result.closing.isEmpty() && child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(1000);
            while (child.canReadLine()) {
                const QString line = QString::fromUtf8(child.readLine()).trimmed();
                result.output += line + QLatin1Char('\n');
                if (line.startsWith(QLatin1String("closing"))) {
                    result.closing = line;
                    clock.start();
                }
            }
        }
        if (result.closing.isEmpty()) {
            child.waitForFinished(kShutdownLimitMs);
            result.output += QString::fromUtf8(child.readAllStandardError());
            return result;
        }
        result.finished = child.waitForFinished(kShutdownLimitMs);
        result.shutdownMs = clock.elapsed();
        if (!result.finished) {
            child.kill();
            child.waitForFinished(5000);
        }
        result.exitCode = child.exitCode();
        result.status = child.exitStatus();
        result.output += QString::fromUtf8(child.readAllStandardError());
        return result;
    }

    void expectCleanPromptEnd(const Result& r, bool mustBeRunning)
    {
        ASSERT_FALSE(r.closing.isEmpty()) << "the child never reached the close:\n" << r.output.toStdString();
        if (mustBeRunning) {
            EXPECT_EQ(r.closing, QStringLiteral("closing running")) << "the work had ended before the close";
        }
        EXPECT_TRUE(r.finished) << "still running " << kShutdownLimitMs << " ms after the close\n"
                                << r.output.toStdString();
        EXPECT_EQ(r.status, QProcess::NormalExit) << r.output.toStdString();
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        std::printf("closed during %s: ended %lld ms after the close\n", qPrintable(r.closing),
                    static_cast<long long>(r.shutdownMs));
    }

    void copyClips(int copiesOfEach)
    {
        int n = 0;
        for (const QString& clip : sampleClips())
            for (int i = 0; i < copiesOfEach; ++i)
                ASSERT_TRUE(QFile::copy(clip, folder.filePath(QStringLiteral("clip %1.mp4").arg(n++))));
        ASSERT_GT(n, 0) << "no sample clips in " VIZERU_FIXTURES_DIR;
    }
};

// Each method on files that keep it busy for seconds.
TEST_F(CloseDuringWorkTest, ARunOfEachMethod)
{
    struct Case
    {
        const char* kind;
        bool longWork; // sure to be running at the close
    };
    // The size run ends in milliseconds: it is closed right after it starts, whatever it did.
    const Case cases[] = {{"size", false}, {"hash", true}, {"audio", true}, {"visual", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        if (QByteArray(c.kind) == "hash" || QByteArray(c.kind) == "size") {
            // Equal sizes and equal edges: every file is read whole.
            for (int i = 0; i < 4; ++i)
                makeSparseFile(folder.filePath(QStringLiteral("big %1.mp4").arg(i)), 3LL << 30);
        } else {
            copyClips(2);
        }
        expectCleanPromptEnd(closeDuring(QString::fromLatin1(c.kind)), c.longWork);
    }
}

TEST_F(CloseDuringWorkTest, ASemanticRunWithTheTestModel)
{
    const BuiltPackage& built = testPackage();
    ASSERT_FALSE(built.zip.isEmpty());
    site.set(QStringLiteral("/pkg.zip"), {200, "application/zip", built.zip, true, false});
    {
        AnalysisCache cache;
        ToolLocator tools{QStringList{binDir()}};
        ModelStore store(cache, &tools);
        ModelPackage entry;
        entry.id = QStringLiteral("clip-vit-base-patch32");
        entry.version = QStringLiteral("1.0.0");
        entry.platform = QStringLiteral("linux");
        entry.arch = hostArchitecture();
        entry.downloadUrl = site.base() + QStringLiteral("/pkg.zip");
        entry.sha256 = built.sha256;
        entry.sizeBytes = built.size;
        entry.entryPath = QStringLiteral("lib/clip-video-match.mjs");
        store.installPackage(entry);
    }
    copyClips(1);
    expectCleanPromptEnd(closeDuring(QStringLiteral("semantic")), true);
}

TEST_F(CloseDuringWorkTest, AModelDownloadFromASlowServer)
{
    // 8 MiB at 64 KiB per 100 ms: about 13 s to come in, closed after the first pieces.
    const QByteArray body(8 << 20, 'z');
    SiteResponse slow{200, "application/zip", body, true, false};
    slow.trickle = 64 << 10;
    site.set(QStringLiteral("/pkg.zip"), slow);
    site.set(QStringLiteral("/clip/clip-models.json"),
             {200, "application/json",
              manifestWith({packageObject(QStringLiteral("clip-vit-base-patch32"), site.base() + "/pkg.zip",
                                          sha256Hex(body), body.size())}),
              true, false});
    copyClips(1);
    expectCleanPromptEnd(closeDuring(QStringLiteral("download")), true);
}

TEST_F(CloseDuringWorkTest, ABatchOfFramesForTheGroupCards)
{
    // Copies of one clip: one size group of 40 rows, more than the decoder takes in one run.
    const QString clip = sampleClips().value(0);
    ASSERT_FALSE(clip.isEmpty());
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(QFile::copy(clip, folder.filePath(QStringLiteral("copy %1.mp4").arg(i))));
    expectCleanPromptEnd(closeDuring(QStringLiteral("thumbnails")), true);
}

} // namespace

TEST_F(CloseDuringWorkTest, AnExceptionLetThroughByASlotIsLoggedAndTheWindowGoesOn)
{
    copyClips(1);
    const Result r = closeDuring(QStringLiteral("throwing-slot"));
    expectCleanPromptEnd(r, true);
    EXPECT_TRUE(r.output.contains(QStringLiteral("an event handler failed: a slot that throws")))
        << r.output.toStdString();
}
