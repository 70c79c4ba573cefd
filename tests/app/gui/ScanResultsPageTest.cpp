// The scan results page: totals and time texts, format statistics, the lazily built file
// list sorted by size, per-file actions, Save Results and the responsive layout.
#include "GuiHarness.h"

#include "common/FileSize.h"
#include "gui/scan/FileListView.h"
#include "gui/scan/FileRow.h"
#include "gui/scan/FormatStatRow.h"
#include "gui/scan/ScanPage.h"
#include "gui/scan/ScanResultsPage.h"
#include "gui/shell/ElidedLabel.h"
#include "gui/shell/LabeledSwitch.h"
#include "gui/shell/RootView.h"
#include "gui/shell/ToggleSwitch.h"
#include "scan/ScanReport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;
using namespace std::chrono_literals;

namespace {

// The units are 64-bit because 2 * GB is 2147483648, one more than a 32-bit int can hold.
constexpr qint64 KB = 1024;
constexpr qint64 MB = 1024 * KB;
constexpr qint64 GB = 1024 * MB;

// Real files of the given sizes, scanned through the scan page.
class ResultsPageTest : public ::testing::Test
{
protected:
    // Creates the files, starts the application and drives the scan page as a user would. Tests
    // call it first, since page stays null until the results page has appeared.
    void scan(const QList<std::pair<QString, qint64>>& files)
    {
        for (const auto& [name, size] : files)
            makeFile(dir.filePath(name), size);
        h.start();
        auto* path = h.find<QLineEdit>("pathLineEdit");
        path->setText(dir.path());
        h.click(h.find<QPushButton>("startScanButton"));
        // The scan finishes some time after the click, so the results page is waited for before
        // its pointer is taken.
        ASSERT_TRUE(waitUntil([this] { return h.resultsPage() != nullptr; }));
        settle();
        page = h.resultsPage();
    }

    // Reads the names from the list's own data, in list order, so files whose rows have not been
    // built are included.
    QStringList listedNames()
    {
        QStringList names;
        for (const VideoFile& f : page->fileList()->files())
            names << f.name;
        return names;
    }

    // Renders each statistics row as label=count/max. With two MP4 files and one MKV the rows read
    // MP4=2/2 and MKV=1/2, because max is the count of the most frequent format.
    QStringList formatRows()
    {
        QStringList rows;
        for (FormatStatRow* row : page->findChildren<FormatStatRow*>())
            rows << QStringLiteral("%1=%2/%3").arg(row->label()).arg(row->count()).arg(row->max());
        return rows;
    }

    // Looks the row up by full path, so the name must be relative to dir.
    FileRow* rowOf(const QString& name) { return page->fileList()->showFile(dir.filePath(name)); }

    // Declared before the harness, so it is destroyed after it: the scanned folder outlives the
    // application that uses it.
    QTemporaryDir dir;
    GuiHarness h;
    // Borrowed from the harness, set by scan() and not deleted here.
    ScanResultsPage* page = nullptr;
};

} // namespace

