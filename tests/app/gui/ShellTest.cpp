// The root of the interface driven as a person would: first start, language and theme
// switches, the header's responsive layout, demo mode, About, Clear Cache, messages, the page
// stack and the window size.
#include "GuiHarness.h"
#include "LogCapture.h"

#include "gui/scan/FileListView.h"
#include "gui/scan/ScanPage.h"
#include "gui/scan/ScanResultsPage.h"
#include "gui/shell/AboutDialog.h"
#include "gui/shell/AppHeader.h"
#include "gui/shell/GradientWidgets.h"
#include "gui/shell/HeaderControls.h"
#include "gui/shell/LabeledSwitch.h"
#include "gui/shell/PlaceholderPage.h"
#include "gui/shell/RootView.h"
#include "gui/shell/ToggleSwitch.h"
#include "scan/VideoFile.h"
#include "settings/AppPaths.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// Reads the application-wide palette, not one widget's, so it shows whether a theme reached
// QApplication. The tests expect 0x121212 for dark and 0xFCFCFD for light.
QColor windowColour()
{
    return QApplication::palette().color(QPalette::Window);
}

// A scan state with files that need not exist (the pages only show them).
void showFiles(GuiHarness& h, int count)
{
    // The state is complete and handed over before the page is built, so the page finds it whether
    // it reads it at construction or later.
    ScanState state;
    state.directory = QStringLiteral("/videos");
    for (int i = 0; i < count; ++i)
        state.files << makeVideoFile(QStringLiteral("/videos/clip%1.mp4").arg(i), 1000 + i, 0);
    // Counts and total come from the same list, so the statistics shown agree with the rows.
    state.formatCounts = countFormats(state.files);
    state.filesFound = count;
    // The results table below expects "Scan completed in 12 ms"; change both together.
    state.scanDuration = std::chrono::milliseconds(12);
    h.app().scan().setState(state);
    // No pointer is kept here: the root destroys a pushed page when it is popped, which
    // BackPopsAndDestroysPushedPages checks.
    h.root()->push(new ScanResultsPage(h.app()));
    settle();
}

// One widget's text in both languages. The object name is read as Latin-1, the two texts as UTF-8.
struct TextCase
{
    const char* objectName;
    const char* english;
    const char* chinese;
};

// Tries one widget type after another, because these classes offer no common text accessor. A type
// that is not listed gives a null string, which fails against the non-empty texts of the tables.
QString shownText(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    // The common base class covers push buttons and check boxes alike.
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* gradient = qobject_cast<GradientLabel*>(w))
        return gradient->text();
    if (auto* labeled = qobject_cast<LabeledSwitch*>(w))
        return labeled->text();
    // The placeholder is the part that is translated; the text itself is what the user typed.
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->placeholderText();
    return {};
}

// Texts expected on the first page. The language button shows the language in use, so it reads
// "EN" while the interface is English.
const TextCase kScanPageTexts[] = {
    {"appTitleLabel", "Vantrel Vizeru", "Vantrel查找器"},
    {"appSubtitleLabel", "Scan, organize, and deduplicate your video files", "扫描、整理并查重您的视频文件"},
    {"rememberSettingsSwitch", "Remember my settings", "记住我的设置"},
    {"languageButton", "EN", "中文"},
    {"clearCacheButton", "Clear Cache", "清除缓存"},
    {"pathLineEdit", "Enter path or click Browse", "输入路径或点击浏览"},
    {"browseButton", "Browse", "浏览"},
    {"selectAllButton", "Select All", "全选"},
    {"deselectAllButton", "Deselect All", "取消全选"},
    {"modernFormatsLabel", "Modern Formats", "现代格式"},
    {"outdatedFormatsLabel", "Outdated Formats", "过时格式"},
    {"customFormatsCheckBox", "Custom Formats", "自定义格式"},
    {"startScanButton", "Start Scan", "开始扫描"},
};

