#include "tools/ToolLocator.h"
#include "TestEnv.h"
#include "ToolScripts.h"
#include "common/VizeruError.h"
#include "tools/ToolRunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <thread>
#include <vector>

using namespace vizeru;
using namespace std::chrono_literals;
using vizeru::test::ScopedEnv;
using vizeru::test::writeFile;
using vizeru::test::writeScript;

namespace {

QString arch()
{
    return hostArchitecture();
}

// A search base with a tools tree made by the test.
class Base
{
public:
    QString path() const { return m_dir.path(); }
    QString tool(const QString& kind, const QString& name) const
    {
        return QStringLiteral("%1/tools/%2/linux/%3/%4").arg(m_dir.path(), kind, arch(), name);
    }
    QString add(const QString& kind, const QString& name, const QByteArray& body = "exit 0")
    {
        return writeScript(tool(kind, name), body);
    }

private:
    QTemporaryDir m_dir;
};

QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const VizeruError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(ToolLocator, HostArchitectureNamesTheRunningCpu)
{
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    const QString machine = QString::fromLatin1(u.machine);
    const QString expected = machine == QLatin1String("aarch64") || machine == QLatin1String("arm64")
                                 ? QStringLiteral("arm64")
                                 : QStringLiteral("x86_64");
    EXPECT_EQ(hostArchitecture(), expected);
}

TEST(ToolLocator, FirstBaseWinsAndOnlyRegularFilesCount)
{
    Base first, second;
    const QString inFirst = first.add(QStringLiteral("media"), QStringLiteral("media-proc"));
    second.add(QStringLiteral("media"), QStringLiteral("media-proc"));
    const QString onlySecond = second.add(QStringLiteral("hash"), QStringLiteral("video-hash"));
    // A folder where a tool should be is not the tool.
    QDir().mkpath(first.tool(QStringLiteral("hash"), QStringLiteral("video-hash")));

    ToolLocator locator({first.path(), second.path()});
    const QStringList media = {QStringLiteral("tools"), QStringLiteral("media"), QStringLiteral("linux"),
                               arch(), QStringLiteral("media-proc")};
    EXPECT_EQ(locator.locateTool(media), inFirst);
    EXPECT_EQ(locator.mediaProcPath(), inFirst);
    EXPECT_EQ(locator.videoHashPath(), onlySecond);
    EXPECT_EQ(locator.locateTool({QStringLiteral("tools"), QStringLiteral("nothing")}), std::nullopt);
}

TEST(ToolLocator, TheWorkingDirectoryComesBeforeTheExecutablesFolderAndTheInstalledTree)
{
    Base here;
    const QString local = here.add(QStringLiteral("media"), QStringLiteral("media-proc"));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(here.path()));
    ToolLocator locator;
    const QStringList bases = locator.searchBases();
    const QString found = locator.mediaProcPath();
    QDir::setCurrent(previous);
    ASSERT_EQ(bases.size(), 3);
    const QString exeFolder = QFileInfo(vizeru::test::binDir()).canonicalFilePath();
    EXPECT_EQ(QFileInfo(bases[1]).canonicalFilePath(), exeFolder);
    // The installed layout: <prefix>/bin/<program> with the tools under <prefix>/lib/vantrel-vizeru.
    EXPECT_EQ(bases[2], QDir::cleanPath(exeFolder + QStringLiteral("/../lib/vantrel-vizeru")));
    EXPECT_EQ(QFileInfo(found).canonicalFilePath(), QFileInfo(local).canonicalFilePath());
}