TEST(ScanTimeTextTest, MillisecondsUpTo999ThenSecondsWithTwoDecimals)
{
    struct Case
    {
        std::optional<std::chrono::microseconds> duration;
        const char* text;
    };
    // Below one second the value is cut, not rounded: 999'999us gives 999 ms, never 1000 ms. From
    // one second on it is rounded to two decimals, so 83.456 becomes 83.46 and 1.004999 becomes
    // 1.00. A missing duration shows a dash.
    const Case cases[] = {
        {std::nullopt, "Scan time: -"},
        {0us, "Scan completed in 0 ms"},
        {999'999us, "Scan completed in 999 ms"},
        {1000ms, "Scan completed in 1.00 s"},
        {83'456ms, "Scan completed in 83.46 s"},
        {std::chrono::microseconds(1'004'999), "Scan completed in 1.00 s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanResultsPage::scanTimeText(c.duration), QString::fromLatin1(c.text));
}

TEST(ScanResultsTexts, WhatTheScanLeftOutIsNamedOnlyWhenThereIsSome)
{
    struct Case
    {
        int folders;
        int files;
        const char* text;
    };
    // The separator appears just when both counts are above zero; two zeros give an empty text.
    const Case cases[] = {
        {0, 0, ""},
        {2, 0, "2 folder(s) skipped (cannot be listed)"},
        {0, 1, "1 file(s) could not be examined"},
        {3, 4, "3 folder(s) skipped (cannot be listed) | 4 file(s) could not be examined"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanResultsPage::leftOutText(c.folders, c.files), QString::fromLatin1(c.text));
}

TEST_F(ResultsPageTest, ListsBySizeOnScreenAndInScanOrderInTheReport)
{
    scan({{"small.mp4", KB}, {"huge.mkv", 2 * GB}, {"mid.mp4", 5 * MB}});
    EXPECT_EQ(listedNames(), (QStringList{"huge.mkv", "mid.mp4", "small.mp4"}));
    EXPECT_EQ(page->findChild<QLabel*>("totalFilesLabel")->text(), QStringLiteral("3"));
    EXPECT_EQ(formatRows(), (QStringList{"MP4=2/2", "MKV=1/2"}));
    // Rows exist for the visible part of the list, so the check asks for at least two instead of
    // all three.
    const QList<FileRow*> rows = page->fileList()->visibleRows();
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows.at(0)->findChild<QLabel*>("fileSizeLabel")->text(), QStringLiteral("2.00 GB"));
    EXPECT_EQ(rows.at(1)->findChild<QLabel*>("fileSizeLabel")->text(), QStringLiteral("5.00 MB"));

    const QString target = dir.filePath("out/report.txt");
    // The folder is made after the scan and before the save, because saving does not create
    // missing folders.
    QDir().mkpath(dir.filePath("out"));
    h.saveDialog.answer = target;
    h.click(page->findChild<QPushButton*>("saveResultsButton"));
    EXPECT_EQ(h.saveDialog.lastTitle, QStringLiteral("Save Scan Results"));
    // The expected name holds a fixed day, so the page has to take its date from the harness and
    // not from the real clock.
    EXPECT_EQ(h.saveDialog.lastName, QStringLiteral("Video_Scan_Result_2026_03_05.txt"));
    EXPECT_EQ(h.saveDialog.lastFilter, QStringLiteral("txt"));
    EXPECT_EQ(h.message(), QStringLiteral("Results saved to: ") + target);
    EXPECT_EQ(readFile(target), buildScanReport(h.app().scan().state().files));
    // The report keeps the order in which the scan found the files.
    QStringList reported;
    // Name lines such as "huge.mkv (2.00 GB)" are the ones ending in a bracket; path lines end in
    // the extension. Cutting at the first space yields the name, which works because these names
    // contain no spaces.
    for (const QString& line : QString::fromUtf8(readFile(target)).split('\n')) {
        if (line.endsWith(')'))
            reported << line.section(' ', 0, 0);
    }
    QStringList scanned;
    for (const VideoFile& f : h.app().scan().state().files)
        scanned << f.name;
    EXPECT_EQ(reported, scanned);
}

// A list too large to bind while the page is built is bound on a later turn: in size order with
// equal sizes in the scan's order, and a deletion made afterwards leaves it in that order.
TEST_F(ResultsPageTest, ALargeListIsBoundInSizeOrderAndFollowsADeletion)
{
    QList<std::pair<QString, qint64>> files;
    // Names run from v0000.mp4 to v5999.mp4. 7919 leaves 2 when divided by 13, so the sizes go 0,
    // 2, 4 and so on through all values from 0 to 12. About 461 files share each size, which gives
    // the tie order plenty to get wrong.
    for (int i = 0; i < 6000; ++i)
        files.append({QStringLiteral("v%1.mp4").arg(i, 4, 10, QLatin1Char('0')), (i * 7919) % 13});
    scan(files);
    // Works out the order anew from the scan state at each call, so the same lambda serves before
    // and after the deletion. The sort must be stable, or files of equal size would lose the
    // scan's order.
    const auto expected = [this] {
        VideoFileList byScan = h.app().scan().state().files;
        std::stable_sort(byScan.begin(), byScan.end(),
                         [](const VideoFile& a, const VideoFile& b) { return a.size > b.size; });
        QStringList names;
        for (const VideoFile& f : byScan)
            names << f.name;
        return names;
    };
    ASSERT_EQ(h.app().scan().state().files.size(), 6000);
    EXPECT_EQ(listedNames(), expected());
    ASSERT_FALSE(page->fileList()->visibleRows().isEmpty());
    // 12 is the largest remainder of a division by 13, hence the largest size present.
    EXPECT_EQ(page->fileList()->visibleRows().first()->file().size, 12);

    // Copied by value, so it stays usable once the entry has left the list. Position 1 lies inside
    // the run of 12-byte files, so the removal happens among equal sizes.
    const VideoFile gone = page->fileList()->fileAt(1);
    // Removes the entry through the scan state and not through a row's button, so the page has to
    // notice the change by itself.
    h.app().scan().removeFile(gone);
    settle();
    EXPECT_EQ(page->fileList()->count(), 5999);
    EXPECT_FALSE(listedNames().contains(gone.name));
    EXPECT_EQ(listedNames(), expected());
}

TEST_F(ResultsPageTest, EmptyScanSaysSoTwiceAndStillSavesTheHeader)
{
    // A text file is no video, so the folder is not empty but the scan's result is.
    scan({{"readme.txt", 4}});
    EXPECT_EQ(page->findChild<QLabel*>("totalFilesLabel")->text(), QStringLiteral("0"));
    // The statistics and the list have separate messages for having nothing to show, and both must
    // be visible while the list itself is hidden.
    EXPECT_TRUE(page->findChild<QLabel*>("noFormatsLabel")->isVisible());
    EXPECT_TRUE(page->findChild<QLabel*>("noFilesLabel")->isVisible());
    EXPECT_EQ(page->findChild<QLabel*>("noFilesLabel")->text(), QStringLiteral("No video files found"));
    EXPECT_FALSE(page->fileList()->isVisible());
    // Saving and duplicate detection stay available without results; the save below writes the
    // bare header.
    EXPECT_TRUE(page->findChild<QPushButton*>("saveResultsButton")->isEnabled());
    EXPECT_TRUE(page->findChild<QPushButton*>("detectDuplicatesButton")->isEnabled());

    h.saveDialog.answer = dir.filePath("empty.txt");
    h.click(page->findChild<QPushButton*>("saveResultsButton"));
    EXPECT_EQ(readFile(dir.filePath("empty.txt")),
              QByteArray("Vantrel Scanner Results\n" + QByteArray(50, '=') + "\nTotal files: 0\n\n"));
}

TEST_F(ResultsPageTest, ATypedNameWithoutExtensionIsSavedAsText)
{
    scan({{"a.mp4", 10}});
    struct Case
    {
        const char* typed;
        const char* saved;
    };
    // An extension counts only if something follows the last dot of the file name and something
    // precedes it. So "report." gains just txt, ".hidden" gains .txt, and the dot in the folder
    // "v1.2" is ignored. Another extension such as .md is kept.
    for (const Case& c : {Case{"report", "report.txt"}, Case{"report.", "report.txt"},
                          Case{".hidden", ".hidden.txt"}, Case{"notes.md", "notes.md"},
                          Case{"my.report.txt", "my.report.txt"}, Case{"v1.2/report", "v1.2/report.txt"}}) {
        QDir().mkpath(dir.filePath(QStringLiteral("v1.2")));
        h.saveDialog.answer = dir.filePath(QString::fromLatin1(c.typed));
        h.click(page->findChild<QPushButton*>("saveResultsButton"));
        const QString saved = dir.filePath(QString::fromLatin1(c.saved));
        EXPECT_EQ(h.message(), QStringLiteral("Results saved to: ") + saved) << c.typed;
        EXPECT_EQ(readFile(saved), buildScanReport(h.app().scan().state().files)) << c.typed;
        // "report" and "report." both end up as report.txt, so the file is removed to keep one
        // case from passing on what the previous one left.
        QFile::remove(saved);
    }
    // The name as typed must not remain on disk beside the completed one.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("report"))));
}

TEST_F(ResultsPageTest, SaveCancelledOrFailingIsHandled)
{
    scan({{"a.mp4", 10}});
    // No answer means the dialog was cancelled, which is not an error and leaves the message
    // empty.
    h.saveDialog.answer = std::nullopt;
    h.click(page->findChild<QPushButton*>("saveResultsButton"));
    EXPECT_TRUE(h.message().isEmpty());

    // A missing folder is reported as an error and is not created to make the save succeed.
    h.saveDialog.answer = dir.filePath("no/such/folder/r.txt");
    h.click(page->findChild<QPushButton*>("saveResultsButton"));
    EXPECT_TRUE(h.message().startsWith(QStringLiteral("Error saving: "))) << h.message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("no/such/folder/r.txt")));
}

TEST_F(ResultsPageTest, DeleteAsksThenMovesToTrashAndUpdatesEverything)
{
    // The sizes fix the list order as keep, only, other. The single MKV lets the test see a format
    // vanish when its last file goes.
    scan({{"keep.mp4", 300}, {"only.mkv", 200}, {"other.mp4", 100}});
    EXPECT_EQ(formatRows(), (QStringList{"MP4=2/2", "MKV=1/2"}));

    // "Cancel": nothing happens.
    h.confirmDialog.answer = false;
    h.click(rowOf("only.mkv")->deleteButton());
    ASSERT_EQ(h.confirmDialog.asked.size(), 1);
    // The dialog's title, its text with the bare file name, and the labels of both buttons are
    // recorded in that order.
    EXPECT_EQ(h.confirmDialog.asked.at(0),
              (QStringList{"Confirm Delete", "Move this file to Trash?\n\nonly.mkv", "Delete", "Cancel"}));
    settle();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("only.mkv")));
    EXPECT_EQ(listedNames().size(), 3);

    h.confirmDialog.answer = true;
    h.click(rowOf("only.mkv")->deleteButton());
    // The move ends after the click has returned, so the message is awaited before the disk and
    // the page are checked.
    ASSERT_TRUE(waitUntil([&] { return h.message() == QStringLiteral("File moved to Trash"); }))
        << h.message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("only.mkv")));
    // The file lands in the trash below the harness's home, not in that of the user running the
    // tests.
    EXPECT_TRUE(QFileInfo::exists(h.home() + QStringLiteral("/.local/share/Trash/files/only.mkv")));
    EXPECT_EQ(listedNames(), (QStringList{"keep.mp4", "other.mp4"}));
    EXPECT_EQ(page->findChild<QLabel*>("totalFilesLabel")->text(), QStringLiteral("2"));
    // A format whose count drops to zero loses its row instead of showing 0/2.
    EXPECT_EQ(formatRows(), (QStringList{"MP4=2/2"}));
}