// Texts expected on the page that showFiles() pushes; the scan time depends on the 12 ms set
// there.
const TextCase kResultsPageTexts[] = {
    {"backButton", "Back", "返回"},
    {"appTitleLabel", "Vantrel Vizeru", "Vantrel查找器"},
    {"totalCaptionLabel", "Total Files", "文件总数"},
    {"scanTimeLabel", "Scan completed in 12 ms", "扫描完成，共耗时 12 毫秒"},
    {"formatHeadingLabel", "Format Statistics", "格式统计"},
    {"alwaysOnTopSwitch", "Always on Top", "窗口置顶"},
    {"openVideoButton", "Open Video", "打开视频"},
    {"openFolderButton", "Open Folder", "打开文件夹"},
    {"deleteButton", "Delete", "删除"},
    {"saveResultsButton", "Save Results", "保存结果"},
    {"detectDuplicatesButton", "Detect Duplicates", "检测重复"},
};

// The array is taken by reference so that its length N is deduced. ASSERT_TRUE returns from this
// helper only: a missing widget skips the rest of the table, but the calling test runs on.
template <size_t N> void expectTexts(GuiHarness& h, const TextCase (&cases)[N], bool english)
{
    for (const TextCase& c : cases) {
        QWidget* w = h.find<QWidget>(QString::fromLatin1(c.objectName));
        ASSERT_TRUE(w) << c.objectName;
        EXPECT_EQ(shownText(w), QString::fromUtf8(english ? c.english : c.chinese)) << c.objectName;
    }
}

// The section titles share one object name, so a lookup by name could not tell them apart. This
// collects all of them below the page in the order of the widget tree, and the expected lists
// depend on that order.
QStringList sectionTitles(QWidget* page)
{
    QStringList titles;
    for (GradientLabel* label : page->findChildren<GradientLabel*>(QStringLiteral("sectionTitleLabel")))
        titles << label->text();
    return titles;
}

// Texts that read the same in both languages: format names, sizes, numbers.
bool sameInBothLanguages(const QString& text)
{
    // Anchored at both ends, so the whole text must be neutral: "MP4", "1000 B" and
    // "/videos/clip0.mp4" match, "Scan completed in 12 ms" does not. "EN" matches too, so the
    // sweeps pass over it and only the table checks the language button.
    static const QRegularExpression neutral(
        QStringLiteral("^([A-Z0-9]{1,5}|[0-9.]+ [KMGT]?B|[0-9]+|/.*|clip[0-9]+\\.mp4)$"));
    return neutral.match(text).hasMatch();
}

} // namespace

// Only two keys are stored before the start, so the other keys found afterwards were filled in by
// the application.
TEST(ShellTest, FirstStartWithStoredDarkChineseWritesAllKeysAndShowsThem)
{
    GuiHarness h;
    h.writeSettings(R"({"theme_mode": "dark", "locale": "zh"})");
    h.start();
    settle();

    const auto json = h.settingsJson();
    // Asserted, so that a file with another number of keys stops the test here and is printed in
    // full before single keys are looked up.
    ASSERT_EQ(json.size(), 35u) << json.dump();
    // Shows that the file keeps the order of writing: sorted by name, "always_on_top" would come
    // before "theme_mode".
    EXPECT_EQ(json.begin().key(), "theme_mode");
    EXPECT_EQ(json["theme_mode"], "dark");
    EXPECT_EQ(json["locale"], "zh");
    // The scan page stores every built-in format as the selection after its first frame.
    EXPECT_EQ(json["selected_formats"].size(), 18u);
    // The first and last of the 18 entries, 0 and 17, pin the order of the stored list as well as
    // its length.
    EXPECT_EQ(json["selected_formats"][0], ".mp4");
    EXPECT_EQ(json["selected_formats"][17], ".rm");
    // Compared as text, because as numbers 80 and 80.0 would be equal; the value must be stored
    // with its decimal point.
    EXPECT_EQ(json["audio_threshold"].dump(), "80.0");

    EXPECT_EQ(windowColour(), QColor(0x12, 0x12, 0x12));
    expectTexts(h, kScanPageTexts, false);
    // No window size was stored, so these are the defaults.
    EXPECT_EQ(h.windowManager.options.size, QSize(1050, 860));
    EXPECT_EQ(h.windowManager.options.minimumSize, QSize(800, 600));
    EXPECT_EQ(h.windowManager.options.title, QStringLiteral("Vantrel Vizeru"));
    // With nothing stored for it, the window manager is not called at all, not even with false.
    EXPECT_TRUE(h.windowManager.alwaysOnTopCalls.isEmpty());
}

