/*
 * Builds small tools trees out of shell scripts and checks what a ToolLocator makes of them: which
 * base wins, which answers it keeps, what a miss raises, and how a decoder path with spaces gets a
 * link without them. Base owns one such tree, and a test hands its path to a locator, then changes
 * the files and asks again. Remembered answers belong to one locator, so a test that needs a fresh
 * lookup creates a new one. TMPDIR, PATH and the working folder belong to the whole process and
 * must be set before the locator call that depends on them.
 */
#include "tools/ToolLocator.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "ToolScripts.h"
#include "audio/AudioFingerprinter.h"
#include "common/VizeruError.h"
#include "media/DurationProbe.h"
#include "perception/VisualTools.h"
#include "semantic/SemanticTools.h"
#include "tools/ToolRunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vizeru;
using namespace std::chrono_literals;
using vizeru::test::LogCapture;
using vizeru::test::ScopedEnv;
using vizeru::test::writeFile;
using vizeru::test::writeScript;

namespace {

// The trees and the expected messages take their folder name from the code under test, so only the
// comparison with uname in the first test checks it independently.
QString arch()
{
    return hostArchitecture();
}

// A search base with a tools tree made by the test.
class Base
{
public:
    QString path() const { return m_dir.path(); }
    // Only composes the path and creates nothing. On x86_64, tool("hash", "video-hash") gives
    // <base>/tools/hash/linux/x86_64/video-hash. The name may hold subfolders, as
    // "lib/sub/libx.so" does below.
    QString tool(const QString& kind, const QString& name) const
    {
        return QStringLiteral("%1/tools/%2/linux/%3/%4").arg(m_dir.path(), kind, arch(), name);
    }
    // The body is shell text. The default just succeeds, which is enough where a tool is looked up
    // or checked for presence but its output does not matter.
    QString add(const QString& kind, const QString& name, const QByteArray& body = "exit 0")
    {
        return writeScript(tool(kind, name), body);
    }

private:
    // Deletes the whole tree on destruction, so a Base has to outlive the lookups and runs that
    // use it.
    QTemporaryDir m_dir;
};

// The permission bits as the file system holds them (a link itself is not followed).
mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. A
    // failed lstat gives 0, which matches none of the modes expected below, so a vanished file
    // fails the comparison too.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Turns the outcome of a call into text that can be compared. Any exception other than VizeruError
// passes through and fails the test.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const VizeruError& e) {
        return e.message();
    }
    // A fixed text for success lets a test expect "no error" with the same comparison it uses for
    // messages.
    return QStringLiteral("(no error)");
}

} // namespace

TEST(ToolLocator, HostArchitectureNamesTheRunningCpu)
{
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    const QString machine = QString::fromLatin1(u.machine);
    // Both spellings of 64-bit ARM map to one folder name. Every other machine name is expected to
    // give x86_64.
    const QString expected = machine == QLatin1String("aarch64") || machine == QLatin1String("arm64")
                                 ? QStringLiteral("arm64")
                                 : QStringLiteral("x86_64");
    EXPECT_EQ(hostArchitecture(), expected);
}

// media-proc exists in both bases, so the order of the list decides. video-hash is a file only in
// the second base, and the folder of that name in the first must not end the search.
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
    EXPECT_EQ(locator.require(videoHashTool()), onlySecond);
    // locateTool reports a miss as an empty optional, where require raises an error.
    EXPECT_EQ(locator.locateTool({QStringLiteral("tools"), QStringLiteral("nothing")}), std::nullopt);
}

