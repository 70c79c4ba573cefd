// The installed tree as a user gets it: `cmake --install` into a temporary prefix, then the
// installed programs run from there with a private HOME, a working folder without tools and a
// PATH that does not reach the build tree, so that they can only find their tools and library
// from their own location.
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

using vizeru::test::writeFile;
using Json = nlohmann::json;

QString arch()
{
    const QString cpu = QSysInfo::currentCpuArchitecture();
    return cpu == QLatin1String("arm64") || cpu == QLatin1String("aarch64") ? QStringLiteral("arm64")
                                                                            : QStringLiteral("x86_64");
}

struct ProgramRun
{
    int code = -1;
    QString out;
    QString err;
};

class InstalledTree : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_prefix = std::make_unique<QTemporaryDir>();
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(VIZERU_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(VIZERU_BUILD_ROOT),
                       QStringLiteral("--prefix"), s_prefix->path()});
        const bool finished = install.waitForFinished(120000);
        s_installLog = QString::fromUtf8(install.readAll());
        s_installed = finished && install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
    }
    static void TearDownTestSuite() { s_prefix.reset(); }

    void SetUp() override { ASSERT_TRUE(s_installed) << s_installLog.toStdString(); }

    static QString prefix(const QString& relative) { return s_prefix->path() + QLatin1Char('/') + relative; }

    // The installed program with nothing of the build around it: a fresh HOME, an empty
    // working folder, the system PATH only. Sanitizer options pass through for checked builds.
    ProgramRun runInstalled(const QString& program, const QStringList& args)
    {
        return runProgram(prefix(QStringLiteral("bin/")) + program, args);
    }

    // The same for a program at any path, with extra environment variables.
    ProgramRun runProgram(const QString& path, const QStringList& args,
                          const QList<std::pair<QString, QString>>& extraEnv = {})
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("TMPDIR"), m_home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QProcessEnvironment parent = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
            if (parent.contains(QLatin1String(name)))
                env.insert(QLatin1String(name), parent.value(QLatin1String(name)));
        for (const auto& [name, value] : extraEnv)
            env.insert(name, value);
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_workDir.path());
        process.start(path, args);
        EXPECT_TRUE(process.waitForFinished(120000)) << path.toStdString();
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // The groups of a JSON detection report as sorted lists of file names.
    static std::vector<std::vector<std::string>> groupNames(const ProgramRun& r)
    {
        std::vector<std::vector<std::string>> groups;
        const Json out = Json::parse(r.out.toStdString(), nullptr, false);
        if (!out.is_object() || !out.contains("groups"))
            return {{"<no report>"}};
        for (const Json& g : out["groups"]) {
            std::vector<std::string> names;
            for (const Json& f : g["files"])
                names.push_back(
                    QFileInfo(QString::fromStdString(f.get<std::string>())).fileName().toStdString());
            std::sort(names.begin(), names.end());
            groups.push_back(names);
        }
        std::sort(groups.begin(), groups.end());
        return groups;
    }

    QTemporaryDir m_home;
    QTemporaryDir m_workDir;

    static inline std::unique_ptr<QTemporaryDir> s_prefix;
    static inline QString s_installLog;
    static inline bool s_installed = false;
};