TEST_F(ResultsPageTest, DeleteThatTheTrashRefusesKeepsTheFile)
{
    scan({{"gone.mp4", 10}, {"stay.mp4", 20}});
    QFile::remove(dir.filePath("gone.mp4")); // removed behind the application's back
    h.confirmDialog.answer = true;
    h.click(rowOf("gone.mp4")->deleteButton());
    ASSERT_TRUE(waitUntil([&] { return h.message() == QStringLiteral("Error deleting file"); }))
        << h.message().toStdString();
    // A failed move leaves the list as it was: both entries remain, even the one whose file is
    // already gone from disk.
    EXPECT_EQ(listedNames().size(), 2);
}

TEST_F(ResultsPageTest, DeleteInChineseUsesTheChineseTexts)
{
    scan({{"片段.mp4", 10}});
    // The language changes while the page is open, and the same page pointer is used afterwards,
    // so the existing page must pick up the new texts.
    h.click(page->findChild<QPushButton*>("languageButton"));
    settle();
    h.confirmDialog.answer = true;
    h.click(rowOf("片段.mp4")->deleteButton());
    EXPECT_EQ(h.confirmDialog.asked.at(0),
              (QStringList{"确认删除", "将此文件移动到废纸篓？\n\n片段.mp4", "删除", "取消"}));
    ASSERT_TRUE(waitUntil([&] { return h.message() == QStringLiteral("文件已移动到废纸篓"); }))
        << h.message().toStdString();
    // Deleting the last file brings up the same message as a scan that found nothing.
    EXPECT_TRUE(page->findChild<QLabel*>("noFilesLabel")->isVisible());
}