TEST(ToolLocator, ATreeInTheWorkingFolderIsNeitherRunNorTouched)
{
    // A downloads folder holding a tools tree: the user stands in it and starts the program.
    Base planted;
    const QString marker = planted.path() + QStringLiteral("/ran");
    // The script leaves the marker file if it is ever started, and its output begins like a real
    // version line, so the prefix check alone would not tell the two apart.
    const QByteArray body = "touch '" + QFile::encodeName(marker) + "'\nprintf 'ffmpeg version planted\\n'";
    QStringList plantedTools;
    for (const auto& [kind, name] : {std::pair{"media", "media-proc"}, std::pair{"media", "media-info"},
                                     std::pair{"audio", "audio-fp"}, std::pair{"hash", "video-hash"}}) {
        const QString tool = planted.add(QLatin1String(kind), QLatin1String(name), body);
        // Without the execute bit, any preparation of these files by the locator would show up as
        // a changed mode at the end.
        ASSERT_EQ(::chmod(QFile::encodeName(tool).constData(), 0640), 0);
        plantedTools << tool;
    }
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(planted.path()));
    // Created after the change of folder and without a list of bases, so the locator has to choose
    // its own places while the planted tree is the working folder.
    ToolLocator locator;
    const QStringList bases = locator.searchBases();
    const QString decoder = locator.mediaProcPath();
    const auto version = locator.mediaProcVersion();
    const QString fingerprinter = locator.require(audioFingerprintTool());
    const auto hasher = locator.find(videoHashTool());
    // The answers are collected first and checked only after the folder is restored: a failing
    // ASSERT returns at once and would leave the later tests in the planted folder.
    QDir::setCurrent(previous);

    // Our own places only: the executable's folder, then the installed tree
    // (<prefix>/bin/<program> with the tools under <prefix>/lib/vantrel-vizeru).
    const QString exeFolder = QFileInfo(vizeru::test::binDir()).canonicalFilePath();
    ASSERT_EQ(bases.size(), 2);
    EXPECT_EQ(QFileInfo(bases[0]).canonicalFilePath(), exeFolder);
    EXPECT_EQ(bases[1], QDir::cleanPath(exeFolder + QStringLiteral("/../lib/vantrel-vizeru")));
    // The folder is resolved rather than the tool itself, because the tools in the build tree are
    // links to system programs and would resolve to somewhere outside it.
    for (const QString& found : {decoder, fingerprinter, hasher.value_or(QString())})
        EXPECT_TRUE(QFileInfo(QFileInfo(found).absolutePath())
                        .canonicalFilePath()
                        .startsWith(exeFolder + QLatin1Char('/')))
            << found.toStdString();
    ASSERT_TRUE(version.has_value());
    EXPECT_TRUE(version->startsWith(QStringLiteral("ffmpeg version"))) << version->toStdString();
    EXPECT_NE(*version, QStringLiteral("ffmpeg version planted"));
    EXPECT_FALSE(QFileInfo::exists(marker)) << "a planted program ran";
    for (const QString& tool : plantedTools)
        EXPECT_EQ(modeOf(tool), 0640u) << tool.toStdString();
}

// Looking a tool up also sets the execute bit on it and on the files below the lib folder beside
// it, at any depth tried here, but leaves the targets of links alone.
TEST(ToolLocator, PreparationMakesTheToolAndItsLibraryFolderExecutable)
{
    Base base;
    const QString tool = base.tool(QStringLiteral("hash"), QStringLiteral("hash-query"));
    const QString libFile = base.tool(QStringLiteral("hash"), QStringLiteral("lib/sub/libx.so"));
    writeFile(tool, "#!/bin/sh\nexit 0\n");
    writeFile(libFile, "not really a library");
    // Read and write for the owner only, so the execute bits checked below can have come from
    // nowhere but the locator.
    QFile(tool).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QFile(libFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    // Links in the tree may point anywhere: what they name is not ours to change.
    QTemporaryDir outside;
    const QString foreignTool = outside.filePath(QStringLiteral("tool"));
    const QString foreignLib = outside.filePath(QStringLiteral("lib.so"));
    for (const QString& f : {foreignTool, foreignLib}) {
        writeFile(f, "#!/bin/sh\nexit 0\n");
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0600), 0);
    }
    // One link stands in for a tool and the other lies in the lib folder, so both paths of the
    // preparation meet a link.
    ASSERT_TRUE(QFile::link(foreignTool, base.tool(QStringLiteral("hash"), QStringLiteral("video-hash"))));
    ASSERT_TRUE(QFile::link(foreignLib, base.tool(QStringLiteral("hash"), QStringLiteral("lib/linked.so"))));

    ToolLocator locator({base.path()});
    EXPECT_EQ(locator.require(hashQueryTool()), tool);
    EXPECT_TRUE(QFileInfo(tool).isExecutable());
    EXPECT_TRUE(QFileInfo(libFile).isExecutable());
    // Starting the script shows that the bit is enough to run it, not merely that it is set.
    EXPECT_EQ(runTool(tool, {}, 30s).exitCode, 0);
    // The linked tool is still found, although its target has no execute bit and must keep mode
    // 0600.
    EXPECT_TRUE(locator.find(videoHashTool()).has_value());
    for (const QString& f : {foreignTool, foreignLib})
        EXPECT_EQ(modeOf(f), 0600u) << f.toStdString();
}