TEST_F(InstalledTree, LaysOutTheProgramsTheirLibraryTheToolsAndTheDesktopFiles)
{
    const QString tools =
        QStringLiteral("lib/vantrel-vizeru/tools/%1/linux/") + arch() + QStringLiteral("/%2");
    struct Entry
    {
        QString path;
        bool executable;
    };
    std::vector<Entry> entries = {
        {QStringLiteral("bin/vantrel-vizeru"), true},
        {QStringLiteral("bin/vizeru-cli"), true},
        {QStringLiteral("lib/vantrel-vizeru/libvizeru_app.so"), false},
        // Loaded by the programs when first needed (network and archives; SHA-256).
        {QStringLiteral("lib/vantrel-vizeru/libvizeru_online.so"), false},
        {QStringLiteral("lib/vantrel-vizeru/libvizeru_digest.so"), false},
        {tools.arg(QStringLiteral("hash"), QStringLiteral("video-hash")), true},
        {tools.arg(QStringLiteral("hash"), QStringLiteral("hash-query")), true},
        // Links to the system's programs; the check follows them.
        {tools.arg(QStringLiteral("media"), QStringLiteral("media-proc")), true},
        {tools.arg(QStringLiteral("media"), QStringLiteral("media-info")), true},
        {tools.arg(QStringLiteral("audio"), QStringLiteral("audio-fp")), true},
        {tools.arg(QStringLiteral("runtime"), QStringLiteral("node-runtime")), true},
        {QStringLiteral("share/applications/vantrel-vizeru.desktop"), false},
        {QStringLiteral("share/icons/hicolor/scalable/apps/vantrel-vizeru.svg"), false},
    };
#ifdef VIZERU_WITH_FAISS
    entries.push_back({tools.arg(QStringLiteral("hash"), QStringLiteral("hash-query-faiss")), true});
#endif
#ifdef VIZERU_WITH_ONNX_NATIVE
    entries.push_back(
        {tools.arg(QStringLiteral("clip"), QStringLiteral("onnx-native/onnxruntime_binding.node")), false});
#endif
    for (const Entry& e : entries) {
        const QFileInfo info(prefix(e.path));
        EXPECT_TRUE(info.isFile()) << e.path.toStdString();
        EXPECT_EQ(info.isExecutable(), e.executable) << e.path.toStdString();
        // Nothing installed may lead back into the build tree.
        EXPECT_FALSE(
            info.canonicalFilePath().startsWith(QStringLiteral(VIZERU_BUILD_ROOT) + QLatin1Char('/')))
            << e.path.toStdString() << " -> " << info.canonicalFilePath().toStdString();
    }
    // Only the two programs go into the shared bin folder (a package must not put a tools
    // tree or a library there).
    EXPECT_EQ(QDir(prefix(QStringLiteral("bin"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("vantrel-vizeru"), QStringLiteral("vizeru-cli")}));
    // The desktop entry starts the installed program by name, with its icon.
    const QByteArray desktop =
        vizeru::test::readFile(prefix(QStringLiteral("share/applications/vantrel-vizeru.desktop")));
    EXPECT_TRUE(desktop.contains("\nExec=vantrel-vizeru ")) << desktop.toStdString();
    EXPECT_TRUE(desktop.contains("\nIcon=vantrel-vizeru\n")) << desktop.toStdString();
}

TEST_F(InstalledTree, ProgramsStartAndPrintTheirHelp)
{
    struct Case
    {
        QString program;
        QString expected;
    };
    // The application only prints its help, but it has to load its library and Qt first.
    const Case cases[] = {
        {QStringLiteral("vizeru-cli"), QStringLiteral("detect DIR --method")},
        {QStringLiteral("vantrel-vizeru"), QStringLiteral("Folder to scan right away.")},
    };
    for (const Case& c : cases) {
        const ProgramRun r = runInstalled(c.program, {QStringLiteral("--help")});
        EXPECT_EQ(r.code, 0) << c.program.toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.expected)) << c.program.toStdString() << ": " << r.out.toStdString();
    }
}

TEST_F(InstalledTree, DetectsByContentAndWithTheBundledTools)
{
    QTemporaryDir videos;
    // Same size for all three; only two have the same bytes.
    writeFile(videos.filePath(QStringLiteral("a.mp4")), "same bytes");
    writeFile(videos.filePath(QStringLiteral("b.mp4")), "same bytes");
    writeFile(videos.filePath(QStringLiteral("c.mp4")), "other byte");
    QTemporaryDir clips;
    const QString samples = QStringLiteral(VIZERU_FIXTURES_DIR "/tmk-samples/videos/");
    for (const char* name : {"chair-19-sd-bar.mp4", "chair-20-sd-bar.mp4", "doorknob-hd-no-bar.mp4"})
        ASSERT_TRUE(QFile::copy(samples + QLatin1String(name), clips.filePath(QLatin1String(name))));

    using Groups = std::vector<std::vector<std::string>>;
    struct Case
    {
        QString folder;
        QStringList options;
        Groups expected;
    };
    const Case cases[] = {
        {videos.path(), {QStringLiteral("--method"), QStringLiteral("size")}, {{"a.mp4", "b.mp4", "c.mp4"}}},
        {videos.path(), {QStringLiteral("--method"), QStringLiteral("hash")}, {{"a.mp4", "b.mp4"}}},
        // The decoder link and our hashing and query programs, found in the installed tree only.
        {clips.path(),
         {QStringLiteral("--method"), QStringLiteral("visual"), QStringLiteral("--faiss"),
          QStringLiteral("off")},
         {{"chair-19-sd-bar.mp4", "chair-20-sd-bar.mp4"}}},
        // The query program that links FAISS where it is built (the plain one otherwise).
        {clips.path(),
         {QStringLiteral("--method"), QStringLiteral("visual"), QStringLiteral("--faiss"),
          QStringLiteral("on")},
         {{"chair-19-sd-bar.mp4", "chair-20-sd-bar.mp4"}}},
    };
    for (const Case& c : cases) {
        const ProgramRun r = runInstalled(
            QStringLiteral("vizeru-cli"),
            QStringList{QStringLiteral("detect"), c.folder} + c.options +
                QStringList{QStringLiteral("--formats"), QStringLiteral(".mp4"), QStringLiteral("--json")});
        const std::string what = c.options.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.code, 0) << what << ": " << r.err.toStdString();
        EXPECT_EQ(groupNames(r), c.expected) << what << ": " << r.out.toStdString();
    }
    // The run kept its data under the private HOME.
    EXPECT_TRUE(
        QFileInfo(m_home.filePath(QStringLiteral(".local/share/VantrelVizeruCache/video_hashes"))).isDir());
}

