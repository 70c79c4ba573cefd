// vizeru-cli model list|install|delete and detect --method semantic, run as a user runs them,
// against a model site served on 127.0.0.1.
#include "SiteServer.h"
#include "TestEnv.h"

#include "semantic/ModelManifest.h"
#include "update/WebAddresses.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

// Follows one package through its whole life: offered, installed, used for detection, deleted,
// then missed by the next detection. The steps share one home and one server, so each depends on
// the state the previous one left, and their order matters.
TEST(CliModelTest, ListInstallDetectAndDelete)
{
    ScopedHome home;
    SiteServer server;
    const BuiltPackage& built = testPackage();
    server.set(QStringLiteral("/clip/packages/p.zip"), {200, "application/zip", built.zip, true, false});
    // The manifest entry carries the address, hash and size of the zip registered just above, so
    // the download it describes is the one the server hands out.
    server.set(QStringLiteral("/clip/clip-models.json"),
               {200, "application/json",
                manifestWith({packageObject("clip-vit-base-patch32",
                                            server.base() + QStringLiteral("/clip/packages/p.zip"),
                                            built.sha256, built.size)}),
                true, false});
    // Has to be set before the first command runs, so that the commands look for models on the
    // local server.
    const ScopedEnv site(kModelSiteEnv, server.base().toUtf8());

    CliRun list = runCli({"model", "list"});
    EXPECT_EQ(list.code, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.contains(QLatin1String("Installed:\n  (none)"))) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(QLatin1String("clip-vit-base-patch32  Fast  v1.0.0")))
        << list.out.toStdString();

    // This id is not in the manifest. That is a failed operation with exit code 1, unlike the
    // malformed commands at the end of the test, which give 2.
    const CliRun missing = runCli({"model", "install", "clip-vit-large-patch14"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "No model package is published for this platform yet.\n");

    const CliRun install = runCli({"model", "install", "clip-vit-base-patch32"});
    ASSERT_EQ(install.code, 0) << install.err.toStdString();
    // The result goes to standard output and progress to standard error, which is why the output
    // can be compared exactly.
    EXPECT_EQ(install.out, "Fast installed successfully.\n");
    EXPECT_TRUE(install.err.contains(QLatin1String("Downloading model package... 100%")))
        << install.err.toStdString();

    list = runCli({"model", "list"});
    EXPECT_TRUE(list.out.contains(QLatin1String("Installed:\n  clip-vit-base-patch32  Fast  v1.0.0  ")))
        << list.out.toStdString();

    // Detection with the installed package: a clip and its copy at another size group.
    QTemporaryDir videos;
    makeClip(videos.filePath(QStringLiteral("a.mp4")), QStringLiteral("testsrc2"), 4);
    {
        QProcess ffmpeg;
        // Rescales the first clip to 160x120, so the two files show the same pictures but differ
        // in their bytes and dimensions. The match must come from the content.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-i", videos.filePath(QStringLiteral("a.mp4")), "-vf",
                      "scale=160:120", videos.filePath(QStringLiteral("b.mp4"))});
        ASSERT_TRUE(ffmpeg.waitForFinished(120000));
    }
    // An unrelated pattern that must stay out of the results: three clips are scanned, and one
    // group of two is expected.
    makeClip(videos.filePath(QStringLiteral("c.mp4")), QStringLiteral("mandelbrot"), 4);
    const CliRun detect =
        runCli({"detect", videos.path(), "--method", "semantic", "--json", "--formats", ".mp4"});
    ASSERT_EQ(detect.code, 0) << detect.err.toStdString();
    const auto json = nlohmann::json::parse(detect.out.toStdString());
    ASSERT_EQ(json["groups"].size(), 1u) << detect.out.toStdString();
    const auto& group = json["groups"][0];
    EXPECT_EQ(group["files"].size(), 2u);
    // The details object is keyed by the file names listed in "files", so a name from there is
    // needed to reach a similarity.
    const std::string first = group["files"][0].get<std::string>();
    EXPECT_GT(group["details"][first]["similarity"].get<double>(), 0.9);

    const QString report = videos.filePath(QStringLiteral("report.txt"));
    ASSERT_EQ(
        runCli({"detect", videos.path(), "--method", "semantic", "--report", report, "--formats", ".mp4"})
            .code,
        0);
    EXPECT_TRUE(readFile(report).contains("Installed package: Fast v1.0.0\n"))
        << readFile(report).toStdString();

    const CliRun removed = runCli({"model", "delete", "clip-vit-base-patch32"});
    EXPECT_EQ(removed.code, 0);
    EXPECT_EQ(removed.out, "Fast deleted.\n");
    // Deleting again finds nothing installed and is reported as a failure, not as a silent
    // success.
    EXPECT_EQ(runCli({"model", "delete", "clip-vit-base-patch32"}).code, 1);

    // Without the package the run ends with the notice, no groups and a failed exit code.
    const CliRun notInstalled =
        runCli({"detect", videos.path(), "--method", "semantic", "--json", "--formats", ".mp4"});
    EXPECT_EQ(notInstalled.code, 1);
    // Even with --json, nothing is printed to standard output, so a script cannot mistake the
    // missing model for a run that found no duplicates.
    EXPECT_TRUE(notInstalled.out.isEmpty()) << notInstalled.out.toStdString();
    EXPECT_TRUE(notInstalled.err.contains(
        QLatin1String("Fast is not installed. Download it in Visual Semantic settings first.")));

    // Exit code 2 marks commands refused for their form: no subcommand, no id, or an id such as
    // ".." that could name a parent folder.
    EXPECT_EQ(runCli({"model"}).code, 2);
    EXPECT_EQ(runCli({"model", "install"}).code, 2);
    EXPECT_EQ(runCli({"model", "delete", ".."}).code, 2);
}