// Pins the exact texts, including the architecture. One locator and one base serve the whole test,
// so files added later also show that the earlier misses were not kept.
TEST(ToolLocator, MissingToolsRaiseTheirMessagesWithTheArchitecture)
{
    Base empty;
    ToolLocator locator({empty.path()});
    const std::shared_ptr<VisualTools> visual = locatorVisualTools(locator);
    const QString a = arch();
    struct Case
    {
        std::function<void()> call;
        QString message;
    };
    // Asking for the faiss variant still names plain hash-query when both are absent.
    // checkHashingTools collects all its missing tools in one message instead of stopping at the
    // first.
    const Case cases[] = {
        {[&] { locator.mediaProcPath(); },
         QStringLiteral("media-proc not found under tools/media/linux/%1.").arg(a)},
        {[&] { locator.require(videoHashTool()); },
         QStringLiteral("video-hash not found under tools/hash/linux/%1.").arg(a)},
        {[&] { visual->hashQueryPath(true); },
         QStringLiteral("hash-query not found under tools/hash/linux/%1.").arg(a)},
        {[&] { locator.require(nodeRuntimeTool()); },
         QStringLiteral("Bundled Node runtime not found (tools/runtime/linux/%1/node-runtime). Ensure the "
                        "\"Bundle Tools\" build phase copies it into the app.")
             .arg(a)},
        {[&] { visual->checkHashingTools(); },
         QStringLiteral("Missing video-hash, media-proc. Please bundle them under tools/.")},
        {[&] { visual->checkQueryTool(false); },
         QStringLiteral("Missing hash-query. Please bundle it under tools/hash/linux/%1.").arg(a)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.call), c.message);
    // For these tools a miss is an ordinary answer, not an error.
    EXPECT_EQ(locator.mediaInfoPath(), std::nullopt);
    EXPECT_EQ(locator.find(onnxBindingTool()), std::nullopt);

    // Only the missing ones are named.
    empty.add(QStringLiteral("hash"), QStringLiteral("video-hash"));
    EXPECT_EQ(errorOf([&] { visual->checkHashingTools(); }),
              QStringLiteral("Missing media-proc. Please bundle them under tools/."));
    empty.add(QStringLiteral("media"), QStringLiteral("media-proc"));
    EXPECT_EQ(errorOf([&] { visual->checkHashingTools(); }), QStringLiteral("(no error)"));

    // The table holds the locator's own tools and those its users declared, each once.
    QStringList declared;
    for (const ToolDescriptor& tool : locator.declaredTools())
        declared << tool.name;
    // The comparison covers order as well as content. audio-fp is not in the list, and no call in
    // this test asks for it.
    EXPECT_EQ(declared, (QStringList{"media-proc", "media-info", "video-hash", "hash-query",
                                     "hash-query-faiss", "node-runtime", "onnx-binding"}));
}