TEST(ToolLocator, PreparationMakesTheToolAndItsLibraryFolderExecutable)
{
    Base base;
    const QString tool = base.tool(QStringLiteral("hash"), QStringLiteral("hash-query"));
    const QString libFile = base.tool(QStringLiteral("hash"), QStringLiteral("lib/sub/libx.so"));
    writeFile(tool, "#!/bin/sh\nexit 0\n");
    writeFile(libFile, "not really a library");
    QFile(tool).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QFile(libFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    ToolLocator locator({base.path()});
    EXPECT_EQ(locator.hashQueryPath(false), tool);
    EXPECT_TRUE(QFileInfo(tool).isExecutable());
    EXPECT_TRUE(QFileInfo(libFile).isExecutable());
    EXPECT_EQ(runTool(tool, {}, 30s).exitCode, 0);
}

TEST(ToolLocator, MissingToolsRaiseTheirMessagesWithTheArchitecture)
{
    Base empty;
    ToolLocator locator({empty.path()});
    const QString a = arch();
    struct Case
    {
        std::function<void()> call;
        QString message;
    };
    const Case cases[] = {
        {[&] { locator.mediaProcPath(); },
         QStringLiteral("media-proc not found under tools/media/linux/%1.").arg(a)},
        {[&] { locator.videoHashPath(); },
         QStringLiteral("video-hash not found under tools/hash/linux/%1.").arg(a)},
        {[&] { locator.hashQueryPath(true); },
         QStringLiteral("hash-query not found under tools/hash/linux/%1.").arg(a)},
        {[&] { locator.nodeRuntimePath(); },
         QStringLiteral("Bundled Node runtime not found (tools/runtime/linux/%1/node-runtime). Ensure the "
                        "\"Bundle Tools\" build phase copies it into the app.")
             .arg(a)},
        {[&] { locator.checkHashingTools(); },
         QStringLiteral("Missing video-hash, media-proc. Please bundle them under tools/.")},
        {[&] { locator.checkQueryTool(false); },
         QStringLiteral("Missing hash-query. Please bundle it under tools/hash/linux/%1.").arg(a)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.call), c.message);
    EXPECT_EQ(locator.mediaInfoPath(), std::nullopt);
    EXPECT_EQ(locator.onnxBindingPath(), std::nullopt);

    // Only the missing ones are named.
    empty.add(QStringLiteral("hash"), QStringLiteral("video-hash"));
    EXPECT_EQ(errorOf([&] { locator.checkHashingTools(); }),
              QStringLiteral("Missing media-proc. Please bundle them under tools/."));
    empty.add(QStringLiteral("media"), QStringLiteral("media-proc"));
    EXPECT_EQ(errorOf([&] { locator.checkHashingTools(); }), QStringLiteral("(no error)"));
}

TEST(ToolLocator, RememberedPathsAndRetriedMisses)
{
    Base base;
    ToolLocator locator({base.path()});
    // A miss of the optional prober is looked up again next time.
    EXPECT_EQ(locator.mediaInfoPath(), std::nullopt);
    const QString info = base.add(QStringLiteral("media"), QStringLiteral("media-info"));
    EXPECT_EQ(locator.mediaInfoPath(), info);

    // Found paths are kept for the process even when the file goes away.
    const QString proc = base.add(QStringLiteral("media"), QStringLiteral("media-proc"));
    const QString hash = base.add(QStringLiteral("hash"), QStringLiteral("video-hash"));
    EXPECT_EQ(locator.mediaProcPath(), proc);
    EXPECT_EQ(locator.videoHashPath(), hash);
    QFile::remove(proc);
    QFile::remove(hash);
    EXPECT_EQ(locator.mediaProcPath(), proc);
    EXPECT_EQ(locator.videoHashPath(), hash);

    // The Node runtime is looked up at every call.
    const QString node = base.add(QStringLiteral("runtime"), QStringLiteral("node-runtime"));
    EXPECT_EQ(locator.nodeRuntimePath(), node);
    QFile::remove(node);
    EXPECT_THROW(locator.nodeRuntimePath(), VizeruError);
}

TEST(ToolLocator, QueryProgramPrefersFaissOnlyWhenAskedAndPresent)
{
    Base plainOnly;
    const QString plain = plainOnly.add(QStringLiteral("hash"), QStringLiteral("hash-query"));
    ToolLocator a({plainOnly.path()});
    EXPECT_EQ(a.hashQueryPath(true), plain);
    EXPECT_NO_THROW(a.checkQueryTool(true));

    Base both;
    const QString plain2 = both.add(QStringLiteral("hash"), QStringLiteral("hash-query"));
    const QString faiss = both.add(QStringLiteral("hash"), QStringLiteral("hash-query-faiss"));
    ToolLocator b({both.path()});
    EXPECT_EQ(b.hashQueryPath(false), plain2);
    EXPECT_EQ(b.hashQueryPath(true), faiss);
}

TEST(ToolLocator, AudioCommandFallsBackToFpcalcOnThePath)
{
    {
        Base bundled;
        const QString fp = bundled.add(QStringLiteral("audio"), QStringLiteral("audio-fp"));
        ToolLocator locator({bundled.path()});
        EXPECT_EQ(locator.audioToolCommand(), fp);
    }
    Base empty;
    {
        // Debian's fpcalc is on the path here; the choice is then kept for the process.
        ToolLocator locator({empty.path()});
        EXPECT_EQ(locator.audioToolCommand(), QStringLiteral("fpcalc"));
        empty.add(QStringLiteral("audio"), QStringLiteral("audio-fp"));
        EXPECT_EQ(locator.audioToolCommand(), QStringLiteral("fpcalc"));
        QFile::remove(empty.tool(QStringLiteral("audio"), QStringLiteral("audio-fp")));
    }
    {
        QTemporaryDir nothing;
        ScopedEnv path("PATH", nothing.path().toUtf8());
        ToolLocator locator({empty.path()});
        EXPECT_EQ(errorOf([&] { locator.audioToolCommand(); }),
                  QStringLiteral("Audio fingerprint tool not found. Please ensure it is bundled under "
                                 "tools/audio/linux/%1/.")
                      .arg(arch()));
    }
}

TEST(ToolLocator, DurationProbe)
{
    Base base;
    const QString argsFile = base.path() + QStringLiteral("/args");
    struct Case
    {
        QByteArray print;
        int exit;
        std::optional<qint64> ms;
    };
    const Case cases[] = {
        {"12.3456", 0, 12346},     {"0.0005", 0, 1},       {" 300.000000\n", 0, 300000},
        {"N/A", 0, std::nullopt},  {"0", 0, std::nullopt}, {"-1.5", 0, std::nullopt},
        {"12.5", 1, std::nullopt}, {"", 0, std::nullopt},  {"inf", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        base.add(QStringLiteral("media"), QStringLiteral("media-info"),
                 "printf '%s\\n' \"$@\" > '" + argsFile.toUtf8() + "'\nprintf '" + c.print + "'\nexit " +
                     QByteArray::number(c.exit));
        ToolLocator locator({base.path()});
        EXPECT_EQ(locator.probeDurationMs(QStringLiteral("/v/a clip.mp4")), c.ms) << c.print.constData();
    }
    EXPECT_EQ(vizeru::test::readFile(argsFile),
              "-v\nerror\n-select_streams\nv:0\n-show_entries\nformat=duration\n-of\n"
              "default=noprint_wrappers=1:nokey=1\n/v/a clip.mp4\n");

    Base none;
    EXPECT_EQ(ToolLocator({none.path()}).probeDurationMs(QStringLiteral("/v/a.mp4")), std::nullopt);
}

TEST(ToolLocator, BuildTreeHoldsTheRealPrograms)
{
    // The build links the system programs into the tools tree beside the executables.
    ToolLocator locator({vizeru::test::binDir()});
    const auto version = locator.mediaProcVersion();
    ASSERT_TRUE(version.has_value());
    EXPECT_TRUE(version->startsWith(QStringLiteral("ffmpeg version"))) << version->toStdString();
    ASSERT_TRUE(locator.mediaInfoPath().has_value());
    EXPECT_TRUE(QFileInfo(locator.audioToolCommand()).isExecutable());
    EXPECT_TRUE(QFileInfo(locator.nodeRuntimePath()).isExecutable());
    EXPECT_NO_THROW(locator.checkHashingTools());

    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("two seconds.mp4"));
    const ToolRunResult made =
        runTool(locator.mediaProcPath(),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:rate=10:duration=2"),
                 QStringLiteral("-y"), clip},
                120s);
    ASSERT_EQ(made.exitCode, 0) << made.stdErr.toStdString();
    EXPECT_EQ(locator.probeDurationMs(clip), 2000);
    EXPECT_EQ(locator.probeDurationMs(dir.filePath(QStringLiteral("missing.mp4"))), std::nullopt);
}

