// The scan page driven as a person would: path, chips, custom formats, Start Scan and its
// running count, every refusal and failure, the folder argument, the narrow layout.
#include "GuiHarness.h"

#include "gui/scan/FileListView.h"
#include "gui/scan/ScanPage.h"
#include "gui/scan/ScanResultsPage.h"
#include "gui/shell/AccentButton.h"
#include "gui/shell/RootView.h"
#include "gui/shell/SlimProgressBar.h"
#include "scan/VideoFormats.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// Sorting makes the result independent of the order in which the scan met the files. The
// comparison goes by character code, so upper case comes first: "B.MKV" stands before "a.mp4".
QStringList fileNames(GuiHarness& h)
{
    QStringList names;
    for (const VideoFile& f : h.app().scan().state().files)
        names << f.name;
    names.sort();
    return names;
}

// Gives each test a started application and a small folder tree. Three files match built-in
// formats (a.mp4, B.MKV, sub/c.avi), two match only when their extension is entered as a custom
// format (sub/d.mov2, e.xyz), and notes.txt is there to be ignored. The harness is declared after
// the folder, so the application ends before the folder is deleted.
class ScanPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        makeFile(dir.filePath("a.mp4"), 10);
        makeFile(dir.filePath("B.MKV"), 20);
        makeFile(dir.filePath("notes.txt"), 5);
        makeFile(dir.filePath("sub/c.avi"), 30);
        makeFile(dir.filePath("sub/d.mov2"), 40);
        makeFile(dir.filePath("e.xyz"), 50);
        h.start();
    }

    void typePath(const QString& text)
    {
        auto* path = h.find<QLineEdit>("pathLineEdit");
        path->clear();
        // Key events go in one character at a time, so the field reports edits as it does for a
        // person, which setText() would not fully reproduce.
        QTest::keyClicks(path, text);
    }

    // Presses Start Scan and waits until the scan has ended.
    void startScan()
    {
        h.click(h.find<QPushButton>("startScanButton"));
        // The condition is tested at once, so the wait means something only because the click has
        // set isScanning by the time it returns. With no scan started it passes immediately.
        ASSERT_TRUE(waitUntil([this] { return !h.app().scan().state().isScanning; }));
        settle();
    }

    QTemporaryDir dir;
    GuiHarness h;
};

} // namespace

TEST_F(ScanPageTest, TypedPathScansAndOpensTheResultsWithTheRightTotals)
{
    // The blanks around the path and the slash at its end must not matter to the scan: the state
    // below holds the cleaned path, while the field keeps the text as typed.
    typePath(QStringLiteral("  ") + dir.path() + QStringLiteral("/  "));
    startScan();
    auto* results = h.resultsPage();
    ASSERT_TRUE(results);
    // B.MKV shows that case is ignored and c.avi that subfolders are searched; d.mov2 and e.xyz
    // stay out because no built-in format covers them.
    EXPECT_EQ(fileNames(h), (QStringList{"B.MKV", "a.mp4", "c.avi"}));
    EXPECT_EQ(h.app().scan().state().directory, QDir::cleanPath(dir.path()));
    EXPECT_EQ(results->findChild<QLabel*>("totalFilesLabel")->text(), QStringLiteral("3"));
    EXPECT_TRUE(results->findChild<QLabel*>("scanTimeLabel")->text().startsWith("Scan completed in "));
    EXPECT_EQ(results->fileList()->files().size(), 3);
    // The home page keeps what the person typed.
    EXPECT_TRUE(h.scanPage()->findChild<QLineEdit*>("pathLineEdit")->text().startsWith("  "));
}

TEST_F(ScanPageTest, EmptyPathAsksForAFolderAndScansItWithoutASecondPress)
{
    // No value stands for a chooser that was dismissed: the press ends there, without a scan, a
    // new page or a message.
    h.directoryChooser.answer = std::nullopt;
    h.click(h.find<QPushButton>("startScanButton"));
    EXPECT_EQ(h.directoryChooser.calls, 1);
    EXPECT_FALSE(h.app().scan().state().isScanning);
    EXPECT_EQ(h.root()->depth(), 1);
    EXPECT_TRUE(h.message().isEmpty());

    h.directoryChooser.answer = dir.path();
    startScan();
    // One question per press: the first was dismissed, the second answered, and the answer led
    // straight into the scan.
    EXPECT_EQ(h.directoryChooser.calls, 2);
    // The chooser gets an empty start folder because the path field is still empty.
    EXPECT_EQ(h.directoryChooser.lastStart, QString());
    EXPECT_EQ(h.scanPage()->findChild<QLineEdit*>("pathLineEdit")->text(), dir.path());
    ASSERT_TRUE(h.resultsPage());
    EXPECT_EQ(fileNames(h).size(), 3);
}