TEST_F(InstalledTree, LoadsItsOnDemandLibrariesFromThePrivateFolderOnly)
{
    QTemporaryDir videos;
    writeFile(videos.filePath(QStringLiteral("a.mp4")), "same bytes");
    writeFile(videos.filePath(QStringLiteral("b.mp4")), "same bytes");
    // The program alone in another prefix, with the network library but without the digest one
    // (and nothing on a search path can stand in for it).
    QTemporaryDir partial;
    const QString partialCli = partial.filePath(QStringLiteral("bin/vizeru-cli"));
    const QString online = QStringLiteral("lib/vantrel-vizeru/libvizeru_online.so");
    ASSERT_TRUE(QDir().mkpath(partial.filePath(QStringLiteral("bin"))));
    ASSERT_TRUE(QDir().mkpath(partial.filePath(QStringLiteral("lib/vantrel-vizeru"))));
    ASSERT_TRUE(QFile::copy(prefix(QStringLiteral("bin/vizeru-cli")), partialCli));
    ASSERT_TRUE(QFile::copy(prefix(online), partial.filePath(online)));
    const QString detect = QStringLiteral("detect");
    const QStringList hashRun{detect,
                              videos.path(),
                              QStringLiteral("--method"),
                              QStringLiteral("hash"),
                              QStringLiteral("--formats"),
                              QStringLiteral(".mp4"),
                              QStringLiteral("--json")};
    QStringList sizeRun = hashRun;
    sizeRun[3] = QStringLiteral("size");
    // A port nothing listens on: the refusal comes from Qt Network, inside the online library.
    const QList<std::pair<QString, QString>> closedSite{
        {QStringLiteral("VIZERU_MODEL_SITE_URL"), QStringLiteral("http://127.0.0.1:1")},
        {QStringLiteral("LD_LIBRARY_PATH"), prefix(QStringLiteral("lib/vantrel-vizeru"))}};
    struct Case
    {
        QString program;
        QStringList args;
        int code;
        QString errorText; // in the standard error; empty: none expected
    };
    // In order: the cache starts empty, so the first run has files to hash.
    const Case cases[] = {
        {partialCli, hashRun, 1, QStringLiteral("Cannot load libvizeru_digest.so")},
        {prefix(QStringLiteral("bin/vizeru-cli")), hashRun, 0, {}},
        // Every digest now comes from the cache: nothing to load.
        {partialCli, hashRun, 0, {}},
        {partialCli, sizeRun, 0, {}},
        {prefix(QStringLiteral("bin/vizeru-cli")),
         {QStringLiteral("model"), QStringLiteral("list")},
         1,
         QStringLiteral("Connection refused")},
        {partialCli,
         {QStringLiteral("model"), QStringLiteral("list")},
         1,
         QStringLiteral("Connection refused")},
    };
    for (const Case& c : cases) {
        const ProgramRun r = runProgram(c.program, c.args, closedSite);
        const std::string what = (c.program + QLatin1Char(' ') + c.args.join(QLatin1Char(' '))).toStdString();
        EXPECT_EQ(r.code, c.code) << what << ": " << r.err.toStdString();
        if (c.errorText.isEmpty())
            EXPECT_TRUE(r.err.isEmpty()) << what << ": " << r.err.toStdString();
        else
            EXPECT_TRUE(r.err.contains(c.errorText)) << what << ": " << r.err.toStdString();
    }
}

} // namespace
