// vizeru-cli against hostile trees and homes: every command ends with its exit code, signals
// end it through its normal clean-up, and what cannot be read is counted, never fatal.
#include "TestEnv.h"
#include "cache/AnalysisCache.h"
#include "common/Gzip.h"
#include "tools/ToolLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using vizeru::test::binDir;
using vizeru::test::readFile;
using vizeru::test::ScopedHome;
using vizeru::test::writeFile;
using Json = nlohmann::ordered_json;

namespace {

constexpr uid_t kNobody = 65534;

struct Limited
{
    bool ended = false; // false: still running at the limit, then killed
    bool crashed = false;
    int code = -1;
    QString out;
    QString err;
};

// Runs a program and gives it a generous limit; a command that never ends fails the test
// instead of hanging the suite.
Limited runWithin(const QString& program, const QStringList& args, const QString& workingDirectory = {},
                  const std::function<void(QProcess&)>& whileRunning = {},
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, args);
    EXPECT_TRUE(process.waitForStarted(30000));
    if (whileRunning)
        whileRunning(process);
    Limited r;
    r.ended = process.waitForFinished(90000);
    if (!r.ended) {
        process.kill();
        process.waitForFinished(10000);
    }
    r.crashed = process.exitStatus() == QProcess::CrashExit;
    r.code = process.exitCode();
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

QString cli()
{
    return binDir() + QStringLiteral("/vizeru-cli");
}

Limited runCliWithin(const QStringList& args, const QString& workingDirectory = {})
{
    return runWithin(cli(), args, workingDirectory);
}

void writeBytes(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

// A folder an unprivileged account can reach, for runs that need permissions to apply: as
// root they run as nobody (root reads everything), otherwise as the caller.
class UnprivilegedTree
{
public:
    UnprivilegedTree() : m_dir(QStringLiteral("/tmp/vizeru-cli-test-XXXXXX"))
    {
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        QDir().mkpath(home());
        QDir().mkpath(tmp());
        giveAway(home());
        giveAway(tmp());
    }
    QString path() const { return m_dir.path(); }
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString tmp() const { return m_dir.path() + QStringLiteral("/tmp"); }

    // Owned by the account that runs the command.
    static void giveAway(const QString& path)
    {
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        }
    }

    Limited run(const QStringList& args) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.insert(QStringLiteral("TMPDIR"), tmp());
        if (::geteuid() != 0)
            return runWithin(cli(), args, {}, {}, env);
        return runWithin(QStringLiteral("setpriv"),
                         QStringList{QStringLiteral("--reuid=%1").arg(kNobody),
                                     QStringLiteral("--regid=%1").arg(kNobody),
                                     QStringLiteral("--clear-groups"), QStringLiteral("--"), cli()} +
                             args,
                         {}, {}, env);
    }

private:
    QTemporaryDir m_dir;
};

Json parseJson(const QString& text)
{
    try {
        return Json::parse(text.toStdString());
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << text.toStdString();
        return Json::object();
    }
}

} // namespace