TEST_F(ResultsPageTest, OpenAndRevealLaunchTheDesktopHelpers)
{
    // Set before scan(), because that call starts the application.
    const ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS",
                          std::nullopt); // no file manager to ask: the folder is opened
    scan({{"movie.mp4", 10}});
    FileRow* row = rowOf("movie.mp4");
    h.click(row->openVideoButton());
    h.click(row->openFolderButton());
    // Waits for at least two launches; the exact count that follows then catches an extra one.
    ASSERT_TRUE(waitUntil([&] { return h.launched.size() >= 2; }));
    EXPECT_EQ(h.launched.size(), 2);
    EXPECT_EQ(h.launched.at(0), (QStringList{"xdg-open", dir.filePath("movie.mp4")}));
    // Revealing passes the folder that holds the video, not the video itself.
    EXPECT_EQ(h.launched.at(1), (QStringList{"xdg-open", QFileInfo(dir.path()).absoluteFilePath()}));
}

TEST_F(ResultsPageTest, AlwaysOnTopSwitchStoresAndAppliesTheSetting)
{
    scan({{"a.mp4", 1}});
    auto* onTop = page->findChild<LabeledSwitch*>("alwaysOnTopSwitch");
    EXPECT_FALSE(onTop->isChecked());
    h.click(onTop->toggle());
    // The recorded calls grow by one value per click, so the list shows both the order and that no
    // click was applied twice.
    EXPECT_EQ(h.windowManager.alwaysOnTopCalls, (QList<bool>{true}));
    EXPECT_EQ(h.settingsJson()["always_on_top"], true);
    h.click(onTop->toggle());
    EXPECT_EQ(h.windowManager.alwaysOnTopCalls, (QList<bool>{true, false}));

    // Stored as on, the next start puts the window on top right after the first frame.
    h.click(onTop->toggle());
    // The record starts afresh with the restart: a lone true is the call made at startup from the
    // stored setting. The page pointer is not used after this.
    h.restart();
    EXPECT_EQ(h.windowManager.alwaysOnTopCalls, (QList<bool>{true}));
}