// The same locator is used throughout, because the difference between kept and repeated lookups
// shows only within one object.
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
    EXPECT_EQ(locator.require(videoHashTool()), hash);
    QFile::remove(proc);
    QFile::remove(hash);
    // A remembered path is returned without a new look at the disk, so callers can receive the
    // path of a file that no longer exists.
    EXPECT_EQ(locator.mediaProcPath(), proc);
    EXPECT_EQ(locator.require(videoHashTool()), hash);

    // The Node runtime is looked up at every call.
    const QString node = base.add(QStringLiteral("runtime"), QStringLiteral("node-runtime"));
    EXPECT_EQ(locator.require(nodeRuntimeTool()), node);
    QFile::remove(node);
    EXPECT_THROW(locator.require(nodeRuntimeTool()), VizeruError);
}

TEST(ToolLocator, QueryProgramPrefersFaissOnlyWhenAskedAndPresent)
{
    Base plainOnly;
    const QString plain = plainOnly.add(QStringLiteral("hash"), QStringLiteral("hash-query"));
    ToolLocator a({plainOnly.path()});
    // Asking for faiss is a preference: with only the plain program present, the path falls back
    // to it and the check passes as well.
    EXPECT_EQ(locatorVisualTools(a)->hashQueryPath(true), plain);
    EXPECT_NO_THROW(locatorVisualTools(a)->checkQueryTool(true));

    Base both;
    const QString plain2 = both.add(QStringLiteral("hash"), QStringLiteral("hash-query"));
    const QString faiss = both.add(QStringLiteral("hash"), QStringLiteral("hash-query-faiss"));
    ToolLocator b({both.path()});
    // Having the faiss program is not enough; it is used only when the caller asks for it.
    EXPECT_EQ(locatorVisualTools(b)->hashQueryPath(false), plain2);
    EXPECT_EQ(locatorVisualTools(b)->hashQueryPath(true), faiss);
}

