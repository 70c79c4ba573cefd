/*
 * Tests the scan state machine at three levels: calling its steps by hand (set folder, start,
 * progress, complete, fail, remove), calling the finishing filter alone, and running real scans
 * over temporary folders. The real scans report through callbacks, so those tests wait for the
 * callback before they read the state. A folder must be set before a scan, because results are
 * filtered against it.
 */
#include "scan/ScanController.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vizeru;
using vizeru::test::writeFile;

namespace {

VideoFile file(const char* path, qint64 size = 1)
{
    return makeVideoFile(QString::fromUtf8(path), size, 0);
}

template <class Pred> bool waitFor(Pred pred)
{
    // Keeps processing events while it polls, so results delivered through the event loop can
    // arrive. After 10 seconds it returns false, and the caller's ASSERT fails instead of hanging.
    return QTest::qWaitFor(pred, 10000);
}

} // namespace

TEST(ScanController, SetDirectoryResetsOnlyWhenTheFolderChanges)
{
    ScanController scan;
    scan.setDirectory(QStringLiteral("  /m/a/../b/  "));
    EXPECT_EQ(scan.state().directory, QStringLiteral("/m/b"));
    scan.complete({file("/m/b/x.mp4")}, std::chrono::microseconds(5));
    // Failing after completing leaves files, duration and an error in the state together, so the
    // next call shows which of them a repeated folder clears.
    scan.fail(QStringLiteral("boom"));

    scan.setDirectory(QStringLiteral("/m/b"));
    EXPECT_EQ(scan.state().files.size(), 1) << "same folder: files stay";
    EXPECT_FALSE(scan.state().error) << "same folder: the error is cleared";
    EXPECT_TRUE(scan.state().scanDuration);

    scan.setDirectory(QStringLiteral("/other"));
    EXPECT_TRUE(scan.state().files.isEmpty());
    EXPECT_EQ(scan.state().filesFound, 0);
    EXPECT_FALSE(scan.state().scanDuration);

    // Blank input is trimmed to an empty folder; it does not become "." as normalising an empty
    // path would give.
    scan.setDirectory(QStringLiteral("   "));
    EXPECT_EQ(scan.state().directory, QString());
}

TEST(ScanController, CompleteFiltersCountsAndRemoveRecounts)
{
    ScanController scan;
    scan.setDirectory(QStringLiteral("/m"));
    scan.start();
    EXPECT_TRUE(scan.state().isScanning);
    scan.progress(50);
    EXPECT_EQ(scan.state().filesFound, 50);

    // The provisional count of 50 is replaced by the number of files kept: four go in,
    // "/elsewhere/c.mp4" is dropped, three remain. "b.MKV" is counted under ".mkv" because
    // extensions are lowered, although the path keeps its case.
    scan.complete({file("/m/a.mp4", 3), file("/m/x/../b.MKV", 4), file("/elsewhere/c.mp4"), file("/m/d.mp4")},
                  std::chrono::microseconds(1234));
    const ScanState& s = scan.state();
    EXPECT_FALSE(s.isScanning);
    ASSERT_EQ(s.files.size(), 3) << "files outside the folder are dropped";
    EXPECT_EQ(s.files[1].path, QStringLiteral("/m/b.MKV")) << "paths are normalised";
    EXPECT_EQ(s.files[1].extension, QStringLiteral(".mkv"));
    EXPECT_EQ(s.files[1].size, 4);
    EXPECT_EQ(s.formatCounts, (QMap<QString, int>{{QStringLiteral(".mp4"), 2}, {QStringLiteral(".mkv"), 1}}));
    EXPECT_EQ(s.filesFound, 3);
    EXPECT_EQ(s.scanDuration, std::chrono::microseconds(1234));

    // The argument has the default size 1 while the stored entry has size 4, so removal must not
    // depend on the size.
    scan.removeFile(file("/m/b.MKV"));
    EXPECT_EQ(scan.state().formatCounts, (QMap<QString, int>{{QStringLiteral(".mp4"), 2}}))
        << "an extension without files disappears";
    EXPECT_EQ(scan.state().filesFound, 2);
}