TEST_F(ScanPageTest, BrowseFillsThePathAndTellsTheScanState)
{
    typePath(QStringLiteral("/somewhere/else"));
    h.directoryChooser.answer = dir.path();
    h.click(h.find<QPushButton>("browseButton"));
    EXPECT_EQ(h.find<QLineEdit>("pathLineEdit")->text(), dir.path());
    // With text left selected, the next key typed would replace the whole path.
    EXPECT_FALSE(h.find<QLineEdit>("pathLineEdit")->hasSelectedText());
    EXPECT_EQ(h.app().scan().state().directory, dir.path());

    // Dismissing the chooser leaves the earlier choice in place instead of emptying the field.
    h.directoryChooser.answer = std::nullopt;
    h.click(h.find<QPushButton>("browseButton"));
    EXPECT_EQ(h.find<QLineEdit>("pathLineEdit")->text(), dir.path());
}

TEST_F(ScanPageTest, ChipsSelectFormatsAndStoreTheSelection)
{
    auto* mp4 = h.find<QPushButton>("mp4ChipButton");
    auto* rm = h.find<QPushButton>("rmChipButton");
    ASSERT_TRUE(mp4 && rm);
    EXPECT_EQ(mp4->text(), QStringLiteral("MP4"));
    EXPECT_EQ(h.find<QPushButton>("m2tsChipButton")->text(), QStringLiteral("M2TS"));
    EXPECT_EQ(mp4->property("chip").toString(), QStringLiteral("modern"));
    EXPECT_EQ(rm->property("chip").toString(), QStringLiteral("outdated"));
    EXPECT_TRUE(mp4->isChecked());

    // Chips appear in the order of the built-in lists.
    QStringList order;
    // The page has other push buttons too; only chips carry the "chip" property. The caption is
    // turned back into an extension to compare it, "MP4" becoming ".mp4".
    for (QPushButton* chip : h.scanPage()->findChildren<QPushButton*>()) {
        if (chip->property("chip").isValid())
            order << QStringLiteral(".") + chip->text().toLower();
    }
    EXPECT_EQ(order, allBuiltInFormats());

    h.click(mp4);
    EXPECT_FALSE(mp4->isChecked());
    // Read from the file right after the click, without any save step: all 18 formats were
    // selected, so 17 remain.
    auto stored = h.settingsJson()["selected_formats"];
    EXPECT_EQ(stored.size(), 17u);
    EXPECT_EQ(std::find(stored.begin(), stored.end(), ".mp4"), stored.end());
    h.click(mp4);
    // A format chosen again goes to the end of the stored list, which thus follows the order of
    // choosing and not that of the chips.
    EXPECT_EQ(h.settingsJson()["selected_formats"].back(), ".mp4");

    h.click(h.find<QPushButton>("deselectAllButton"));
    EXPECT_TRUE(h.settingsJson()["selected_formats"].empty());
    EXPECT_FALSE(rm->isChecked());
    h.click(h.find<QPushButton>("selectAllButton"));
    EXPECT_EQ(h.settingsJson()["selected_formats"].size(), 18u);
    EXPECT_TRUE(rm->isChecked());
}

TEST_F(ScanPageTest, NoChipSelectedRefusesEvenWithCustomFormats)
{
    // The path is valid and "mov2" would match a file in it, so the missing chip selection is the
    // only reason left for a refusal.
    typePath(dir.path());
    h.click(h.find<QPushButton>("deselectAllButton"));
    h.click(h.find<QCheckBox>("customFormatsCheckBox"));
    QTest::keyClicks(h.find<QLineEdit>("customFormatsLineEdit"), QStringLiteral("mov2"));
    h.click(h.find<QPushButton>("startScanButton"));
    EXPECT_EQ(h.message(), QStringLiteral("Please select at least one format"));
    EXPECT_EQ(h.root()->depth(), 1);
    EXPECT_FALSE(h.app().scan().state().isScanning);
}