TEST(ToolLocator, VersionIsOneSharedRequest)
{
    struct Case
    {
        QByteArray body;
        std::optional<QString> version;
    };
    const Case cases[] = {
        {"printf '\\n  first line\\r\\nsecond\\n'", QStringLiteral("first line")},
        {"printf 'v1\\n'; exit 1", std::nullopt},
        {"printf '   \\n'", std::nullopt},
    };
    for (const Case& c : cases) {
        Base base;
        const QString counter = base.path() + QStringLiteral("/calls");
        base.add(QStringLiteral("media"), QStringLiteral("media-proc"),
                 "echo x >> '" + counter.toUtf8() + "'\nsleep 0.2\n" + c.body);
        ToolLocator locator({base.path()});
        std::vector<std::optional<QString>> seen(4);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < seen.size(); ++t)
            threads.emplace_back([&, t] { seen[t] = locator.mediaProcVersion(); });
        for (std::thread& t : threads)
            t.join();
        for (const auto& v : seen)
            EXPECT_EQ(v, c.version);
        EXPECT_EQ(locator.mediaProcVersion(), c.version);
        EXPECT_EQ(vizeru::test::readFile(counter), "x\n") << "one run for every caller";
    }
    Base empty;
    EXPECT_EQ(ToolLocator({empty.path()}).mediaProcVersion(), std::nullopt);
}