// The table checks exact words; the sweep over all visible texts then catches any text the table
// does not list.
TEST(ShellTest, LanguageButtonSwitchesEveryVisibleTextBothWays)
{
    GuiHarness h;
    h.start();
    expectTexts(h, kScanPageTexts, true);
    EXPECT_EQ(sectionTitles(h.scanPage()), (QStringList{"Directory Selection", "Video Formats"}));
    // Taken before the click, as the list the Chinese interface is searched for afterwards.
    const QStringList english = visibleTexts(h.root());

    h.click(h.find<QPushButton>("languageButton"));
    settle();
    expectTexts(h, kScanPageTexts, false);
    EXPECT_EQ(sectionTitles(h.scanPage()), (QStringList{"目录选择", "视频格式"}));
    const QStringList chinese = visibleTexts(h.root());
    for (const QString& text : english) {
        if (!sameInBothLanguages(text)) {
            EXPECT_FALSE(chinese.contains(text)) << "still English: " << text.toStdString();
        }
    }
    // The choice is written at the switch, without a restart.
    EXPECT_EQ(h.settingsJson()["locale"], "zh");

    // The same button leads back, so it toggles between the two languages.
    h.click(h.find<QPushButton>("languageButton"));
    settle();
    expectTexts(h, kScanPageTexts, true);
    EXPECT_EQ(h.settingsJson()["locale"], "en");
}

TEST(ShellTest, LanguageSwitchOnResultsPageChangesItsTexts)
{
    GuiHarness h;
    h.start();
    showFiles(h, 3);
    expectTexts(h, kResultsPageTexts, true);
    // Limited to the current page, so texts of the scan page beneath it do not enter the
    // comparison.
    const QStringList english = visibleTexts(h.root()->currentPage());

    h.click(h.find<QPushButton>("languageButton"));
    settle();
    expectTexts(h, kResultsPageTexts, false);
    EXPECT_EQ(sectionTitles(h.root()->currentPage()), (QStringList{"扫描结果", "文件列表"}));
    const QStringList chinese = visibleTexts(h.root()->currentPage());
    for (const QString& text : english) {
        if (!sameInBothLanguages(text)) {
            EXPECT_FALSE(chinese.contains(text)) << "still English: " << text.toStdString();
        }
    }
}

// There is no settle() between click and check: the new look must be in place when the click
// returns.
TEST(ShellTest, ThemeSwitchRestylesAtOnceAndPersists)
{
    GuiHarness h;
    h.start();
    EXPECT_EQ(windowColour(), QColor(0xFC, 0xFC, 0xFD));
    // Palette and style sheet both carry the theme, so each is checked: #0ea5e9 belongs to the
    // light sheet, #38bdf8 to the dark one.
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#0ea5e9")));

    h.click(h.find<ToggleSwitch>("themeToggleSwitch"));
    EXPECT_EQ(windowColour(), QColor(0x12, 0x12, 0x12));
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#38bdf8")));
    EXPECT_TRUE(h.find<ToggleSwitch>("themeToggleSwitch")->isChecked());
    EXPECT_EQ(h.settingsJson()["theme_mode"], "dark");
    // Fonts that carry Chinese glyphs on Linux come right after the designed one.
    EXPECT_EQ(QApplication::font().families().mid(0, 3),
              (QStringList{"Microsoft YaHei", "Noto Sans CJK SC", "Noto Sans"}));

    h.click(h.find<ToggleSwitch>("themeToggleSwitch"));
    EXPECT_EQ(windowColour(), QColor(0xFC, 0xFC, 0xFD));
    EXPECT_EQ(h.settingsJson()["theme_mode"], "light");
}