// The finishing filter keeps exactly the files whose normal form lies under the folder,
// whatever the form of the folder and of the paths.
TEST(ScanController, FinishingFilterKeepsWhatLiesUnderTheFolder)
{
    struct Case
    {
        const char* directory;
        const char* path;
        const char* kept; // nullptr: dropped
    };
    const Case cases[] = {
        {"/m", "/m/a.mp4", "/m/a.mp4"},
        {"/m", "/mx/a.mp4", nullptr},
        {"/m", "/m", "/m"},
        {"/m", "/m/../m/a.mp4", "/m/a.mp4"},
        {"/m", "/m/../x/a.mp4", nullptr},
        {"/m", "//m//a.mp4", "/m/a.mp4"},
        {"/m", "/m/./b/../a.mp4", "/m/a.mp4"},
        {"/m/", "/m/a.mp4", "/m/a.mp4"},
        {"/m/../n", "/n/a.mp4", "/n/a.mp4"},
        {"/", "/a/b.mp4", "/a/b.mp4"},
        {"/m\\x", "/m\\x/a.mp4", "/m\\x/a.mp4"},
        {"/m", "/m\\a.mp4", "/m\\a.mp4"}, // the keys read "\\" as "/"
        {"m", "m/a.mp4", "m/a.mp4"},
        {"m", "/m/a.mp4", nullptr},
        {".", "a.mp4", "a.mp4"},
        {".", "../a.mp4", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.directory) + " " + c.path);
        // The folder is passed in raw, without setDirectory, so the filter itself has to cope with
        // forms such as "/m/" and "/m/../n". Size 7 differs from the helper's default and shows
        // that rewriting the path leaves the size alone.
        const VideoFileList kept = finishingFilter({file(c.path, 7)}, QString::fromUtf8(c.directory));
        if (!c.kept) {
            EXPECT_TRUE(kept.isEmpty());
            continue;
        }
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].path, QString::fromUtf8(c.kept));
        EXPECT_EQ(kept[0].size, 7);
    }
}

TEST(ScanController, ScanRunsTheWorkerAndReportsFailure)
{
    QTemporaryDir dir;
    // Sixty files is enough to pass one progress report at 50 but not to reach a second at 100.
    for (int i = 0; i < 60; ++i)
        writeFile(dir.path() + QStringLiteral("/f%1.mp4").arg(i), "x");
    ScanController scan;
    QList<int> counts;
    // Records the count at every change while scanning. The expected list is 0 at the start, then
    // 50; the final 60 is absent because isScanning is already false when it is set.
    QObject::connect(&scan, &ScanController::stateChanged, [&](const ScanState& s) {
        if (s.isScanning)
            counts.append(s.filesFound);
    });
    scan.setDirectory(dir.path());
    // The outer optional tells whether the callback has run; the inner one holds the error text
    // and is empty on success.
    std::optional<std::optional<QString>> outcome;
    scan.scan({QStringLiteral(".mp4")}, [&](std::optional<QString> e) { outcome = e; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->has_value());
    EXPECT_EQ(scan.state().files.size(), 60);
    EXPECT_EQ(counts, (QList<int>{0, 50}));

    scan.setDirectory(dir.path() + QStringLiteral("/gone"));
    // Without this reset the next wait would end at once on the first scan's outcome.
    outcome.reset();
    scan.scan({QStringLiteral(".mp4")}, [&](std::optional<QString> e) { outcome = e; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(**outcome, QStringLiteral("Directory does not exist"));
    EXPECT_EQ(scan.state().error, QStringLiteral("Directory does not exist"));
    EXPECT_FALSE(scan.state().isScanning);
}

TEST(ScanController, RescanFromSettings)
{
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/a.mp4"), "x");
    // Has a format that is not selected, so the successful row must find one file, not two.
    writeFile(dir.path() + QStringLiteral("/b.ts"), "x");
    AppSettings settings;
    settings.selected_formats = {QStringLiteral(".mp4")};

    struct Case
    {
        const char* name;
        QString directory;
        bool withFormats;
        QString message;
        int files; // -1: nothing given
    };
    // The first two rows are refused with a plain message; only an error from the scan itself gets
    // the "Error scanning: " prefix.
    const Case cases[] = {
        {"noDirectory", QString(), true, QStringLiteral("No scan directory available."), -1},
        {"noFormats", dir.path(), false, QStringLiteral("No formats selected."), -1},
        {"missingFolder", dir.path() + QStringLiteral("/gone"), true,
         QStringLiteral("Error scanning: Directory does not exist"), -1},
        {"ok", dir.path(), true, QString(), 1},
    };
    for (const Case& c : cases) {
        ScanController scan;
        scan.setDirectory(c.directory);
        QStringList messages;
        std::optional<std::optional<VideoFileList>> result;
        // Default settings stand for "no formats selected". The first callback collects messages,
        // the second receives the files or nullopt.
        scan.rescanFromSettings(
            c.withFormats ? settings : AppSettings{}, [&](const QString& m) { messages.append(m); },
            [&](std::optional<VideoFileList> files) { result = files; });
        // The result callback is expected in every row, refused ones included, so a caller waiting
        // for it is not left hanging.
        ASSERT_TRUE(waitFor([&] { return result.has_value(); })) << c.name;
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.name;
        EXPECT_EQ(result->has_value(), c.files >= 0) << c.name;
        if (c.files >= 0) {
            EXPECT_EQ((*result)->size(), c.files);
            EXPECT_EQ(scan.state().files.size(), c.files) << "the scan state is replaced too";
            EXPECT_TRUE(scan.state().scanDuration);
        }
    }
}