TEST_F(ResultsPageTest, FileRowsShowAtMostTwoLinesOfNameAndPath)
{
    // The name has 186 characters, which still fits the usual 255-byte limit of Linux file
    // systems. Its spaces offer places to break, yet it is too long for two lines.
    const QString longName = QString(40, 'n') + QStringLiteral(" ") + QString(60, 'm') + QStringLiteral(" ") +
                             QString(80, 'k') + QStringLiteral(".mp4");
    scan({{longName, 10}});
    FileRow* row = rowOf(longName);
    ASSERT_TRUE(row);
    auto* name = row->findChild<ElidedLabel*>("fileNameLabel");
    auto* path = row->findChild<ElidedLabel*>("filePathLabel");
    const QStringList nameLines = name->visibleLines();
    EXPECT_EQ(nameLines.size(), 2);
    // 0x2026 is the ellipsis character, which shows that the second line was cut and did not just
    // happen to end there.
    EXPECT_TRUE(nameLines.last().endsWith(QChar(0x2026))) << nameLines.last().toStdString();
    EXPECT_LE(path->visibleLines().size(), 2);
    // A row with a long name must still fit the height the list reserves per row. The box around
    // the list keeps its fixed height even with a single file.
    EXPECT_LE(row->height(), page->fileList()->rowHeight());
    EXPECT_EQ(page->findChild<QFrame*>("fileListBox")->height(), ScanResultsPage::kListHeight);
}