TEST_F(ScanPageTest, CustomFormatsTakePartOnlyWhileTheBoxIsChecked)
{
    auto* enabled = h.find<QCheckBox>("customFormatsCheckBox");
    auto* custom = h.find<QLineEdit>("customFormatsLineEdit");
    // While the box is unchecked the field is disabled and shows no hint, so nothing invites
    // typing into it.
    EXPECT_FALSE(custom->isEnabled());
    EXPECT_TRUE(custom->placeholderText().isEmpty());

    h.click(enabled);
    EXPECT_TRUE(custom->isEnabled());
    EXPECT_EQ(custom->placeholderText(), QStringLiteral(".abc,def"));
    EXPECT_EQ(h.settingsJson()["custom_formats_enabled"], true);
    // One text with upper case, a blank, a missing dot, an empty piece and a format already
    // selected. It adds .mov2 and .xyz to the scan; the empty piece is dropped and mkv brings
    // nothing new.
    QTest::keyClicks(custom, QStringLiteral("MOV2, .xyz,,mkv"));
    // Stored at every edit, as typed.
    EXPECT_EQ(h.settingsJson()["custom_formats"], "MOV2, .xyz,,mkv");

    typePath(dir.path());
    startScan();
    EXPECT_EQ(fileNames(h), (QStringList{"B.MKV", "a.mp4", "c.avi", "d.mov2", "e.xyz"}));

    h.click(h.find<QPushButton>("backButton"));
    settle();
    // The home page stayed alive beneath the results, so the field pointer taken at the start is
    // still good after going back.
    h.click(h.scanPage()->findChild<QCheckBox*>("customFormatsCheckBox"));
    EXPECT_FALSE(custom->isEnabled());
    // Unchecking the box only takes the custom formats out of the next scan; the text stays for
    // later use.
    EXPECT_EQ(custom->text(), QStringLiteral("MOV2, .xyz,,mkv"));
    startScan();
    EXPECT_EQ(fileNames(h), (QStringList{"B.MKV", "a.mp4", "c.avi"}));
}