TEST(CliEnds, EveryCommandEndsWithItsCodeWhenThereIsNothingToDo)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& dir)> fill;
        QStringList args; // "DIR" stands for the folder
        int code;
    };
    const Case cases[] = {
        {"size match, empty folder", [](const QString&) {}, {"detect", "DIR", "--method", "size"}, 0},
        {"hash match, empty folder",
         [](const QString&) {},
         {"detect", "DIR", "--method", "hash", "--json"},
         0},
        {"hash match, no video files",
         [](const QString& d) { writeFile(d + QStringLiteral("/notes.txt"), "x"); },
         {"detect", "DIR", "--method", "hash"},
         0},
        {"hash match, no two files of one size",
         [](const QString& d) {
             writeFile(d + QStringLiteral("/a.mp4"), "1");
             writeFile(d + QStringLiteral("/b.mp4"), "22");
         },
         {"detect", "DIR", "--method", "hash"},
         0},
        {"scan, empty folder", [](const QString&) {}, {"scan", "DIR"}, 0},
        {"cache clear on a fresh home", [](const QString&) {}, {"cache", "clear"}, 0},
        {"cache size on a fresh home", [](const QString&) {}, {"cache", "size"}, 0},
        {"detect, missing folder", [](const QString&) {}, {"detect", "DIR/missing", "--method", "hash"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome home;
        QTemporaryDir dir;
        c.fill(dir.path());
        QStringList args = c.args;
        for (QString& a : args)
            a.replace(QStringLiteral("DIR"), dir.path());
        const Limited r = runCliWithin(args);
        ASSERT_TRUE(r.ended) << "still running at the limit";
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    }
}

TEST(CliEnds, CacheClearThatCannotRemoveAFolderFailsAndEnds)
{
    UnprivilegedTree tree;
    const QString root = tree.home() + QStringLiteral("/.local/share/VantrelVizeruCache");
    const QString family = root + QStringLiteral("/file_hashes/sha256/v1");
    writeFile(family + QStringLiteral("/entry.json.gz"), "x");
    for (QString p = root; p.startsWith(tree.home()) && p != tree.home(); p = QFileInfo(p).path())
        UnprivilegedTree::giveAway(p);
    // The account owns the root but not this folder, which it therefore cannot empty.
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(QFile::encodeName(family).constData(), 0, 0), 0);
    else
        ASSERT_EQ(::chmod(QFile::encodeName(family).constData(), 0555), 0);
    for (const QString& p :
         {root + QStringLiteral("/file_hashes"), root + QStringLiteral("/file_hashes/sha256")})
        UnprivilegedTree::giveAway(p);

    const Limited r = tree.run({QStringLiteral("cache"), QStringLiteral("clear")});
    ::chmod(QFile::encodeName(family).constData(), 0755);
    ASSERT_TRUE(r.ended) << "still running at the limit";
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("Error: "))) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(family + QStringLiteral("/entry.json.gz")));
}

TEST(CliEnds, StopSignalsEndARunThroughItsCleanUp)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ScopedHome home;
        QTemporaryDir dir;
        // Identical sparse files: hashing them whole takes long enough to be interrupted, on no disk space.
        for (const char* name : {"/a.mp4", "/b.mp4", "/c.mp4", "/d.mp4"}) {
            QFile f(dir.path() + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(qint64(8) << 30));
        }
        const Limited r = runWithin(cli(),
                                    {QStringLiteral("detect"), dir.path(), QStringLiteral("--method"),
                                     QStringLiteral("hash"), QStringLiteral("--formats"),
                                     QStringLiteral(".mp4"), QStringLiteral("--json")},
                                    {}, [signal](QProcess& p) {
                                        QThread::msleep(2000);
                                        ::kill(pid_t(p.processId()), signal);
                                    });
        ASSERT_TRUE(r.ended) << "still running at the limit";
        EXPECT_FALSE(r.crashed) << "ended by its own clean-up, not by the signal";
        EXPECT_EQ(r.code, 128 + signal) << r.err.toStdString();
        EXPECT_EQ(r.out, QString()) << "no partial result";
        const QStringList leftovers =
            QDir(home.cacheRoot() + QStringLiteral("/file_hashes/sha256/v1"))
                .entryList({QStringLiteral("*.json.gz.*")}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(CliCacheSize, ARootThatIsAFileIsReportedWithExitOne)
{
    ScopedHome home;
    writeFile(home.cacheRoot(), "a file where the cache folder belongs");
    const Limited r = runCliWithin({QStringLiteral("cache"), QStringLiteral("size")});
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(home.cacheRoot())) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
}