// An install from a file needs no manifest: nothing is registered on the server when it runs. The
// installed 1.0.0 then serves as the state that an interrupted upgrade must leave untouched.
TEST(CliModelTest, InstallFromAFileAndCtrlCLeavesTheInstalledModelAlone)
{
    ScopedHome home;
    SiteServer server;
    const BuiltPackage& built = testPackage();
    const ScopedEnv site(kModelSiteEnv, server.base().toUtf8());

    const CliRun fromFile = runCli({"model", "install", "--file", built.zipPath});
    ASSERT_EQ(fromFile.code, 0) << fromFile.err.toStdString();
    EXPECT_EQ(fromFile.out, "Fast installed successfully.\n");
    // Used before and after the interruption. It includes the version, so a switch to 2.0.0 would
    // break the second comparison.
    const QString installedLine = QStringLiteral("Installed:\n  clip-vit-base-patch32  Fast  v1.0.0  ");
    CliRun list = runCli({"model", "list"});
    EXPECT_TRUE(list.out.contains(installedLine)) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(QLatin1String("  (installed from a file)\n"))) << list.out.toStdString();
    EXPECT_EQ(runCli({"model", "install", "--file", home.home() + QStringLiteral("/none.zip")}).code, 1);
    // An id and --file name two sources at once, so the command is refused with 2; a file that
    // does not exist is a failed install and gives 1.
    EXPECT_EQ(runCli({"model", "install", "clip-vit-base-patch32", "--file", built.zipPath}).code, 2);

    // A newer version that would take minutes to arrive, interrupted as Ctrl-C does.
    SiteResponse slow{200, "application/zip", QByteArray(8 << 20, 'z'), true, false};
    slow.trickle = 8192;
    server.set(QStringLiteral("/slow.zip"), slow);
    // The size is that of the slow body, while the hash still belongs to the real package. They
    // need not agree, as the run is stopped before the body has arrived.
    auto entry = nlohmann::json::parse(packageObject("clip-vit-base-patch32",
                                                     server.base() + QStringLiteral("/slow.zip"),
                                                     built.sha256, slow.body.size())
                                           .toStdString());
    // Differs from the installed 1.0.0, so the command has something to download.
    entry["version"] = "2.0.0";
    server.set(
        QStringLiteral("/clip/clip-models.json"),
        {200, "application/json", manifestWith({QByteArray::fromStdString(entry.dump())}), true, false});
    // Started directly because the test needs the process id while the command is still running.
    QProcess install;
    install.start(binDir() + QStringLiteral("/vizeru-cli"), {"model", "install", "clip-vit-base-patch32"});
    ASSERT_TRUE(install.waitForStarted());
    // Waits up to 10 seconds (200 times 50 ms) for the download request. A signal sent earlier
    // could stop the command before there is anything to clean up.
    for (int i = 0; i < 200 && server.hits(QStringLiteral("/slow.zip")) == 0; ++i)
        QThread::msleep(50);
    ASSERT_EQ(server.hits(QStringLiteral("/slow.zip")), 1);
    QThread::msleep(300); // a part of the body is on the disk
    ::kill(pid_t(install.processId()), SIGINT);
    ASSERT_TRUE(install.waitForFinished(10000));
    // 128 plus the signal number is the shell convention for an interrupted command, here 130. The
    // command has to exit by itself with that code after cleaning up.
    EXPECT_EQ(install.exitCode(), 128 + SIGINT);
    EXPECT_TRUE(install.readAllStandardError().contains(
        "Installation cancelled; the installed models are unchanged."));

    // No partial package: no download, no extraction, no working folder; the old one listed.
    const QString scratch = home.cacheRoot() + QStringLiteral("/tmp/clip");
    // Hidden entries are included so that a leftover dot file would be noticed. A folder that does
    // not exist also gives an empty list, so removing it altogether is accepted.
    EXPECT_TRUE(QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << QDir(scratch)
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
               .join(',')
               .toStdString();
    list = runCli({"model", "list"});
    EXPECT_TRUE(list.out.contains(installedLine)) << list.out.toStdString();
}