// Tests the two functions without a window: customExtensions() splits the text and
// scanExtensions() joins the result to the selected formats, which keep their place in front. For
// ".Ts,ts, TS " each piece becomes .ts, and it is added once. Pieces of blanks only, as in " ,  ,
// ", add nothing, and neither does any text while the box is off.
TEST(ScanExtensionsTest, CustomTextAddsOnlyNewDottedLowerCaseExtensions)
{
    struct Case
    {
        bool enabled;
        const char* text;
        QStringList expected;
    };
    const QStringList selected{".mp4", ".mkv"};
    const Case cases[] = {
        {true, "mkv", {".mp4", ".mkv"}},    {true, "MOV2, .xyz", {".mp4", ".mkv", ".mov2", ".xyz"}},
        {true, " ,  , ", {".mp4", ".mkv"}}, {true, ".Ts,ts, TS ", {".mp4", ".mkv", ".ts"}},
        {false, "mov2", {".mp4", ".mkv"}},  {true, "", {".mp4", ".mkv"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanExtensions(selected, customExtensions(c.enabled, QString::fromLatin1(c.text))),
                  c.expected)
            << c.text;
}

TEST_F(ScanPageTest, FailuresShowTheirMessageAndThePageStays)
{
    // The path is well formed but names no folder, so the refusal comes from the scan and not from
    // the checks before it.
    typePath(dir.filePath("missing"));
    startScan();
    EXPECT_EQ(h.message(), QStringLiteral("Error scanning: Directory does not exist"));
    EXPECT_EQ(h.root()->depth(), 1);
    // After a failure the button must be back in its idle state, or the person could not correct
    // the path and try again.
    EXPECT_TRUE(h.find<QPushButton>("startScanButton")->isEnabled());
    EXPECT_EQ(h.find<QPushButton>("startScanButton")->text(), QStringLiteral("Start Scan"));
}

TEST_F(ScanPageTest, UnreadableSubfolderIsSkippedAndCounted)
{
    // An unreadable subfolder costs only its own files: the scan goes on and says so.
    const QString locked = dir.filePath("locked");
    makeFile(locked + "/x.mp4", 1);
    // Without any permission the folder can be seen from its parent but not listed.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    {
        // The scan's thread starts meanwhile and inherits this: root reads the folder otherwise.
        const ScopedFilePermissionsApply asAUser;
        typePath(dir.path());
        startScan();
    }
    // The permissions come back before the fixture ends, because the temporary folder has to list
    // this one to delete it.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(h.message().startsWith(QStringLiteral("Error scanning: "))) << h.message().toStdString();
    ASSERT_TRUE(h.resultsPage());
    // Only the folder is counted; x.mp4 inside it was never seen and appears in no total.
    EXPECT_EQ(h.app().scan().state().skippedFolders, 1);
    EXPECT_TRUE(h.resultsPage()
                    ->findChild<QLabel*>("leftOutLabel")
                    ->text()
                    .contains(QStringLiteral("1 folder(s) skipped (cannot be listed)")));
}

TEST_F(ScanPageTest, NoMatchingFileStillOpensTheResults)
{
    // A scan that finds nothing is a result and not an error: the results page opens with a total
    // of 0 and no message.
    QTemporaryDir empty;
    makeFile(empty.filePath("readme.txt"), 1);
    typePath(empty.path());
    startScan();
    ASSERT_TRUE(h.resultsPage());
    EXPECT_EQ(h.resultsPage()->findChild<QLabel*>("totalFilesLabel")->text(), QStringLiteral("0"));
    EXPECT_TRUE(h.message().isEmpty());
}

TEST_F(ScanPageTest, RunningCountAdvancesInStepsOfFifty)
{
    QTemporaryDir many;
    for (int i = 0; i < 120; ++i)
        makeFile(many.filePath(QStringLiteral("v%1.mp4").arg(i)), 1);
    typePath(many.path());
    auto* start = h.find<AccentButton>("startScanButton");
    QStringList seen;
    // Slots run in the order they were connected. This one comes after the page was built, so it
    // reads the caption already set for the state being announced.
    QObject::connect(&h.app().scan(), &ScanController::stateChanged, start, [&](const ScanState& s) {
        if (s.isScanning)
            seen << start->text();
    });
    startScan();
    ASSERT_FALSE(seen.isEmpty());
    // With 120 files only 0, 50 and 100 may show up. The last 20 do not fill another step, so the
    // full number is seen only in the finished file list.
    for (const QString& text : seen)
        EXPECT_TRUE(text == "Scanning... (0 files)" || text == "Scanning... (50 files)" ||
                    text == "Scanning... (100 files)")
            << text.toStdString();
    // Without this check a caption stuck at 0 would satisfy the loop above.
    EXPECT_TRUE(seen.contains("Scanning... (100 files)"));
    EXPECT_EQ(h.app().scan().state().files.size(), 120);
}

TEST_F(ScanPageTest, ScanningStateShowsSpinnerBarAndKeepsTheCountAcrossLanguages)
{
    auto* start = h.find<AccentButton>("startScanButton");
    auto* working = h.find<QLabel>("workingLabel");
    auto* bar = h.find<SlimProgressBar>("scanProgressBar");
    EXPECT_FALSE(working->isVisible());
    EXPECT_FALSE(bar->isBusy());
    EXPECT_EQ(bar->size(), QSize(300, 6));

    // The test calls the controller's steps itself instead of pressing Start Scan, so the page
    // stays in the scanning state, at a count it picks, for as long as the checks need.
    h.app().scan().setDirectory(dir.path());
    h.app().scan().start();
    h.app().scan().progress(150);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(start->isBusy());
    EXPECT_EQ(start->text(), QStringLiteral("Scanning... (150 files)"));
    EXPECT_TRUE(working->isVisible());
    EXPECT_EQ(working->text(), QStringLiteral("Working..."));
    EXPECT_TRUE(bar->isBusy());

    // Switching the language in mid-scan must build the caption again from the current count: 150
    // stays, only the words around it change.
    h.click(h.find<QPushButton>("languageButton"));
    settle();
    EXPECT_EQ(start->text(), QStringLiteral("扫描中... (150 个文件)"));
    EXPECT_EQ(working->text(), QStringLiteral("处理中..."));

    // Ending the run by a failure takes the spinner, the label and the bar away together, and the
    // idle caption appears in the language chosen meanwhile.
    h.app().scan().fail(QStringLiteral("stopped"));
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(start->isBusy());
    EXPECT_EQ(start->text(), QStringLiteral("开始扫描"));
    EXPECT_FALSE(working->isVisible());
    EXPECT_FALSE(bar->isBusy());
}

TEST_F(ScanPageTest, NarrowSectionPutsBrowseUnderThePathField)
{
    // The window's minimum width keeps this section wider than 640 px, so a page of its
    // own is made narrower than the window allows.
    ScanPage page(h.app());
    page.show();
    auto* path = page.findChild<QLineEdit*>("pathLineEdit");
    auto* browse = page.findChild<QPushButton*>("browseButton");
    int wide = 0;
    int narrow = 0;
    // Sixteen widths from 600 to 900 in steps of 20, meant to fall on both sides of the switch
    // between the two layouts.
    for (int pageWidth = 600; pageWidth <= 900; pageWidth += 20) {
        page.resize(pageWidth, 900);
        settle();
        // The decision depends on the width of the section holding the field, which can be less
        // than the page's width because of margins, so it is measured here after the layout has
        // settled.
        const int available = path->parentWidget()->width();
        EXPECT_EQ(page.isDirectoryRowWide(), available >= ScanPage::kWideWidth) << available;
        if (page.isDirectoryRowWide()) {
            ++wide;
            // Centres are whole pixels, so two widgets of different height on one row may differ
            // by one.
            EXPECT_LE(std::abs(browse->geometry().center().y() - path->geometry().center().y()), 1);
            EXPECT_GT(browse->x(), path->geometry().right());
        } else {
            ++narrow;
            EXPECT_GT(browse->y(), path->geometry().bottom());
            // In the narrow layout both widgets take the full width of the section, one below the
            // other.
            EXPECT_EQ(browse->width(), available);
            EXPECT_EQ(path->width(), available);
        }
    }
    // These two make sure that the loop met each layout; otherwise the checks of one branch might
    // never have run.
    EXPECT_GT(wide, 0);
    EXPECT_GT(narrow, 0);
}

TEST(ScanPageStartTest, StoredSelectionIsReplacedByAllBuiltInFormats)
{
    GuiHarness h;
    // The file must exist before start(), which reads it. It selects two formats, one of them in
    // upper case, so that a selection carried over would be noticed.
    h.writeSettings(R"({"selected_formats": [".mp4", ".MKV"]})");
    h.start();
    const auto stored = h.settingsJson()["selected_formats"];
    ASSERT_EQ(stored.size(), 18u);
    QStringList formats;
    for (const auto& f : stored)
        formats << QString::fromStdString(f.get<std::string>());
    // The comparison covers the order as well, in the file and on the page: starting the
    // application writes the complete built-in list over the stored pair.
    EXPECT_EQ(formats, allBuiltInFormats());
    EXPECT_EQ(h.scanPage()->selectedFormats(), allBuiltInFormats());
}

TEST(ScanPageStartTest, FolderArgumentFillsThePathAndScansAtOnce)
{
    QTemporaryDir dir;
    makeFile(dir.filePath("clip.mp4"), 3);
    GuiHarness h;
    // The folder is handed over before start(); no button is pressed in this test, so the results
    // page can only come from the scan that the start itself sets off.
    h.app().setInitialDirectory(dir.path());
    h.start();
    EXPECT_EQ(h.scanPage()->findChild<QLineEdit*>("pathLineEdit")->text(), dir.path());
    ASSERT_TRUE(waitUntil([&] { return h.resultsPage() != nullptr; }));
    EXPECT_EQ(h.app().scan().state().files.size(), 1);
}

namespace {

// What a rescan from the settings ("Start Detection") finds in the scanned folder.
QStringList rescanNames(GuiHarness& h)
{
    // Stays without a value when the rescan ends with no file list, which is different from a list
    // that is empty.
    std::optional<VideoFileList> found;
    bool done = false;
    QStringList messages;
    // The formats come from the stored settings and not from the page's widgets, so comparing this
    // with a normal scan shows whether the two agree.
    h.app().scan().rescanFromSettings(
        h.app().settings().settings(), [&](const QString& m) { messages << m; },
        [&](std::optional<VideoFileList> files) {
            found = std::move(files);
            done = true;
        });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    // Returning the messages in place of names makes a failed comparison print why the rescan gave
    // nothing.
    if (!found)
        return messages;
    QStringList names;
    for (const VideoFile& f : *found)
        names << f.name;
    names.sort();
    return names;
}

} // namespace

TEST(ScanPageStartTest, StoredCustomFormatsAreShownAndUsedByScanAndRescanAlike)
{
    QTemporaryDir dir;
    makeFile(dir.filePath("a.mp4"), 10);
    makeFile(dir.filePath("sub/d.mov2"), 40);
    makeFile(dir.filePath("e.xyz"), 50);
    makeFile(dir.filePath("notes.txt"), 5);
    GuiHarness stored;
    // Custom formats from an earlier session, one in upper case and both without a dot. No format
    // selection is stored, so the built-in formats supply a.mp4.
    stored.writeSettings(R"({"custom_formats": "mov2, XYZ", "custom_formats_enabled": true})");
    stored.start();
    auto* custom = stored.find<QLineEdit>("customFormatsLineEdit");
    EXPECT_TRUE(custom->isEnabled());
    EXPECT_EQ(custom->text(), QStringLiteral("mov2, XYZ"));

    auto* path = stored.find<QLineEdit>("pathLineEdit");
    path->setText(dir.path());
    stored.click(stored.find<QPushButton>("startScanButton"));
    QTRY_VERIFY(stored.resultsPage() != nullptr);
    QStringList scanned;
    for (const VideoFile& f : stored.app().scan().state().files)
        scanned << f.name;
    scanned.sort();
    EXPECT_EQ(scanned, (QStringList{"a.mp4", "d.mov2", "e.xyz"}));
    // The same folder and formats must give the same names by either way; a difference would mean
    // that page and settings read the custom text differently.
    EXPECT_EQ(rescanNames(stored), scanned);
}

TEST_F(ScanPageTest, AfterClearCacheTheChipsShowTheClearedSelection)
{
    h.click(h.find<QCheckBox>("customFormatsCheckBox"));
    QTest::keyClicks(h.find<QLineEdit>("customFormatsLineEdit"), QStringLiteral("xyz"));
    typePath(dir.path());
    startScan();
    // The starting point: before the clearing, the rescan uses the custom format too, so its
    // absence at the end is an effect of the clearing.
    EXPECT_EQ(rescanNames(h), (QStringList{"B.MKV", "a.mp4", "c.avi", "e.xyz"}));
    h.click(h.find<QPushButton>("backButton"));
    settle();

    h.click(h.scanPage()->findChild<QPushButton*>("clearCacheButton"));
    QTRY_COMPARE(h.message(), QStringLiteral("Cache cleared. Please restart the app."));
    settle();
    // The stored selection is empty now, and so is what the page shows.
    EXPECT_TRUE(h.app().settings().settings().selected_formats.isEmpty());
    // Page and stored settings must be empty together. Chips still checked here would promise a
    // scan of formats that the rescan no longer knows.
    EXPECT_TRUE(h.scanPage()->selectedFormats().isEmpty());
    EXPECT_FALSE(h.find<QPushButton>("mp4ChipButton")->isChecked());
    EXPECT_FALSE(h.find<QCheckBox>("customFormatsCheckBox")->isChecked());
    EXPECT_TRUE(h.find<QLineEdit>("customFormatsLineEdit")->text().isEmpty());
    h.click(h.find<QPushButton>("startScanButton"));
    EXPECT_EQ(h.message(), QStringLiteral("Please select at least one format"));

    // Choosing formats again serves both the page and the rescan.
    h.click(h.find<QPushButton>("mp4ChipButton"));
    // The path typed before the clearing is still in the field, so one chip is enough to scan
    // again. Only MP4 is selected and the custom text is gone, which leaves a.mp4 alone.
    startScan();
    EXPECT_EQ(fileNames(h), QStringList{"a.mp4"});
    EXPECT_EQ(rescanNames(h), QStringList{"a.mp4"});
}