TEST(ToolLocator, AudioCommandFallsBackToFpcalcOnThePath)
{
    {
        Base bundled;
        const QString fp = bundled.add(QStringLiteral("audio"), QStringLiteral("audio-fp"));
        ToolLocator locator({bundled.path()});
        // The bundled program comes before an fpcalc on the path.
        EXPECT_EQ(locator.require(audioFingerprintTool()), fp);
    }
    Base empty;
    {
        // Debian's fpcalc is on the path here; the choice is then kept for the process.
        ToolLocator locator({empty.path()});
        // The fallback is the bare command name, not a full path, so whoever starts it relies on
        // PATH.
        EXPECT_EQ(locator.require(audioFingerprintTool()), QStringLiteral("fpcalc"));
        empty.add(QStringLiteral("audio"), QStringLiteral("audio-fp"));
        EXPECT_EQ(locator.require(audioFingerprintTool()), QStringLiteral("fpcalc"));
        // The next block uses the same base and must find no bundled program there.
        QFile::remove(empty.tool(QStringLiteral("audio"), QStringLiteral("audio-fp")));
    }
    {
        QTemporaryDir nothing;
        // PATH now names an empty folder, so fpcalc cannot be found either and the lookup has to
        // fail.
        ScopedEnv path("PATH", nothing.path().toUtf8());
        ToolLocator locator({empty.path()});
        EXPECT_EQ(errorOf([&] { locator.require(audioFingerprintTool()); }),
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
    // Seconds become milliseconds, rounded to the nearest: 12.3456 s is 12345.6 ms and gives
    // 12346, and 0.0005 s is 0.5 ms and gives 1. Surrounding blanks are ignored. Zero, negative,
    // infinite, empty or non-numeric output gives no duration, and neither does a readable number
    // with exit code 1.
    const Case cases[] = {
        {"12.3456", 0, 12346},     {"0.0005", 0, 1},       {" 300.000000\n", 0, 300000},
        {"N/A", 0, std::nullopt},  {"0", 0, std::nullopt}, {"-1.5", 0, std::nullopt},
        {"12.5", 1, std::nullopt}, {"", 0, std::nullopt},  {"inf", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        // The script first writes its arguments one per line, then prints the case's text and
        // exits with its code. The text serves as printf's format, so a new case must not contain
        // a bare percent sign or a single quote.
        base.add(QStringLiteral("media"), QStringLiteral("media-info"),
                 "printf '%s\\n' \"$@\" > '" + argsFile.toUtf8() + "'\nprintf '" + c.print + "'\nexit " +
                     QByteArray::number(c.exit));
        ToolLocator locator({base.path()});
        EXPECT_EQ(probeDurationMs(locator, QStringLiteral("/v/a clip.mp4")), c.ms) << c.print.constData();
    }
    // Each run overwrites the file, so this is the last call's command line. The clip path fills
    // one line in spite of its space, which shows that it arrived as a single argument.
    EXPECT_EQ(vizeru::test::readFile(argsFile),
              "-v\nerror\n-select_streams\nv:0\n-show_entries\nformat=duration\n-of\n"
              "default=noprint_wrappers=1:nokey=1\n/v/a clip.mp4\n");

    Base none;
    ToolLocator nowhere({none.path()});
    // With no prober at all the duration is simply unknown; nothing is raised.
    EXPECT_EQ(probeDurationMs(nowhere, QStringLiteral("/v/a.mp4")), std::nullopt);
}

TEST(ToolLocator, BuildTreeHoldsTheRealPrograms)
{
    // The build links the system programs into the tools tree beside the executables.
    ToolLocator locator({vizeru::test::binDir()});
    const auto version = locator.mediaProcVersion();
    ASSERT_TRUE(version.has_value());
    EXPECT_TRUE(version->startsWith(QStringLiteral("ffmpeg version"))) << version->toStdString();
    ASSERT_TRUE(locator.mediaInfoPath().has_value());
    EXPECT_TRUE(QFileInfo(locator.require(audioFingerprintTool())).isExecutable());
    EXPECT_TRUE(QFileInfo(locator.require(nodeRuntimeTool())).isExecutable());
    EXPECT_NO_THROW(locatorVisualTools(locator)->checkHashingTools());

    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("two seconds.mp4"));
    // Generates a test picture of 64x48 at 10 frames a second for 2 seconds, so the real prober
    // below has a known length of 2000 ms to report.
    const ToolRunResult made =
        runTool(locator.mediaProcPath(),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:rate=10:duration=2"),
                 QStringLiteral("-y"), clip},
                120s);
    ASSERT_EQ(made.exitCode, 0) << made.stdErr.toStdString();
    EXPECT_EQ(probeDurationMs(locator, clip), 2000);
    EXPECT_EQ(probeDurationMs(locator, dir.filePath(QStringLiteral("missing.mp4"))), std::nullopt);
}

// Four threads ask at once and a fifth request follows after they finish; all must get the same
// answer from a single run of the program.
TEST(ToolLocator, VersionIsOneSharedRequest)
{
    struct Case
    {
        QByteArray body;
        std::optional<QString> version;
    };
    // The version is the first line of the output once leading blank lines and the carriage return
    // are gone. A non-zero exit code discards the text, and blank output counts as no version.
    const Case cases[] = {
        {"printf '\\n  first line\\r\\nsecond\\n'", QStringLiteral("first line")},
        {"printf 'v1\\n'; exit 1", std::nullopt},
        {"printf '   \\n'", std::nullopt},
    };
    for (const Case& c : cases) {
        Base base;
        const QString counter = base.path() + QStringLiteral("/calls");
        // Each start adds one line to the counter. The sleep keeps the run going long enough for
        // the other threads to ask while it is still under way.
        base.add(QStringLiteral("media"), QStringLiteral("media-proc"),
                 "echo x >> '" + counter.toUtf8() + "'\nsleep 0.2\n" + c.body);
        ToolLocator locator({base.path()});
        // Sized before the threads start, and each thread writes only its own element, so no lock
        // is needed. The results are read after the joins.
        std::vector<std::optional<QString>> seen(4);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < seen.size(); ++t)
            threads.emplace_back([&, t] { seen[t] = locator.mediaProcVersion(); });
        for (std::thread& t : threads)
            t.join();
        for (const auto& v : seen)
            EXPECT_EQ(v, c.version);
        // The answer is kept even when it is empty: in the two failing cases the counter still
        // shows one run, so a failed request is not repeated.
        EXPECT_EQ(locator.mediaProcVersion(), c.version);
        EXPECT_EQ(vizeru::test::readFile(counter), "x\n") << "one run for every caller";
    }
    Base empty;
    // A missing decoder gives no version here, although mediaProcPath raises an error for the same
    // miss.
    EXPECT_EQ(ToolLocator({empty.path()}).mediaProcVersion(), std::nullopt);
}