TEST(ToolLocator, AliasOfADecoderPathWithSpaces)
{
    QTemporaryDir tmp;
    ScopedEnv tmpdir("TMPDIR", tmp.path().toUtf8());
    const QString folder = ToolLocator::aliasFolder();
    ASSERT_TRUE(folder.startsWith(tmp.path()));

    // No space: unchanged, and the first caller's answer holds for the process.
    ToolLocator plain;
    EXPECT_EQ(plain.mediaProcAlias(QStringLiteral("/opt/vizeru/media-proc")),
              QStringLiteral("/opt/vizeru/media-proc"));
    EXPECT_EQ(plain.mediaProcAlias(QStringLiteral("/Apps/Vantrel Vizeru/media-proc")),
              QStringLiteral("/opt/vizeru/media-proc"));
    EXPECT_FALSE(QFileInfo::exists(folder));

    const QString target = QStringLiteral("/Apps/Vantrel Vizeru/media-proc");
    const QString alias =
        folder + QStringLiteral("/media-proc-") +
        QString::fromLatin1(
            QCryptographicHash::hash(target.toUtf8(), QCryptographicHash::Sha1).toHex().left(24));
    auto linkTarget = [](const QString& p) { return QFileInfo(p).symLinkTarget(); };

    ToolLocator spaced;
    EXPECT_EQ(spaced.mediaProcAlias(target), alias);
    EXPECT_TRUE(QFileInfo(alias).isSymLink());
    EXPECT_EQ(linkTarget(alias), target);

    // A link pointing elsewhere is replaced, a stale script removed, a plain file replaced.
    QFile::remove(alias);
    ASSERT_TRUE(QFile::link(QStringLiteral("/elsewhere"), alias));
    writeFile(alias + QStringLiteral(".sh"), "old");
    EXPECT_EQ(makeMediaProcAlias(target), alias);
    EXPECT_EQ(linkTarget(alias), target);
    EXPECT_FALSE(QFileInfo::exists(alias + QStringLiteral(".sh")));
    QFile::remove(alias);
    writeFile(alias, "regular");
    EXPECT_EQ(makeMediaProcAlias(target), alias);
    EXPECT_TRUE(QFileInfo(alias).isSymLink());
    // A matching link is reused as it is.
    EXPECT_EQ(makeMediaProcAlias(target), alias);
    EXPECT_EQ(linkTarget(alias), target);
}

TEST(ToolLocator, AliasFailureStaysTheAnswer)
{
    QTemporaryDir tmp;
    ScopedEnv tmpdir("TMPDIR", tmp.path().toUtf8());
    // A file where the alias folder belongs: the folder cannot be made.
    writeFile(ToolLocator::aliasFolder(), "in the way");
    ToolLocator locator;
    EXPECT_THROW(locator.mediaProcAlias(QStringLiteral("/a b/media-proc")), VizeruError);
    QFile::remove(ToolLocator::aliasFolder());
    EXPECT_THROW(locator.mediaProcAlias(QStringLiteral("/a b/media-proc")), VizeruError);
}
