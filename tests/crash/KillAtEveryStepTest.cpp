// Every stored file survives a kill at any step of its write: the writer program is killed
// with SIGKILL before the first and after each file call of one write (creating the temporary file,
// each write of at most a page, fsync, close, rename), and then the file holds exactly the old
// or the new content, whatever was left beside it goes at the next start, and the real
// command line run on that home works. One writer program serves all the kill points of a
// write: each is a child of it that carries on from the write's first file call.
#include "CrashCases.h"
#include "TestEnv.h"
#include "detection/NotDuplicates.h"

#include "cache/AnalysisCache.h"
#include "perception/TmkMetadata.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <utime.h>

namespace vizeru::test::crash {
namespace {

struct WriterRun
{
    bool killed = false;
    int exitCode = -1;
    QStringList log; // "done rename", "kill before write", ...
    QString err;
};

WriterRun runWriter(Kind kind, const Layout& layout, int version, int step = 0, const char* when = "before")
{
    const QString logPath = layout.home + QStringLiteral("/steps.log");
    QFile::remove(logPath);
    QStringList args{QString::fromLatin1(kindName(kind)), layout.home, QString::number(version)};
    if (step > 0)
        args << QString::number(step) << QString::fromLatin1(when) << logPath;
    QProcess process;
    process.start(binDir() + QStringLiteral("/crash_writer"), args);
    EXPECT_TRUE(process.waitForFinished(180000));
    WriterRun run;
    run.killed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.err = QString::fromUtf8(process.readAllStandardError());
    run.log = QString::fromUtf8(readFile(logPath)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

// One writer program for all the kill points of a write: it does what comes before the write's
// first file call once (reading the settings, hashing a video) and then starts a child for
// each kill point, which carries on from there (see armFanOut).
class FanOutWriter
{
public:
    FanOutWriter(Kind kind, const Layout& layout, int version)
        : m_log(layout.home + QStringLiteral("/steps.log"))
    {
        m_process.start(binDir() + QStringLiteral("/crash_writer"),
                        {QString::fromLatin1(kindName(kind)), layout.home, QString::number(version),
                         QStringLiteral("fanout"), m_log});
        m_ready = readLine() == QLatin1String("ready");
    }
    ~FanOutWriter()
    {
        m_process.write("end\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The writer stopped at the first file call of its write.
    bool ready() const { return m_ready; }
    std::string err() { return QString::fromUtf8(m_process.readAllStandardError()).toStdString(); }

    // A child killed at that step, or exiting when the write had fewer steps.
    WriterRun kill(int step, const char* when)
    {
        QFile::remove(m_log);
        m_process.write(QByteArray::number(step) + ' ' + when + '\n');
        const QString answer = readLine();
        WriterRun run;
        run.killed = answer == QLatin1String("killed 9");
        run.exitCode = answer.startsWith(QLatin1String("exit ")) ? answer.mid(5).toInt() : -1;
        run.err = answer + QLatin1Char('\n') + QString::fromUtf8(m_process.readAllStandardError());
        run.log = QString::fromUtf8(readFile(m_log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return run;
    }

private:
    QString readLine()
    {
        QDeadlineTimer deadline(180000);
        while (!m_process.canReadLine() && m_process.waitForReadyRead(int(deadline.remainingTime()))) {
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QString m_log;
    QProcess m_process;
    bool m_ready = false;
};

// How many renames of the armed write took place before the kill.
int renamesDone(const WriterRun& run)
{
    return int(run.log.count(QStringLiteral("done rename")) +
               run.log.count(QStringLiteral("kill after rename")));
}

qint64 mtimeMs(const QString& path)
{
    return QFileInfo(path).lastModified().toMSecsSinceEpoch();
}

// The version (0 old, 1 new) the kind's file holds, read back as the next start reads it;
// nothing when it holds neither (missing, damaged, a mix).
std::optional<int> storedVersion(Kind kind, const Layout& layout)
{
    const QString a = layout.videoA();
    const qint64 size = QFileInfo(a).size();
    AnalysisCache cache(nullptr, layout.cacheRoot);
    for (int v : {0, 1}) {
        switch (kind) {
        case Kind::settings:
            if (QFile::exists(layout.target(kind)) &&
                readFile(layout.target(kind)) == SettingsStorage::encode(settingsMap(v)))
                return v;
            break;
        case Kind::sha256: {
            const auto record = readHashRecord(cache, a, size, mtimeMs(a));
            const HashRecord expected = hashRecord(a, v);
            if (record && record->digest == expected.digest && record->edge == expected.edge)
                return v;
            break;
        }
        case Kind::audio: {
            const auto entry =
                readAudioEntry(layout.target(kind), QStringLiteral("fpcalc-chunked-test"), size, mtimeMs(a));
            if (entry && entry->status == AudioFingerprintStatus::ok &&
                entry->chunks == audioResult(v).chunks)
                return v;
            break;
        }
        case Kind::clip: {
            const auto entry = ClipEmbeddingCache(cache).load(a, size, mtimeMs(a), clipParams());
            if (entry && entry->vector == clipResult(v).vector)
                return v;
            break;
        }
        case Kind::report:
            if (QFile::exists(layout.report) && readFile(layout.report) == reportText(v))
                return v;
            break;
        case Kind::decisions: {
            const QList<NotDuplicateDecision> read = NotDuplicateStore(layout.target(kind)).decisions();
            const QList<DuplicateGroup> groups = dismissedGroups();
            if (read.size() == v + 1 &&
                std::all_of(groups.begin(), groups.begin() + v + 1, [&](const DuplicateGroup& g) {
                    return NotDuplicateStore(layout.target(kind)).covers(g);
                }))
                return v;
            break;
        }
        case Kind::tmk:
            break;
        }
    }
    return std::nullopt;
}

// Regular files in a folder (no subfolders).
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

void ageBy(const QString& path, int seconds)
{
    const QFileInfo info(path);
    const time_t when = time_t(info.lastModified().toSecsSinceEpoch() - seconds);
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0) << path.toStdString();
}

// Files a killed write left beside the ones that belong there must be recognised and removed
// by the start-up sweep once they are old enough; the stored files themselves stay.
void expectStraysSwept(const QString& root, const QStringList& folders, const QSet<QString>& keep,
                       const std::string& where)
{
    // Stored files of other videos (the command line's own entries) are no strays.
    static const QRegularExpression stored(
        QStringLiteral("^([0-9a-f]{40,64}\\.(json\\.gz|json|tmk|seq)|settings\\.json)$"));
    QStringList strays;
    for (const QString& folder : folders)
        for (const QString& name : filesIn(folder))
            if (!keep.contains(folder + QLatin1Char('/') + name) && !stored.match(name).hasMatch())
                strays << folder + QLatin1Char('/') + name;
    // Past every age the sweep waits for (a day for scratch files).
    for (const QString& stray : strays)
        ageBy(stray, 25 * 60 * 60);
    AnalysisCache::removeStaleTemporaries(root);
    for (const QString& stray : strays)
        EXPECT_FALSE(QFileInfo::exists(stray)) << where << ": left behind " << stray.toStdString();
    for (const QString& kept : keep)
        EXPECT_TRUE(QFileInfo::exists(kept)) << where << ": swept away " << kept.toStdString();
}

// Where to kill around a step. Nothing touches the files between one counted call and the
// next, so a kill just before a call leaves what a kill just after the one before leaves:
// before the first call and after each one reaches every point of the write.
std::vector<const char*> killPoints(int step)
{
    if (step == 1)
        return {"before", "after"};
    return {"after"};
}

class KillAtEveryStep : public ::testing::TestWithParam<Kind>
{
protected:
    void SetUp() override
    {
        // Two equal videos and one other: the hash method groups a and b.
        const QByteArray content = randomBytes(300 * 1024);
        writeFile(layout.videoA(), content);
        writeFile(layout.videoB(), content);
        writeFile(layout.videoC(), randomBytes(1000));
    }

    static QByteArray randomBytes(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        return bytes;
    }

    // Every file below the home, names and contents (the step log aside): two equal
    // fingerprints are the same home to the command line.
    QByteArray homeFingerprint() const
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QStringList files;
        QDirIterator it(layout.home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString& file : std::as_const(files)) {
            if (file == layout.home + QStringLiteral("/steps.log"))
                continue;
            const QByteArray content = readFile(file);
            hash.addData(file.toUtf8() + '\0' + QByteArray::number(content.size()) + '\0');
            hash.addData(content);
        }
        return hash.result();
    }

    // The real command line on this home: it starts on whatever the kill left and works. Most
    // kills leave one of a few homes, byte for byte; the command line runs once on each of them.
    void expectCliWorks(Kind kind, int version, const std::string& where)
    {
        const QByteArray fingerprint = homeFingerprint();
        if (m_workedOn.contains(fingerprint))
            return;
        runCliOnHome(kind, version, where);
        if (!::testing::Test::HasFailure())
            m_workedOn.insert(fingerprint);
    }

    void runCliOnHome(Kind kind, int version, const std::string& where)
    {
        if (kind == Kind::settings) {
            // The stored formats decide what the scan lists: .mp4, or .mp4 and .mkv.
            const CliRun r = runCli({QStringLiteral("scan"), layout.videos, QStringLiteral("--json")});
            ASSERT_EQ(r.code, 0) << where << r.err.toStdString();
            const auto out = nlohmann::json::parse(r.out.toStdString());
            EXPECT_EQ(out["files"].size(), version ? 3u : 2u) << where;
            return;
        }
        const CliRun r = runCli({QStringLiteral("detect"), layout.videos, QStringLiteral("--method"),
                                 QStringLiteral("hash"), QStringLiteral("--formats"), QStringLiteral(".mp4"),
                                 QStringLiteral("--json")});
        ASSERT_EQ(r.code, 0) << where << r.err.toStdString();
        const auto out = nlohmann::json::parse(r.out.toStdString());
        ASSERT_EQ(out["groups"].size(), 1u) << where << r.out.toStdString();
        EXPECT_EQ(out["groups"][0]["files"].size(), 2u) << where;
    }

    ScopedHome home;
    Layout layout{home.home()};
    QSet<QByteArray> m_workedOn; // fingerprints of homes the command line worked on
};

TEST_P(KillAtEveryStep, FileIsOldOrNewAndTheNextStartWorks)
{
    const Kind kind = GetParam();
    QDir().mkpath(QFileInfo(layout.report).absolutePath());
    ASSERT_EQ(runWriter(kind, layout, 0).exitCode, 0);
    ASSERT_EQ(storedVersion(kind, layout), 0);
    const QString target = layout.target(kind);
    FanOutWriter writer(kind, layout, 1);
    ASSERT_TRUE(writer.ready()) << writer.err();

    QSet<QString> stepNames;
    bool completed = false;
    for (int step = 1; step < 64 && !completed; ++step) {
        for (const char* when : killPoints(step)) {
            const std::string where =
                std::string(kindName(kind)) + " step " + std::to_string(step) + " " + when;
            // Every run starts from the old content.
            ASSERT_NO_THROW(writeVersion(kind, layout, 0)) << where;
            const WriterRun run = writer.kill(step, when);
            if (!run.killed) {
                // Fewer steps than that: the write completed.
                ASSERT_EQ(run.exitCode, 0) << where << run.err.toStdString();
                EXPECT_EQ(storedVersion(kind, layout), 1) << where;
                completed = true;
                continue;
            }
            ASSERT_FALSE(run.log.isEmpty()) << where;
            stepNames.insert(run.log.last().section(QLatin1Char(' '), 2));
            const int expected = renamesDone(run) > 0 ? 1 : 0;
            EXPECT_EQ(storedVersion(kind, layout), expected)
                << where << ": " << run.log.join(", ").toStdString();

            if (kind == Kind::report) {
                // A report sits in the user's own folder, which no start sweeps: at most the
                // temporary of the killed write is left beside it.
                for (const QString& name : filesIn(QFileInfo(target).absolutePath())) {
                    if (name != QFileInfo(target).fileName()) {
                        EXPECT_TRUE(name.startsWith(QStringLiteral("Duplicates.txt.")) && name.size() == 21)
                            << where << ": " << name.toStdString();
                    }
                }
                continue;
            }
            expectStraysSwept(layout.cacheRoot, {QFileInfo(target).absolutePath()}, {target}, where);
            if (kind == Kind::settings) {
                SettingsStorage storage;
                storage.initialise(layout.cacheRoot);
                EXPECT_EQ(storage.map(), settingsMap(expected)) << where;
                EXPECT_TRUE(QDir(layout.cacheRoot).entryList({QStringLiteral("*.damaged")}).isEmpty())
                    << where;
            }
            expectCliWorks(kind, expected, where);
        }
    }
    EXPECT_TRUE(completed) << "the write never completed";
    // The kills reached the steps that matter; a writer that bypassed the counted calls would
    // make this whole test see nothing.
    for (const char* name : {"mkostemp", "write", "close", "rename"})
        EXPECT_TRUE(stepNames.contains(QLatin1String(name))) << kindName(kind) << " never killed at " << name;
    if (kind == Kind::settings || kind == Kind::report || kind == Kind::decisions) {
        EXPECT_TRUE(stepNames.contains(QStringLiteral("fsync")))
            << "a user's file is flushed before its rename";
    }
}

// The visual method's files: the frame sequence and the hash file (moved into place from the
// scratch folder) and then its metadata, which alone makes the hash count as stored. A hash file is already
// there and its metadata lost, as after a kill between the two; hashing again must never leave the hash file
// missing or partial, nor metadata without it.
TEST(KillAtEveryStepTmk, HashFileStaysWholeAndMetadataComesLast)
{
    ScopedHome home;
    const Layout layout(home.home());
    layout.makeClips();
    // The writer hashes the clip and stops where it is about to move the new hash file into
    // place; its first child goes all the way and stores the pair.
    FanOutWriter writer(Kind::tmk, layout, 1);
    ASSERT_TRUE(writer.ready()) << writer.err();
    const WriterRun stored = writer.kill(64, "before");
    ASSERT_FALSE(stored.killed);
    ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();
    const QString hashFile = layout.target(Kind::tmk);
    const QString metadata = hashFile.chopped(4) + QStringLiteral(".json");
    const QByteArray hash = readFile(hashFile);
    ASSERT_GT(hash.size(), 0);
    ASSERT_TRUE(QFileInfo::exists(metadata));
    AnalysisCache cache(nullptr, layout.cacheRoot);
    const QString scratch = cache.scratchFolder(CacheFamily::tmkPdqf);
    const qint64 size = QFileInfo(layout.clip()).size();

    QSet<QString> stepNames;
    bool completed = false;
    for (int step = 1; step < 64 && !completed; ++step) {
        for (const char* when : killPoints(step)) {
            const std::string where = "tmk step " + std::to_string(step) + " " + when;
            // The hash file is there and its metadata lost, as after a kill between the two.
            ASSERT_TRUE(!QFileInfo::exists(metadata) || QFile::remove(metadata)) << where;
            const WriterRun run = writer.kill(step, when);
            if (!run.killed) {
                ASSERT_EQ(run.exitCode, 0) << where << run.err.toStdString();
                completed = true;
            } else {
                ASSERT_FALSE(run.log.isEmpty()) << where;
                stepNames.insert(run.log.last().section(QLatin1Char(' '), 2));
            }
            EXPECT_EQ(readFile(hashFile), hash) << where << ": " << run.log.join(", ").toStdString();
            // The frame sequence, the hash, then the metadata are moved into place.
            const bool metadataStored = !run.killed || renamesDone(run) >= 3;
            EXPECT_EQ(QFileInfo::exists(metadata), metadataStored)
                << where << ": " << run.log.join(", ").toStdString();
            if (QFileInfo::exists(metadata)) {
                // Stored metadata vouches for the frame sequence too.
                EXPECT_GT(QFileInfo(hashFile.chopped(4) + QStringLiteral(".seq")).size(), 0) << where;
                const auto m = readTmkMetadata(metadata);
                ASSERT_TRUE(m) << where;
                EXPECT_EQ(m->size, size) << where;
            }
            QSet<QString> keep{hashFile};
            if (metadataStored)
                keep.insert(metadata);
            expectStraysSwept(layout.cacheRoot, {QFileInfo(hashFile).absolutePath(), scratch}, keep, where);
            // Without its metadata the hash counts as missing: that is the state each round
            // starts from, and the round that completes stores the pair.
        }
    }
    EXPECT_TRUE(completed) << "the write never completed";
    for (const char* name : {"rename", "write", "close"})
        EXPECT_TRUE(stepNames.contains(QLatin1String(name))) << "never killed at " << name;

    // The command line finds the pair of clips with the hash stored through all of that.
    const CliRun r =
        runCli({QStringLiteral("detect"), layout.clips, QStringLiteral("--method"), QStringLiteral("visual"),
                QStringLiteral("--faiss"), QStringLiteral("off"), QStringLiteral("--json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const auto out = nlohmann::json::parse(r.out.toStdString());
    ASSERT_EQ(out["groups"].size(), 1u) << r.out.toStdString();
    EXPECT_EQ(out["groups"][0]["files"].size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(StoredFiles, KillAtEveryStep,
                         ::testing::Values(Kind::settings, Kind::sha256, Kind::audio, Kind::clip,
                                           Kind::report, Kind::decisions),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(kindName(info.param));
                         });

} // namespace
} // namespace vizeru::test::crash