TEST(CliFormats, WithoutAStoredSelectionTheBuiltInFormatsAreUsed)
{
    struct Case
    {
        const char* name;
        QByteArray settings; // empty: no settings file
        int code;
        int files;
    };
    const Case cases[] = {
        {"never ran", {}, 0, 2},
        {"settings without a selection", R"({"locale": "en"})", 0, 2},
        {"every format deselected", R"({"selected_formats": []})", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome home;
        QTemporaryDir dir;
        writeFile(dir.path() + QStringLiteral("/a.mp4"), "1");
        writeFile(dir.path() + QStringLiteral("/b.rmvb"), "1");
        writeFile(dir.path() + QStringLiteral("/c.txt"), "1");
        if (!c.settings.isEmpty())
            writeFile(home.cacheRoot() + QStringLiteral("/settings.json"), c.settings);
        const Limited scan = runCliWithin({QStringLiteral("scan"), dir.path(), QStringLiteral("--json")});
        ASSERT_TRUE(scan.ended);
        EXPECT_EQ(scan.code, c.code) << scan.err.toStdString();
        if (c.code == 0)
            EXPECT_EQ(parseJson(scan.out)["files"].size(), size_t(c.files));
        else
            EXPECT_EQ(scan.err, QStringLiteral("No formats selected.\n"));
        const Limited detect = runCliWithin({QStringLiteral("detect"), dir.path(), QStringLiteral("--method"),
                                             QStringLiteral("size"), QStringLiteral("--json")});
        ASSERT_TRUE(detect.ended);
        EXPECT_EQ(detect.code, c.code) << detect.err.toStdString();
    }
    const Limited help = runCliWithin({QStringLiteral("--help")});
    EXPECT_TRUE(help.out.contains(QStringLiteral("all built-in formats"))) << help.out.toStdString();
}

TEST(CliPaths, ARelativeFolderNeverSharesCacheEntriesWithAnother)
{
    ScopedHome home;
    QTemporaryDir base;
    const QString a = base.path() + QStringLiteral("/A"), b = base.path() + QStringLiteral("/B");
    writeFile(a + QStringLiteral("/x.mp4"), "same");
    writeFile(a + QStringLiteral("/y.mp4"), "same");
    writeFile(b + QStringLiteral("/x.mp4"), "xxxx");
    writeFile(b + QStringLiteral("/y.mp4"), "yyyy");
    // Same names, sizes and times in both folders: only the folder tells them apart.
    for (const char* name : {"/x.mp4", "/y.mp4"})
        for (const QString& folder : {a, b}) {
            utimbuf times{1700000000, 1700000000};
            ASSERT_EQ(::utime(QFile::encodeName(folder + QLatin1String(name)).constData(), &times), 0);
        }
    const QStringList args{QStringLiteral("detect"), QStringLiteral("."), QStringLiteral("--method"),
                           QStringLiteral("hash"), QStringLiteral("--json")};
    const Limited first = runCliWithin(args, a);
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    const Json inA = parseJson(first.out);
    ASSERT_EQ(inA["groups"].size(), 1u);
    std::set<std::string> paths(inA["groups"][0]["files"].begin(), inA["groups"][0]["files"].end());
    EXPECT_EQ(paths, (std::set<std::string>{(a + QStringLiteral("/x.mp4")).toStdString(),
                                            (a + QStringLiteral("/y.mp4")).toStdString()}))
        << "absolute paths";

    const Limited second = runCliWithin(args, b);
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_TRUE(parseJson(second.out)["groups"].empty()) << second.out.toStdString();
}

TEST(CliPaths, NamesThatAreNotUtf8AreLeftOutAndCountedNeverMerged)
{
    ScopedHome home;
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path());
    // Two different files whose names differ only in an invalid byte, and a real pair.
    writeBytes(base + "/a\xff.mp4", "1111");
    writeBytes(base + "/a\xfe.mp4", "2222");
    writeBytes(base + "/c.mp4", "3333");
    writeBytes(base + "/d.mp4", "3333");
    const Limited r = runCliWithin({QStringLiteral("detect"), dir.path(), QStringLiteral("--method"),
                                    QStringLiteral("hash"), QStringLiteral("--json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const Json out = parseJson(r.out);
    ASSERT_EQ(out["groups"].size(), 1u) << r.out.toStdString();
    std::set<std::string> paths(out["groups"][0]["files"].begin(), out["groups"][0]["files"].end());
    EXPECT_EQ(paths, (std::set<std::string>{(dir.path() + QStringLiteral("/c.mp4")).toStdString(),
                                            (dir.path() + QStringLiteral("/d.mp4")).toStdString()}));
    EXPECT_EQ(out["unexamined_files"], 2);
}

TEST(CliScanTrees, UnreadableFoldersAndFilesAreSkippedAndCounted)
{
    UnprivilegedTree tree;
    const QString root = tree.path() + QStringLiteral("/videos");
    writeFile(root + QStringLiteral("/ok/a.mp4"), "aaaa");
    writeFile(root + QStringLiteral("/ok/b.mp4"), "aaaa");
    writeFile(root + QStringLiteral("/ok/locked.mp4"), "aaaa");
    writeFile(root + QStringLiteral("/closed/hidden.mp4"), "1");
    writeFile(root + QStringLiteral("/listable/unstattable.mp4"), "1");
    // Folders the account cannot list, files it cannot stat or read: owned by someone else.
    ::chmod(QFile::encodeName(root + QStringLiteral("/closed")).constData(), 0700);
    ::chmod(QFile::encodeName(root + QStringLiteral("/listable")).constData(), 0744);
    ::chmod(QFile::encodeName(root + QStringLiteral("/ok/locked.mp4")).constData(), 0600);
    if (::geteuid() != 0) {
        ::chmod(QFile::encodeName(root + QStringLiteral("/closed")).constData(), 0000);
        ::chmod(QFile::encodeName(root + QStringLiteral("/listable")).constData(), 0444);
        ::chmod(QFile::encodeName(root + QStringLiteral("/ok/locked.mp4")).constData(), 0000);
    }
    const QString report = tree.tmp() + QStringLiteral("/scan.txt");

    const Limited scan = tree.run(
        {QStringLiteral("scan"), root, QStringLiteral("--json"), QStringLiteral("--report"), report});
    ASSERT_TRUE(scan.ended);
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString();
    const Json out = parseJson(scan.out);
    EXPECT_EQ(out["files"].size(), 3u);
    EXPECT_EQ(out["skipped_folders"], 1);
    EXPECT_EQ(out["unreadable_files"], 1);
    const QByteArray text = readFile(report);
    EXPECT_TRUE(text.contains("Folders skipped (cannot be listed): 1\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Files not examined: 1\n")) << text.toStdString();

    const Limited detect = tree.run({QStringLiteral("detect"), root, QStringLiteral("--method"),
                                     QStringLiteral("hash"), QStringLiteral("--json")});
    ASSERT_EQ(detect.code, 0) << detect.err.toStdString();
    const Json found = parseJson(detect.out);
    EXPECT_EQ(found["groups"].size(), 1u);
    EXPECT_EQ(found["unexamined_files"], 2) << "the file it could not read, and the one it could not stat";
    // The one the method tried is listed with its reason (the scan's own is only counted).
    ASSERT_EQ(found["unexamined"].size(), 1u) << detect.out.toStdString();
    EXPECT_EQ(found["unexamined"][0]["path"], (root + QStringLiteral("/ok/locked.mp4")).toStdString());
    EXPECT_EQ(found["unexamined"][0]["reason"], "could not be read, or changed while it was read");

    // Only the root itself failing fails the scan.
    ::chmod(QFile::encodeName(root).constData(), ::geteuid() == 0 ? 0700 : 0000);
    const Limited rootLocked = tree.run({QStringLiteral("scan"), root});
    ::chmod(QFile::encodeName(root).constData(), 0755);
    EXPECT_EQ(rootLocked.code, 1);
    EXPECT_TRUE(rootLocked.err.contains(QStringLiteral("Directory listing failed")))
        << rootLocked.err.toStdString();
}

TEST(CliScanTrees, ADeepTreeNeedsFewOpenFolders)
{
    ScopedHome home;
    QTemporaryDir dir;
    QString deep = dir.path();
    for (int i = 0; i < 200; ++i)
        deep += QStringLiteral("/d");
    writeFile(deep + QStringLiteral("/bottom.mp4"), "1");
    writeFile(dir.path() + QStringLiteral("/d/top.mp4"), "1");
    const Limited r =
        runWithin(QStringLiteral("prlimit"), {QStringLiteral("--nofile=150:150"), QStringLiteral("--"), cli(),
                                              QStringLiteral("scan"), dir.path(), QStringLiteral("--json")});
    ASSERT_TRUE(r.ended);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const Json out = parseJson(r.out);
    EXPECT_EQ(out["files"].size(), 2u);
    EXPECT_EQ(out["skipped_folders"], 0);
}

TEST(CliTools, ATreePlantedInTheCurrentFolderIsNeitherRunNorTouched)
{
    // A downloads folder with videos and a tools tree: detection run from inside it uses the
    // programs beside the executable only.
    ScopedHome home;
    QTemporaryDir downloads;
    const QString marker = downloads.path() + QStringLiteral("/ran");
    QStringList planted;
    for (const char* relative :
         {"audio/linux/%1/audio-fp", "media/linux/%1/media-proc", "media/linux/%1/media-info"}) {
        const QString tool = downloads.path() + QStringLiteral("/tools/") +
                             QString::fromLatin1(relative).arg(vizeru::hostArchitecture());
        writeFile(tool, "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
        ASSERT_EQ(::chmod(QFile::encodeName(tool).constData(), 0640), 0);
        planted << tool;
    }
    writeFile(downloads.path() + QStringLiteral("/a.mp4"), QByteArray(4000, 'a'));
    writeFile(downloads.path() + QStringLiteral("/b.mp4"), QByteArray(4000, 'b'));
    const Limited r = runCliWithin(
        {QStringLiteral("detect"), QStringLiteral("."), QStringLiteral("--method"), QStringLiteral("audio")},
        downloads.path());
    ASSERT_TRUE(r.ended) << "still running at the limit";
    EXPECT_FALSE(QFileInfo::exists(marker)) << "a planted program ran: " << r.err.toStdString();
    for (const QString& tool : planted) {
        struct stat st
        {
        };
        ASSERT_EQ(::lstat(QFile::encodeName(tool).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << tool.toStdString();
    }
}

TEST(CliHostileCache, EntriesThatAreNotEntriesNeverHangOrExhaustADetection)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& entry, const QString& scratch)> plant;
    };
    const auto symlinkTo = [](const QString& target, const QString& link) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    };
    const auto packed = [](const std::string& json) {
        return vizeru::gzipCompress(QByteArray::fromStdString(json));
    };
    const Case cases[] = {
        {"FIFO", [](const QString& e,
                    const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(e).constData(), 0600), 0); }},
        {"link to a FIFO",
         [&](const QString& e, const QString& scratch) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(scratch + QStringLiteral("/pipe")).constData(), 0600), 0);
             symlinkTo(scratch + QStringLiteral("/pipe"), e);
         }},
        {"link to /dev/zero",
         [&](const QString& e, const QString&) { symlinkTo(QStringLiteral("/dev/zero"), e); }},
        {"folder", [](const QString& e, const QString&) { QDir().mkpath(e + QStringLiteral("/inner")); }},
        // A valid entry claiming the other file's digest, padded to 64 MiB of spaces.
        {"gzip bomb",
         [&](const QString& e, const QString&) {
             writeFile(e, packed(R"({"schema_version":1,"algorithm_version":"sha256-v1","hash":")" +
                                 std::string(64, 'b') + "\"" + std::string(size_t(64) << 20, ' ') + "}"));
         }},
        {"nested 100000 levels",
         [&](const QString& e, const QString&) {
             writeFile(e, packed(R"({"schema_version":1,"x":)" + std::string(100000, '[') +
                                 std::string(100000, ']') + "}"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome home;
        QTemporaryDir dir;
        writeFile(dir.path() + QStringLiteral("/a.mp4"), "same");
        writeFile(dir.path() + QStringLiteral("/b.mp4"), "same");
        const QString path = dir.path() + QStringLiteral("/a.mp4");
        const QFileInfo info(path);
        const QString entry =
            home.cacheRoot() + QStringLiteral("/file_hashes/sha256/v1/") +
            vizeru::AnalysisCache::cacheKey(path, info.size(), info.lastModified().toMSecsSinceEpoch(),
                                            QStringLiteral("sha256-v1")) +
            QStringLiteral(".json.gz");
        QDir().mkpath(QFileInfo(entry).absolutePath());
        c.plant(entry, home.home());
        const Limited r = runCliWithin({QStringLiteral("detect"), dir.path(), QStringLiteral("--method"),
                                        QStringLiteral("hash"), QStringLiteral("--formats"),
                                        QStringLiteral(".mp4"), QStringLiteral("--json")});
        ASSERT_TRUE(r.ended) << "still running at the limit";
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(parseJson(r.out)["groups"].size(), 1u) << "the pair is still found, from the files";
    }
}