TEST_F(ResultsPageTest, StatisticsStandSideBySideFrom720)
{
    scan({{"a.mp4", 1}, {"b.avi", 2}});
    auto* totals = page->findChild<QWidget*>("totalsBlock");
    auto* formats = page->findChild<QWidget*>("formatStatistics");
    int wide = 0;
    int narrow = 0;
    // The limit applies to the width of the block's parent, not of the window, so the loop steps
    // through eleven window widths and compares against the width really available.
    for (int windowWidth = 800; windowWidth <= 900; windowWidth += 10) {
        h.resizeWindow(windowWidth, 700);
        const int available = totals->parentWidget()->width();
        EXPECT_EQ(page->isStatisticsRowWide(), available >= ScanResultsPage::kWideWidth) << available;
        if (page->isStatisticsRowWide()) {
            ++wide;
            // Side by side means the formats begin right of the totals; stacked means they begin
            // below them.
            EXPECT_GT(formats->x(), totals->geometry().right());
        } else {
            ++narrow;
            EXPECT_GT(formats->y(), totals->geometry().bottom());
        }
    }
    // Both layouts must have occurred, otherwise the loop would have tested just one side of the
    // limit.
    EXPECT_GT(wide, 0);
    EXPECT_GT(narrow, 0);
    // No statistics bar grows past its 200 px track.
    h.resizeWindow(1400, 900);
    for (FormatStatRow* row : page->findChildren<FormatStatRow*>()) {
        for (QWidget* child : row->findChildren<QWidget*>()) {
            // Text widgets may be wider than the track, so plain labels and elided ones are passed
            // over; the limit is checked on the remaining children. inherits() needs the class
            // name with its namespace.
            if (!qobject_cast<QLabel*>(child) && !child->inherits("vizeru::ElidedLabel")) {
                EXPECT_LE(child->width(), FormatStatRow::kMaxTrackWidth);
            }
        }
    }
}

TEST(FormatStatRowTest, LabelsAndBarsFollowTheCounts)
{
    struct Case
    {
        const char* extension;
        const char* label;
    };
    // The label is in upper case and drops every dot, not just the leading one, so ".tar.gz"
    // becomes TARGZ. An empty extension gives an empty label.
    for (const Case& c : {Case{".m2ts", "M2TS"}, Case{".mp4", "MP4"}, Case{".tar.gz", "TARGZ"}, Case{"", ""}})
        EXPECT_EQ(FormatStatRow::labelFor(QString::fromLatin1(c.extension)), QString::fromLatin1(c.label));
    EXPECT_EQ(FormatStatRow::filledWidth(200, 5, 10), 100);
    EXPECT_EQ(FormatStatRow::filledWidth(200, 10, 10), 200);
    // A maximum of zero yields an empty bar instead of a division by zero.
    EXPECT_EQ(FormatStatRow::filledWidth(200, 3, 0), 0);
    // The bar takes the count's share of the track: 150 * 1 / 3 = 50.
    EXPECT_EQ(FormatStatRow::filledWidth(150, 1, 3), 50);
}