TEST(ShellTest, RememberOffLeavesTheFileAndTheNextStartUsesTheOldValues)
{
    GuiHarness h;
    h.start();
    h.click(h.find<ToggleSwitch>("rememberSettingsToggleSwitch"));
    // Switching off must itself be written, or the next start would not know of it.
    EXPECT_EQ(h.settingsJson()["remember_settings"], false);
    // Taken after that last write, so the comparison below shows that the theme change wrote
    // nothing.
    const QByteArray before = h.readSettings();

    h.click(h.find<ToggleSwitch>("themeToggleSwitch"));
    // The theme still changes on screen; only storing it is suspended.
    EXPECT_EQ(windowColour(), QColor(0x12, 0x12, 0x12));
    EXPECT_EQ(h.readSettings(), before);

    // The new start reads the file, which still holds the light theme and the switch turned off.
    h.restart();
    EXPECT_EQ(windowColour(), QColor(0xFC, 0xFC, 0xFD));
    EXPECT_FALSE(h.find<ToggleSwitch>("rememberSettingsToggleSwitch")->isChecked());

    // Remembering again writes the current values at once.
    h.click(h.find<ToggleSwitch>("themeToggleSwitch"));
    // Dark was chosen while nothing was being stored, so finding it in the file proves that this
    // click wrote the current values.
    h.click(h.find<ToggleSwitch>("rememberSettingsToggleSwitch"));
    EXPECT_EQ(h.settingsJson()["remember_settings"], true);
    EXPECT_EQ(h.settingsJson()["theme_mode"], "dark");
}

// Steps the window through widths around the switching point and compares the header's layout with
// its real width at each step.
TEST(ShellTest, HeaderPutsControlsUnderTheTitleBelow760)
{
    GuiHarness h;
    h.start();
    auto* header = h.find<AppHeader>("appHeader");
    auto* title = h.find<GradientLabel>("appTitleLabel");
    auto* controls = header->controls();
    int wide = 0;
    int narrow = 0;
    // Starts at the window's minimum width of 800. The header's own width decides the layout, so
    // the range has to span the switching point as the header sees it.
    for (int windowWidth = 800; windowWidth <= 860; windowWidth += 4) {
        h.resizeWindow(windowWidth, 700);
        const bool expectWide = header->width() >= AppHeader::kWideWidth;
        EXPECT_EQ(header->isWide(), expectWide) << "header width " << header->width();
        // geometry() is relative to a widget's parent, so the two rectangles can be compared only
        // while the title's container and the controls share one parent.
        const QRect titleBox = title->parentWidget()->geometry();
        const QRect controlsBox = controls->geometry();
        if (expectWide) {
            ++wide;
            EXPECT_LT(controlsBox.top(), titleBox.bottom());
            // QRect::right() is left + width - 1: a box at 0 that is 300 wide ends at 299, so
            // controls starting at 300 pass. bottom() counts the same way.
            EXPECT_GE(controlsBox.left(), titleBox.right());
        } else {
            ++narrow;
            EXPECT_GE(controlsBox.top(), titleBox.bottom());
            EXPECT_EQ(controlsBox.left(), titleBox.left());
        }
    }
    // Without these two counts the loop would also pass if it had met only one of the layouts.
    EXPECT_GT(wide, 0);
    EXPECT_GT(narrow, 0);
}

