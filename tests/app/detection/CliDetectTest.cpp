/*
 * Runs the detect command through runCli over small files in a temporary folder and checks exit
 * code, standard output, standard error and written files. ScopedHome is created first in each
 * test and supplies the cache root in which the first test counts the stored digests. The first
 * test compares a hash run's JSON and report file in full, the second looks at a size run's plain
 * report, and the third goes through rejected arguments and a missing directory.
 */
#include "DetectionHarness.h"
#include "TestEnv.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

TEST(CliDetect, HashRunPrintsJsonAndWritesTheReport)
{
    ScopedHome home;
    QTemporaryDir videos;
    const QString dir = videos.path();
    // "identical" and "different" are both nine bytes long, so size alone would put a, b and c in
    // one group and only the digests set c.mp4 apart.
    writeFile(dir + QStringLiteral("/a.mp4"), "identical");
    // This file also shows that subfolders are scanned and that .MKV matches the requested .mkv.
    writeFile(dir + QStringLiteral("/sub/b.MKV"), "identical");
    writeFile(dir + QStringLiteral("/c.mp4"), "different");
    // No other file of a requested format has this size, so it can have no duplicate; the digest
    // count at the end depends on that.
    writeFile(dir + QStringLiteral("/big.mp4"), QByteArray(70000, 'z'));
    writeFile(dir + QStringLiteral("/big.avi"), QByteArray(70000, 'z')); // not a requested format
    // The report lands inside the scanned folder, but .txt is not among the requested formats.
    const QString report = dir + QStringLiteral("/report.txt");

    const CliRun r = runCli({QStringLiteral("detect"), dir, QStringLiteral("--method"),
                             QStringLiteral("hash"), QStringLiteral("--formats"), QStringLiteral(".mp4,.mkv"),
                             QStringLiteral("--report"), report, QStringLiteral("--json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << "no progress line when standard error is not a terminal";
    QString json = r.out;
    // The duration changes from run to run, so it is captured for the report check and then set to
    // 0, which allows the rest of the JSON to be compared exactly.
    const QRegularExpression elapsed(QStringLiteral("\"elapsed_us\":(\\d+),"));
    const QRegularExpressionMatch measured = elapsed.match(json);
    ASSERT_TRUE(measured.hasMatch()) << json.toStdString();
    // The report states the same measurement in whole milliseconds.
    const QString milliseconds = QString::number(measured.captured(1).toLongLong() / 1000);
    json.replace(elapsed, QStringLiteral("\"elapsed_us\":0,"));
    // The savings are the size of the one marked copy, 9 bytes. The files tie on size and no media
    // facts are given, and the first path, a.mp4, is the one kept.
    EXPECT_EQ(json, QStringLiteral(
                        "{\"mode\":\"hashMatch\",\"elapsed_us\":0,\"potential_savings\":9,\"groups\":["
                        "{\"file_size\":9,\"files\":[\"%1/a.mp4\",\"%1/sub/b.MKV\"],\"facts\":{},"
                        "\"keep\":[\"%1/a.mp4\"],\"marked\":[\"%1/sub/b.MKV\"]}],\"unexamined_files\":0,"
                        "\"unexamined\":[],\"not_comparable_files\":0,\"not_comparable\":[],"
                        "\"keep_rules\":[\"highestResolution\",\"highestBitRate\",\"longest\",\"largest\"],"
                        "\"reference_folders\":[],\"dismissed_groups\":0}\n")
                        .arg(dir));

    // The duration is truncated, not rounded: 12999 microseconds must appear as 12 ms. Both values
    // go into one arg call, so a percent sign in the folder's path is not taken for a placeholder.
    EXPECT_EQ(QString::fromUtf8(readFile(report)),
              QStringLiteral("Vantrel Scanner - Duplicate Detection Results\n"
                             "==================================================\n"
                             "Detection Mode: Hash Match\n"
                             "Total duplicate groups: 1\n"
                             "Potential savings: 9.0 B\n"
                             "Detection time: %2 ms\n\n"
                             "--- Duplicate Group 1 (2 files, 9.0 B each) ---\n"
                             "  a.mp4\n    Path: %1/a.mp4\n    Decision: keep\n"
                             "  b.MKV\n    Path: %1/sub/b.MKV\n    Decision: marked for deletion\n\n")
                  .arg(dir, milliseconds));

    // The digests went to the user's cache: a second run reads them back.
    const QString family = home.cacheRoot() + QStringLiteral("/file_hashes/sha256/v1");
    // Three digests are those of a, b and c. A fourth would mean that big.mp4 was hashed although
    // its size is unique, or that the .avi file was let in.
    EXPECT_EQ(QDir(family).entryList(QDir::Files).size(), 3);
}

TEST(CliDetect, SizeRunWithoutOptionsPrintsTheReport)
{
    ScopedHome home;
    QTemporaryDir videos;
    // Equal length and different content: the size method must still group them, five bytes each.
    writeFile(videos.path() + QStringLiteral("/a.mp4"), "12345");
    writeFile(videos.path() + QStringLiteral("/b.mp4"), "abcde");
    // Covers two spellings the first test does not use: the value joined to the option with an
    // equals sign, and a format without its leading dot. With neither --json nor --report, the
    // text report goes to standard output.
    const CliRun r = runCli({QStringLiteral("detect"), videos.path(), QStringLiteral("--method=size"),
                             QStringLiteral("--formats"), QStringLiteral("mp4")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Detection Mode: Size Match\nTotal duplicate groups: 1\n")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("--- Duplicate Group 1 (2 files, 5.0 B each) ---\n")));
}

TEST(CliDetect, FailuresAndBadArguments)
{
    ScopedHome home;
    QTemporaryDir videos;
    struct Case
    {
        // Appended after "detect" and an existing directory, so a row fails because of its own
        // arguments and not because of the path.
        QStringList args;
        // 2 stands for arguments that were refused; a run that was accepted and then failed gives
        // 1, as the check after the loop shows.
        int exitCode;
        QString errContains;
    };
    const QString dir = videos.path();
    // The rows fall into three kinds: a bad value for an option of the chosen method, an option
    // that belongs to another method, and a faulty command as a whole. In the second kind the
    // value would be valid for its own method, such as 99.5 for --threshold, so the mismatch is
    // the only possible complaint.
    const Case cases[] = {
        {{QStringLiteral("--method"), QStringLiteral("audio"), QStringLiteral("--audio-mode"),
          QStringLiteral("slow")},
         2,
         QStringLiteral("--audio-mode takes full or fast120")},
        {{QStringLiteral("--method"), QStringLiteral("audio"), QStringLiteral("--threshold"),
          QStringLiteral("150")},
         2,
         QStringLiteral("--threshold takes a percentage")},
        {{QStringLiteral("--method"), QStringLiteral("audio"), QStringLiteral("--overlap"),
          QStringLiteral("maybe")},
         2,
         QStringLiteral("--overlap takes on or off")},
        {{QStringLiteral("--method"), QStringLiteral("audio"), QStringLiteral("--chunk-seconds"),
          QStringLiteral("0")},
         2,
         QStringLiteral("--chunk-seconds takes a whole number")},
        {{QStringLiteral("--method"), QStringLiteral("audio"), QStringLiteral("--size-tolerance"),
          QStringLiteral("-5")},
         2,
         QStringLiteral("--size-tolerance takes a percentage")},
        {{QStringLiteral("--method"), QStringLiteral("visual"), QStringLiteral("--c1"), QStringLiteral("2")},
         2,
         QStringLiteral("--c1 needs a number from 0 to 1")},
        {{QStringLiteral("--method"), QStringLiteral("hash"), QStringLiteral("--c2"), QStringLiteral("0.5")},
         2,
         QStringLiteral("--c2 applies to --method visual only")},
        // Every method's options are its own: silently ignored, they would mislead.
        {{QStringLiteral("--method"), QStringLiteral("semantic"), QStringLiteral("--threshold"),
          QStringLiteral("99.5")},
         2,
         QStringLiteral("--threshold applies to --method audio only")},
        {{QStringLiteral("--method"), QStringLiteral("visual"), QStringLiteral("--audio-mode"),
          QStringLiteral("fast120")},
         2,
         QStringLiteral("--audio-mode applies to --method audio only")},
        {{QStringLiteral("--method"), QStringLiteral("audio"), QStringLiteral("--faiss"),
          QStringLiteral("on")},
         2,
         QStringLiteral("--faiss applies to --method visual only")},
        {{QStringLiteral("--method"), QStringLiteral("pixels")}, 2, QStringLiteral("Unknown method: pixels")},
        {{}, 2, QStringLiteral("detect needs --method")},
        {{QStringLiteral("--method"), QStringLiteral("hash"), QStringLiteral("--bogus")},
         2,
         QStringLiteral("Unknown option --bogus")},
        {{QStringLiteral("--method"), QStringLiteral("hash"), QStringLiteral("/second/dir")},
         2,
         QStringLiteral("exactly one directory")},
    };
    for (const Case& c : cases) {
        const CliRun r = runCli(QStringList{QStringLiteral("detect"), dir} + c.args);
        EXPECT_EQ(r.code, c.exitCode) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(c.errContains)) << r.err.toStdString();
        // Errors go to standard error alone, so a program reading standard output does not mistake
        // them for a result.
        EXPECT_TRUE(r.out.isEmpty());
    }
    // The arguments are well formed here and the directory is what fails, hence exit code 1 and a
    // message compared in full.
    const CliRun missing =
        runCli({QStringLiteral("detect"), dir + QStringLiteral("/nope"), QStringLiteral("--method"),
                QStringLiteral("hash"), QStringLiteral("--formats"), QStringLiteral(".mp4")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, QStringLiteral("Error scanning: Directory does not exist\n"));
}
