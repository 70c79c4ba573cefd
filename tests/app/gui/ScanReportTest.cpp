// The scan report text, its dated name, and `vizeru-cli scan DIR --report FILE`.
#include "TestEnv.h"

#include "scan/ScanReport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vizeru;

// The comparison is byte for byte, so a change to spacing, line endings or size format in the
// report shows up here.
TEST(ScanReportTest, HeaderThenThreeLinesPerFileInTheGivenOrder)
{
    // The two sizes cover both formats: 5 * 1024 * 1024 bytes prints as 5.00 MB with two decimals,
    // while 1536 / 1024 = 1.5 prints as 1.5 KB with one.
    const VideoFileList files{
        makeVideoFile(QStringLiteral("/v/b.mkv"), 5 * 1024 * 1024, 0),
        makeVideoFile(QStringLiteral("/v/影片 一.mp4"), 1536, 0),
    };
    // The hex escapes are the UTF-8 bytes of the Chinese name, which pins the report's encoding. A
    // file takes its name with the size, its path and a blank line.
    const QByteArray expected = "Vantrel Scanner Results\n"
                                "==================================================\n"
                                "Total files: 2\n"
                                "\n"
                                "b.mkv (5.00 MB)\n"
                                "  Path: /v/b.mkv\n"
                                "\n"
                                "\xE5\xBD\xB1\xE7\x89\x87 \xE4\xB8\x80.mp4 (1.5 KB)\n"
                                "  Path: /v/\xE5\xBD\xB1\xE7\x89\x87 \xE4\xB8\x80.mp4\n"
                                "\n";
    EXPECT_EQ(buildScanReport(files), expected);
    // An empty list still yields the title, the rule, a zero total and the closing blank line.
    EXPECT_EQ(buildScanReport({}),
              QByteArray("Vantrel Scanner Results\n" + QByteArray(50, '=') + "\nTotal files: 0\n\n"));
}

TEST(ScanReportTest, DefaultNameCarriesTheZeroPaddedLocalDate)
{
    struct Case
    {
        QDate date;
        const char* name;
    };
    for (const Case& c : {Case{QDate(2026, 3, 5), "Video_Scan_Result_2026_03_05.txt"},
                          Case{QDate(1999, 12, 31), "Video_Scan_Result_1999_12_31.txt"},
                          Case{QDate(2030, 10, 1), "Video_Scan_Result_2030_10_01.txt"}})
        EXPECT_EQ(scanReportFileName(c.date), QString::fromLatin1(c.name));
}

namespace {

struct CliRun
{
    int exitCode;
    QString err;
};

// Runs the built program to its end and keeps its exit code and error output; standard output is
// not returned.
CliRun runCli(const QStringList& arguments, const QString& home)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME points at a temporary folder, and XDG_DATA_HOME must go because a value inherited from
    // the developer's session would take precedence over HOME for data files.
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    process.setProcessEnvironment(env);
    process.start(test::binDir() + QStringLiteral("/vizeru-cli"), arguments);
    // EXPECT is needed because ASSERT cannot be used in a function that returns a value. The wait
    // gives up after 30 seconds.
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(ScanReportCliTest, WritesTheSameReportAsThePage)
{
    QTemporaryDir home;
    QTemporaryDir videos;
    test::writeFile(videos.filePath("one.mp4"), QByteArray(2048, 'a'));
    // The subfolder and the upper-case extension check that the walk descends and that .mp4
    // matches without regard to case. The .avi file must be filtered out.
    test::writeFile(videos.filePath("deep/two.MP4"), QByteArray(10, 'b'));
    test::writeFile(videos.filePath("skip.avi"), QByteArray(10, 'c'));
    const QString report = home.filePath("report.txt");

    const CliRun run = runCli({"scan", videos.path(), "--formats", ".mp4", "--report", report}, home.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString text = QString::fromUtf8(test::readFile(report));
    const QStringList lines = text.split('\n');
    // Four header lines, three lines for each of two files, and the empty string that split()
    // leaves after the last newline: 11 in all.
    ASSERT_EQ(lines.size(), 4 + 2 * 3 + 1);
    EXPECT_EQ(lines.at(2), QStringLiteral("Total files: 2"));
    // Whatever order the walk took, the report is exactly the builder's text for it.
    VideoFileList files;
    // Names stand at 4 and 7, with their paths one line below. At 10 the bound i + 1 < 11 fails,
    // so the trailing empty string is not read as a file.
    for (int i = 4; i + 1 < lines.size(); i += 3) {
        const QString path = lines.at(i + 1).mid(QStringLiteral("  Path: ").size());
        files << makeVideoFile(path, QFileInfo(path).size(), 0);
    }
    EXPECT_EQ(test::readFile(report), buildScanReport(files));
    EXPECT_TRUE(text.contains(QStringLiteral("one.mp4 (2.0 KB)\n  Path: ") + videos.filePath("one.mp4")));
}

TEST(ScanReportCliTest, UnwritableReportFailsTheRun)
{
    QTemporaryDir home;
    QTemporaryDir videos;
    test::writeFile(videos.filePath("one.mp4"), "x");
    // The folders missing/folder are not created, so the report cannot be opened for writing.
    const CliRun run = runCli(
        {"scan", videos.path(), "--formats", ".mp4", "--report", videos.filePath("missing/folder/r.txt")},
        home.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("Error saving: "))) << run.err.toStdString();
    // An option without its value is a usage error with code 2, distinct from the 1 of a run that
    // fails while saving.
    EXPECT_EQ(runCli({"scan", videos.path(), "--report"}, home.path()).exitCode, 2);
}