TEST(ShellTest, DemoModeHidesEveryScrollbarWhileTheWheelStillScrolls)
{
    GuiHarness h;
    h.start();
    showFiles(h, 40);
    h.click(h.find<QPushButton>("aboutButton"));
    // The dialog is searched for below the window, not the current page.
    auto* about = h.window()->findChild<AboutDialog*>();
    ASSERT_TRUE(about);
    ASSERT_TRUE(about->isVisible());
    h.click(about->findChild<ToggleSwitch*>("demoModeToggleSwitch"));
    EXPECT_TRUE(about->findChild<ToggleSwitch*>("demoModeToggleSwitch")->isChecked());
    EXPECT_EQ(h.settingsJson()["demo_mode"], true);

    // Searches anew at each call instead of keeping a list of pointers.
    auto allAreas = [&] { return h.window()->findChildren<QAbstractScrollArea*>(); };
    // Makes sure the loop below has something to check.
    ASSERT_GE(allAreas().size(), 3);
    for (QAbstractScrollArea* area : allAreas()) {
        EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff)
            << area->objectName().toStdString();
        EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    about->close();

    // A page created while demo mode is on gets no scrollbars either, and still scrolls.
    h.click(h.find<QPushButton>("backButton"));
    settle();
    // Forty rows, so that the list is longer than its viewport and the wheel has somewhere to go.
    showFiles(h, 40);
    auto* list = h.find<FileListView>("fileListView");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    const QPoint inside = list->viewport()->rect().center();
    // -120 is one notch of an ordinary wheel, in eighths of a degree, turned towards the user,
    // which scrolls down. The pixel delta is left null.
    QWheelEvent wheel(inside, list->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent() delivers before it returns, so the scroll position can be read on the next line.
    QCoreApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_GT(list->verticalScrollBar()->value(), 0);

    // Off again: each area gets its own policy back.
    h.click(h.find<QPushButton>("aboutButton"));
    // Looked up again, since the dialog now open need not be the object that was closed above.
    about = h.window()->findChild<AboutDialog*>();
    ASSERT_TRUE(about);
    h.click(about->findChild<ToggleSwitch*>("demoModeToggleSwitch"));
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // This area shows that each policy is restored singly: its vertical bar returns to "as
    // needed", while the horizontal one was off by its own design and stays off.
    auto* page = h.find<QScrollArea>("pageScrollArea");
    EXPECT_EQ(page->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(page->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(ShellTest, AboutOpensTheConfiguredAddressesOnlyWhenThePlatformCan)
{
    // Declared before the harness, so the variables are set when the application starts and are
    // still set when it is torn down.
    const ScopedEnv product("VIZERU_PRODUCT_SITE_URL", "https://product.example.net/");
    const ScopedEnv publisher("VIZERU_PUBLISHER_SITE_URL", "http://127.0.0.1:8123");
    GuiHarness h;
    h.start();
    h.click(h.find<QPushButton>("aboutButton"));
    auto* about = h.window()->findChild<AboutDialog*>();
    ASSERT_TRUE(about);
    // The trailing slash of the configured value is dropped, both in the label and in what is
    // opened.
    EXPECT_EQ(about->findChild<QLabel*>("productSiteLabel")->text(),
              QStringLiteral("https://product.example.net"));
    // Plain http is accepted here for a loopback address; the next test shows it refused for
    // another host.
    EXPECT_EQ(about->findChild<QLabel*>("publisherSiteLabel")->text(),
              QStringLiteral("http://127.0.0.1:8123"));

    h.click(about->findChild<QPushButton*>("productSiteOpenButton"));
    h.click(about->findChild<QPushButton*>("publisherSiteOpenButton"));
    EXPECT_EQ(h.urlOpener.opened, (QStringList{"https://product.example.net", "http://127.0.0.1:8123"}));
    EXPECT_TRUE(about->isVisible());

    // From here on the platform reports that it cannot open addresses, so the third click must
    // leave the list at two entries.
    h.urlOpener.openable = false;
    h.click(about->findChild<QPushButton*>("productSiteOpenButton"));
    EXPECT_EQ(h.urlOpener.opened.size(), 2);

    h.click(about->findChild<QPushButton*>("closeButton"));
    EXPECT_FALSE(about->isVisible());
}

TEST(ShellTest, RefusedSiteOverrideFallsBackToTheDefault)
{
    // Set up before the start, so that a warning logged while starting is caught too.
    LogCapture log;
    const ScopedEnv product("VIZERU_PRODUCT_SITE_URL", "http://downloads.example.com");
    GuiHarness h;
    h.start();
    h.click(h.find<QPushButton>("aboutButton"));
    auto* about = h.window()->findChild<AboutDialog*>();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->findChild<QLabel*>("productSiteLabel")->text(),
              QStringLiteral("https://vizeru.example.org"));
    EXPECT_TRUE(log.contains(QStringLiteral("Ignoring VIZERU_PRODUCT_SITE_URL")));
}

// Starts from non-default values for language, theme and window, so that each reset can be seen.
TEST(ShellTest, ClearCacheResetsEverythingAndReportsInEnglish)
{
    GuiHarness h;
    const QByteArray stored = R"({"locale": "zh", "always_on_top": true, "theme_mode": "dark"})";
    h.writeSettings(stored);
    // The bytes are not real gzip data; the test uses only the file's size and presence.
    const QString cached =
        applicationCacheRootPath() + QStringLiteral("/file_hashes/sha256/v1/ab/entry.json.gz");
    writeFile(cached, QByteArray(4096, 'x'));
    h.start();
    settle();
    // The stored true is applied once at the start, unlike the first test, where nothing is
    // stored.
    EXPECT_EQ(h.windowManager.alwaysOnTopCalls, (QList<bool>{true}));
    // Measured off the event loop from the start, so before or after the first frame's steps
    // rewrote the settings: 4096 + 61 bytes, or 4096 + the 1383 bytes of all 35 keys.
    ASSERT_EQ(stored.size(), 61);
    ASSERT_EQ(readFile(h.settingsPath()).size(), 1383);
    // The interface is Chinese, the cache line too.
    const QStringList sizes = {QStringLiteral("缓存：4.1 KB"), QStringLiteral("缓存：5.4 KB")};
    // Sizes are divided by 1024: 4157 / 1024 = 4.06, shown as 4.1, and 5479 / 1024 = 5.35, shown
    // as 5.4.
    ASSERT_TRUE(waitUntil([&] { return sizes.contains(h.find<QLabel>("cacheSizeLabel")->text()); }))
        << h.find<QLabel>("cacheSizeLabel")->text().toStdString();

    showFiles(h, 2);
    EXPECT_TRUE(h.find<LabeledSwitch>("alwaysOnTopSwitch")->isChecked());
    h.click(h.find<QPushButton>("clearCacheButton"));
    // The click happens in a Chinese interface, yet the message is English: the language is reset
    // before the message is made.
    ASSERT_TRUE(waitUntil([&] {
        return h.message() == QStringLiteral("Cache cleared. Please restart the app.");
    })) << h.message().toStdString();
    // Gives pending steps a chance to run, so that one writing the settings again would show in
    // the next check.
    settle();

    EXPECT_FALSE(QFileInfo::exists(h.settingsPath()));
    // The settings go to the trash under the harness's home instead of being erased.
    EXPECT_TRUE(QFileInfo::exists(h.home() + QStringLiteral("/.local/share/Trash/files/settings.json")));
    EXPECT_FALSE(QFileInfo::exists(cached));
    EXPECT_EQ(h.windowManager.alwaysOnTopCalls.last(), false);
    EXPECT_FALSE(h.find<LabeledSwitch>("alwaysOnTopSwitch")->isChecked());
    EXPECT_EQ(h.find<QPushButton>("languageButton")->text(), QStringLiteral("EN"));
    EXPECT_EQ(h.find<QPushButton>("saveResultsButton")->text(), QStringLiteral("Save Results"));
    EXPECT_EQ(windowColour(), QColor(0xFC, 0xFC, 0xFD));
    // The size is measured off the event loop, so the label is waited for. Zero needs both the
    // cache and the settings file gone.
    ASSERT_TRUE(waitUntil([&] {
        return h.find<QLabel>("cacheSizeLabel")->text() == QStringLiteral("Cache: 0.0 B");
    })) << h.find<QLabel>("cacheSizeLabel")->text().toStdString();
    // The home page's header shows the same size.
    EXPECT_EQ(h.scanPage()->findChild<QLabel*>("cacheSizeLabel")->text(), QStringLiteral("Cache: 0.0 B"));
}

TEST(ShellTest, MessagesStayFourSecondsAndTheCacheNoticeFive)
{
    GuiHarness h;
    h.start();
    // The message's own timer says how long it stays; waiting for it only shows that it ends.
    const QTimer& timer = h.root()->messageTimer();
    h.click(h.find<QPushButton>("deselectAllButton"));
    // A folder that exists, so that the missing formats are the only reason for the message.
    h.find<QLineEdit>("pathLineEdit")->setText(h.home());
    h.click(h.find<QPushButton>("startScanButton"));
    EXPECT_EQ(h.message(), QStringLiteral("Please select at least one format"));
    EXPECT_TRUE(timer.isActive());
    EXPECT_TRUE(timer.isSingleShot());
    EXPECT_EQ(timer.interval(), 4000);
    // The limit of 60 seconds only allows for a slow machine; the 4000 above is what fixes the
    // duration.
    ASSERT_TRUE(waitUntil([&] { return h.message().isEmpty(); }, 60000));
    EXPECT_FALSE(timer.isActive());

    h.click(h.find<QPushButton>("clearCacheButton"));
    // The message was empty before the click, so the first text to appear is the cache notice.
    ASSERT_TRUE(waitUntil([&] { return !h.message().isEmpty(); }, 60000));
    EXPECT_EQ(h.message(), QStringLiteral("Cache cleared. Please restart the app."));
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 5000);
}

TEST(ShellTest, BackPopsAndDestroysPushedPages)
{
    GuiHarness h;
    int made = 0;
    // The page "Detect Duplicates" pushes comes from the Application's factory.
    h.app().setDetectionPageFactory([&made](Application& app) -> Page* {
        ++made;
        return new PlaceholderPage(app);
    });
    h.start();
    showFiles(h, 1);
    // A QPointer turns null when its object is destroyed, which is how the checks below see that a
    // page is gone.
    QPointer<QWidget> results = h.root()->currentPage();
    h.click(h.find<QPushButton>("detectDuplicatesButton"));
    // Scan page, results page and detection page.
    ASSERT_EQ(h.root()->depth(), 3);
    EXPECT_EQ(made, 1);
    QPointer<QWidget> detection = h.root()->currentPage();
    EXPECT_TRUE(qobject_cast<PlaceholderPage*>(detection.data()));
    EXPECT_EQ(h.find<QLabel>("placeholderLabel")->text(),
              QStringLiteral("Duplicate detection is not available in this build yet."));

    h.click(h.find<QPushButton>("backButton"));
    // Deletion through deleteLater() waits for the event loop; this delivers those requests at
    // once, for all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(detection.isNull());
    // Going back shows the very same page object, not a new one.
    EXPECT_EQ(h.root()->currentPage(), results.data());

    h.click(h.find<QPushButton>("backButton"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(results.isNull());
    EXPECT_EQ(h.root()->currentPage(), h.scanPage());
    EXPECT_EQ(h.root()->depth(), 1);
}

// Converting a double such as 1e300 to int is undefined in C++, so limits have to be applied while
// the value is still floating point.
TEST(ShellTest, StoredWindowSizesBeyondAnyScreenAreLimitedBeforeBecomingIntegers)
{
    struct Case
    {
        const char* stored;
        QSize size;
    };
    // The platform reports a 1600 × 1000 screen area.
    for (const Case& c :
         {Case{R"({"window_width": 1e300, "window_height": 1e300})", QSize(1600, 1000)},
          Case{R"({"window_width": -1e300, "window_height": 5})", QSize(800, 600)},
          Case{R"({"window_width": 1e9, "window_height": 700.7})", QSize(1600, 700)},
          Case{R"({"window_width": 18446744073709551615, "window_height": 900})", QSize(1600, 900)},
          Case{R"({"window_width": 100000, "window_height": 100000})", QSize(1600, 1000)}}) {
        GuiHarness h;
        // Must be set before start(), where the window's size is worked out.
        h.windowManager.available = QSize(1600, 1000);
        h.writeSettings(c.stored);
        h.start();
        // Width and height are limited separately, and fractions are cut off: -1e300 gives 800, 5
        // gives 600, 700.7 gives 700.
        EXPECT_EQ(h.windowManager.options.size, c.size) << c.stored;
    }
    // A screen smaller than the minimum still gets the minimum.
    GuiHarness small;
    small.windowManager.available = QSize(640, 480);
    small.start();
    // When the two limits contradict each other, the minimum wins over the screen.
    EXPECT_EQ(small.windowManager.options.size, QSize(800, 600));
}

TEST(ShellTest, WindowSizeOfTheWrongTypeFallsBackToTheDefault)
{
    GuiHarness h;
    h.writeSettings(R"({"window_width": "wide", "window_height": 700})");
    h.start();
    // Only the value of the wrong type is replaced: the width becomes 1050, the stored height of
    // 700 stays.
    EXPECT_EQ(h.windowManager.options.size, QSize(1050, 700));
}

TEST(ShellTest, TextsFromOutsideAreShownAsTheyAreNeverAsMarkup)
{
    GuiHarness h;
    h.start();
    // A path with markup in a message: the label shows the characters, not bold text.
    const QString markup = QStringLiteral("/nowhere/<b>bold</b><img src=x>");
    h.find<QLineEdit>("pathLineEdit")->setText(markup);
    h.click(h.find<QPushButton>("startScanButton"));
    // The error may arrive after the click has returned, so the condition is polled.
    QTRY_VERIFY(h.message().startsWith(QStringLiteral("Error scanning: ")));
    // A QLabel's default format guesses whether a text is markup, so plain text has to be set
    // explicitly.
    EXPECT_EQ(h.root()->messageLabel()->textFormat(), Qt::PlainText);

    // Names with markup on the results page: every label is plain text, and a tool tip
    // reads back as the name itself.
    ScanState state;
    // No "/" inside the markup: the name is what follows the last one.
    state.directory = QStringLiteral("/v/<i>dir<i>");
    state.files << makeVideoFile(QStringLiteral("/v/<i>dir<i>/x<img src=y>.mp4"), 1000, 0);
    state.formatCounts = countFormats(state.files);
    state.filesFound = 1;
    state.scanDuration = std::chrono::milliseconds(12);
    h.app().scan().setState(state);
    h.root()->push(new ScanResultsPage(h.app()));
    settle();
    int tips = 0;
    for (QWidget* w : h.window()->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText)
                << label->objectName().toStdString() << ": " << label->text().toStdString();
        }
        // Looks for the name both raw and escaped, so a tool tip is found whichever way it was
        // set.
        if (w->toolTip().contains(QStringLiteral("x<img")) ||
            w->toolTip().contains(QStringLiteral("x&lt;img"))) {
            ++tips;
            // Renders the tip as rich text and reads it back. An escaped name returns unchanged; a
            // raw one would lose its image tag and fail.
            QTextDocument shown;
            shown.setHtml(w->toolTip());
            EXPECT_TRUE(shown.toPlainText() == QStringLiteral("x<img src=y>.mp4") ||
                        shown.toPlainText() == QStringLiteral("/v/<i>dir<i>/x<img src=y>.mp4"))
                << w->toolTip().toStdString();
        }
    }
    EXPECT_EQ(tips, 2) << "the name and the path carry tool tips";
}