TEST(ToolLocator, AliasOfADecoderPathWithSpaces)
{
    QTemporaryDir tmp;
    ScopedEnv tmpdir("TMPDIR", tmp.path().toUtf8());
    // The folder lies under TMPDIR, so the variable has to be set before this call.
    const QString folder = ToolLocator::aliasFolder();
    ASSERT_TRUE(folder.startsWith(tmp.path()));

    // No space: unchanged, and the first caller's answer holds for the process.
    ToolLocator plain;
    EXPECT_EQ(plain.mediaProcAlias(QStringLiteral("/opt/vizeru/media-proc")),
              QStringLiteral("/opt/vizeru/media-proc"));
    EXPECT_EQ(plain.mediaProcAlias(QStringLiteral("/Apps/Vantrel Vizeru/media-proc")),
              QStringLiteral("/opt/vizeru/media-proc"));
    // A path without spaces needs no alias, so not even the folder is created.
    EXPECT_FALSE(QFileInfo::exists(folder));

    const QString target = QStringLiteral("/Apps/Vantrel Vizeru/media-proc");
    // The name carries the first 24 of the 40 hex digits of the path's SHA-1, so the same decoder
    // path leads to the same alias each time.
    const QString alias =
        folder + QStringLiteral("/media-proc-") +
        QString::fromLatin1(
            QCryptographicHash::hash(target.toUtf8(), QCryptographicHash::Sha1).toHex().left(24));
    auto linkTarget = [](const QString& p) { return QFileInfo(p).symLinkTarget(); };

    // A new locator is needed, since the one above keeps returning its first answer.
    ToolLocator spaced;
    EXPECT_EQ(spaced.mediaProcAlias(target), alias);
    EXPECT_TRUE(QFileInfo(alias).isSymLink());
    EXPECT_EQ(linkTarget(alias), target);

    // A link pointing elsewhere is replaced, a stale script removed, a plain file replaced.
    QFile::remove(alias);
    ASSERT_TRUE(QFile::link(QStringLiteral("/elsewhere"), alias));
    writeFile(alias + QStringLiteral(".sh"), "old");
    // The free function does the work on every call, whereas a locator would return its remembered
    // alias without looking at the disk.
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

// A failure is remembered like a success: the locator still raises the error after TMPDIR points
// to a usable folder, while the free function succeeds there.
TEST(ToolLocator, AliasFailureStaysTheAnswer)
{
    ToolLocator locator;
    {
        // A temporary folder where nothing can be made, not even by root: no alias folder, and
        // no fresh one either.
        ScopedEnv tmpdir("TMPDIR", QByteArray("/proc"));
        EXPECT_THROW(locator.mediaProcAlias(QStringLiteral("/a b/media-proc")), VizeruError);
    }
    QTemporaryDir tmp;
    ScopedEnv tmpdir("TMPDIR", tmp.path().toUtf8());
    EXPECT_THROW(locator.mediaProcAlias(QStringLiteral("/a b/media-proc")), VizeruError);
    EXPECT_TRUE(makeMediaProcAlias(QStringLiteral("/a b/media-proc")).startsWith(tmp.path()))
        << "made afresh outside the shared answer";
}

TEST(ToolLocator, AnAliasFolderThatIsNotOursAloneIsLeftAloneAndAvoided)
{
    // The temporary folder is shared: another user may have made our folder's name first and
    // put a link of their choosing where the alias goes.
    const QString target = QStringLiteral("/Apps/Vantrel Vizeru/media-proc");
    // Has to equal the name the alias would get, or the planted link would not lie where the alias
    // goes and the test would prove nothing.
    const QString name =
        QStringLiteral("media-proc-") +
        QString::fromLatin1(
            QCryptographicHash::hash(target.toUtf8(), QCryptographicHash::Sha1).toHex().left(24));
    struct Case
    {
        const char* what;
        mode_t mode;
        bool someoneElses; // given to nobody (needs root)
        bool aliasesIsALink;
    };
    // Each case spoils one property of the folder: its owner, its mode, or the alias folder being
    // a real directory. In the last case the outer folder itself is ours with mode 0700, so the
    // link is the only reason to refuse it.
    const Case cases[] = {
        {"someone else's folder", 0700, true, false},
        {"our folder, open to everyone", 0777, false, false},
        {"our folder, readable by the group", 0750, false, false},
        {"the alias folder a link to a folder of someone else's choosing", 0700, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.someoneElses && ::geteuid() != 0)
            continue; // giving a folder away needs root
        QTemporaryDir tmp;
        ScopedEnv tmpdir("TMPDIR", tmp.path().toUtf8());
        const QString preferred = ToolLocator::aliasFolder();
        // The private folder is the parent of the alias folder. Owner and mode are varied on this
        // one.
        const QString own = QFileInfo(preferred).absolutePath();
        QTemporaryDir elsewhere;
        ASSERT_EQ(::mkdir(QFile::encodeName(own).constData(), 0700), 0);
        if (c.aliasesIsALink) {
            ASSERT_TRUE(QFile::link(elsewhere.path(), preferred));
            ASSERT_TRUE(QFile::link(QStringLiteral("/planted/program"), elsewhere.filePath(name)));
        } else {
            ASSERT_EQ(::mkdir(QFile::encodeName(preferred).constData(), 0700), 0);
            ASSERT_TRUE(QFile::link(QStringLiteral("/planted/program"), preferred + QLatin1Char('/') + name));
        }
        // Set with chmod, since the umask would cut the mode given to mkdir: 0777 under a umask of
        // 022 would become 0755.
        ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), c.mode), 0);
        if (c.someoneElses) {
            ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
        }

        // Has to exist before the alias is made in order to catch the message about the refusal.
        LogCapture log;
        const QString alias = ToolLocator().mediaProcAlias(target);
        // A working alias, in a folder of ours alone, not in the refused one.
        EXPECT_EQ(QFileInfo(alias).symLinkTarget(), target);
        EXPECT_FALSE(alias.startsWith(own + QLatin1Char('/'))) << alias.toStdString();
        struct stat st
        {
        };
        // lstat does not follow a link, so the check for a directory also proves that the
        // replacement folder is not itself a link.
        ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(alias).absolutePath()).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(log.contains(QStringLiteral("Refusing a private folder")));
        // The refused folder and what it held are as they were.
        ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
        // A refusal must not repair the folder: mode, owner and the planted link all have to be
        // unchanged.
        EXPECT_EQ(st.st_mode & 0777, c.mode);
        EXPECT_EQ(st.st_uid, c.someoneElses ? 65534u : ::getuid());
        const QString planted =
            c.aliasesIsALink ? elsewhere.filePath(name) : preferred + QLatin1Char('/') + name;
        EXPECT_EQ(QFileInfo(planted).symLinkTarget(), QStringLiteral("/planted/program"));
        ::chown(QFile::encodeName(own).constData(), ::getuid(), ::getgid());
    }
}
