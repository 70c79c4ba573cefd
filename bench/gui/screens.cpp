// Screenshot driver: every page and dialog in both themes and both languages, at 800 × 600 and
// 1050 × 860, saved as PNG files into the folder given. Run under a display (Xvfb) so that
// dialogs are captured over their window as a person sees them; scripts/screenshots.sh does.
#include "gui/scan/ScanPage.h"
#include "gui/scan/ScanResultsPage.h"
#include "gui/shell/AboutDialog.h"
#include "gui/shell/AppHeader.h"
#include "gui/shell/Application.h"
#include "gui/shell/HeaderControls.h"
#include "gui/shell/RootView.h"
#include "gui/shell/UpdateDialog.h"
#include "platform/MethodChannel.h"
#include "update/WebAddresses.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>

using namespace vizeru;

namespace {

// Gives the Application a bare widget to live in. The app reaches it only through the
// WindowManager calls, while shoot uses the public widget directly to size it and take its
// picture.
class ShotWindow final : public WindowManager
{
public:
    ShotWindow()
    {
        new QVBoxLayout(&window);
        // Without margins the page fills the window to its edges, so a 1050 × 860 picture holds a
        // page of that size.
        window.layout()->setContentsMargins(0, 0, 0, 0);
        // x() and y() count a window frame but width() and height() do not; without a frame the
        // rectangle read in capture matches the widget exactly.
        window.setWindowFlag(Qt::FramelessWindowHint);
    }
    void applyOptions(const WindowOptions& o) override
    {
        // The size in the options is left aside: shoot sets the size of the variant after the
        // start.
        window.setMinimumSize(o.minimumSize);
        window.setWindowTitle(o.title);
    }
    void setContent(QWidget* root) override { window.layout()->addWidget(root); }
    void showAndFocus() override
    {
        // capture reads screen pixels, so the window is put at the origin to lie on the screen.
        window.move(0, 0);
        window.show();
    }
    void setAlwaysOnTop(bool) override {}
    QRect bounds() const override { return window.geometry(); }
    qreal devicePixelRatio() const override { return 1.0; }
    void setResizeListener(std::function<void()>) override {}
    QWidget window;
};

// Answers a save request at once with a path in the temporary folder, so that the click on the
// save button in shoot does not wait for a person.
class NoDialog final : public SaveDialog
{
public:
    std::optional<QString> chooseSaveFile(const QString&, const QString& name, const QString&) override
    {
        return QDir::temp().filePath(name);
    }
};

// Waits with the event loop running, so that layouts, paints and deferred deletions get done; a
// plain sleep would leave them queued.
void settle(int ms = 150)
{
    QTest::qWait(ms);
}

// The window and anything over it, as on screen.
void capture(QWidget& window, const QString& path)
{
    settle();
    // Window id 0 means the screen itself, which brings in dialogs that are top-level windows of
    // their own.
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, window.x(), window.y(), window.width(),
                                                                window.height());
    // Where the screen gives no picture, the widget draws itself instead; dialogs in windows of
    // their own are then absent. A failed save is reported and the run goes on.
    if (shot.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        shot = window.grab();
    if (!shot.save(path))
        std::fprintf(stderr, "could not save %s\n", qPrintable(path));
}

// Two of the eleven files share a size, 2,684,354,560 bytes, and the other sizes all differ, so a
// comparison by size finds exactly one pair.
void makeSampleTree(const QString& root)
{
    const std::pair<const char*, qint64> files[] = {
        {"Family Trip 2023/IMG_2041.mp4", 2'684'354'560},
        {"Family Trip 2023/IMG_2041 (copy).mp4", 2'684'354'560},
        {"Wedding Highlights (Final Cut, colour graded, 4K master for the family archive).mov",
         1'932'735'283},
        {"海边日落 4K.mkv", 912'261'120},
        {"Lectures/Linear Algebra - Lecture 07 - Eigenvalues.mkv", 734'003'200},
        {"Old camcorder/tape_03.avi", 367'001'600},
        {"Old camcorder/tape_04.avi", 351'272'960},
        {"Screen recordings/standup-2024-05-17.webm", 52'428'800},
        {"Phone/VID_20240102_181530.mp4", 96'468'992},
        {"Phone/VID_20240102_181544.mp4", 12'582'912},
        {"Archive/Tokyo night walk.ts", 1'288'490'188},
    };
    for (const auto& [name, size] : files) {
        const QString path = root + QLatin1Char('/') + QString::fromUtf8(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // resize sets the length without writing the content, so about 11 GB of nominal sizes take
        // little time, and little disk where the file system keeps sparse files.
        if (file.open(QIODevice::WriteOnly))
            file.resize(size);
    }
}

// One combination to photograph. Theme and locale go unchanged into both settings.json and the
// picture names.
struct Variant
{
    const char* theme;
    const char* locale;
    QSize size;
};

// Takes the eight pictures of one variant with an Application of its own. The steps build on each
// other: each part returns to the scan page before the next begins.
void shoot(const Variant& v, const QString& sampleDir, const QString& emptyDir, const QString& out)
{
    // A new home for each variant keeps settings and caches of the one before out of the pictures.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    const QString root = home.path() + QStringLiteral("/.local/share/VantrelVizeruCache");
    QDir().mkpath(root);
    QFile settings(root + QStringLiteral("/settings.json"));
    settings.open(QIODevice::WriteOnly);
    settings.write(QStringLiteral(R"({"theme_mode": "%1", "locale": "%2"})").arg(v.theme, v.locale).toUtf8());
    // Closing flushes the text to disk before the Application is built; until then it could still
    // sit in the buffer.
    settings.close();

    // The app gets plain pointers to these objects. They are declared before it and so destroyed
    // after it.
    ShotWindow window;
    BinaryMessenger messenger;
    NoDialog saveDialog;
    PlatformServices services;
    services.windowManager = &window;
    services.saveDialog = &saveDialog;
    Application app(services, messenger);
    // A day, 86,400,000 ms, puts the update check far beyond the time the pictures take.
    app.setUpdateCheckDelayMs(24 * 3600 * 1000);
    bool ready = false;
    // Connected before start, so a first frame handled during that call is noticed too.
    QObject::connect(&app, &Application::firstFrameHandled, [&] { ready = true; });
    app.start();
    window.window.resize(v.size);
    while (!ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    settle(300);

    // The prefix for the dark Chinese variant is "OUT/1050x860-dark-zh-", which with the first
    // suffix gives "1050x860-dark-zh-1-scan.png".
    const QString prefix = QStringLiteral("%1/%2x%3-%4-%5-")
                               .arg(out)
                               .arg(v.size.width())
                               .arg(v.size.height())
                               .arg(QString::fromLatin1(v.theme), QString::fromLatin1(v.locale));
    RootView* rootView = app.rootView();
    auto* scanPage = qobject_cast<ScanPage*>(rootView->homePage());
    capture(window.window, prefix + QStringLiteral("1-scan.png"));

    // Scanning, with the count on the button.
    app.scan().setDirectory(sampleDir);
    app.scan().start();
    // The count is staged by calling the controller directly; the sample tree itself has only
    // eleven files.
    app.scan().progress(1250);
    // In the 800 × 600 window the bar may lie below the visible part of the page.
    scanPage->scrollArea()->ensureWidgetVisible(
        scanPage->findChild<QWidget*>(QStringLiteral("scanProgressBar")));
    capture(window.window, prefix + QStringLiteral("2-scanning.png"));
    // Ends the staged scan before startScan begins a real one over the same folder.
    app.scan().fail(QStringLiteral("stopped"));
    scanPage->scrollArea()->ensureWidgetVisible(scanPage->header());

    scanPage->findChild<QLineEdit*>(QStringLiteral("pathLineEdit"))->setText(sampleDir);
    scanPage->startScan();
    while (!qobject_cast<ScanResultsPage*>(rootView->currentPage()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    capture(window.window, prefix + QStringLiteral("3-results.png"));
    rootView->currentPage()->findChild<QPushButton*>(QStringLiteral("saveResultsButton"))->click();
    capture(window.window, prefix + QStringLiteral("4-results-message.png"));

    rootView->currentPage()->findChild<QPushButton*>(QStringLiteral("detectDuplicatesButton"))->click();
    capture(window.window, prefix + QStringLiteral("5-detection.png"));
    // The first pop leaves the detection page, the second the results page. The next wait depends
    // on this: with the old results page still on top it would end at once, and picture 6 would
    // show the old results.
    rootView->pop();
    rootView->pop();
    settle();

    scanPage->findChild<QLineEdit*>(QStringLiteral("pathLineEdit"))->setText(emptyDir);
    scanPage->startScan();
    while (!qobject_cast<ScanResultsPage*>(rootView->currentPage()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    capture(window.window, prefix + QStringLiteral("6-results-empty.png"));
    rootView->pop();
    settle();

    scanPage->findChild<QPushButton*>(QStringLiteral("aboutButton"))->click();
    capture(window.window, prefix + QStringLiteral("7-about.png"));
    // findChildren returns a finished list, so closing a dialog does not disturb the loop.
    for (AboutDialog* about : window.window.findChildren<AboutDialog*>())
        about->close();

    // Invented release data fills the dialog without asking a server.
    UpdateInfo info;
    info.version = QStringLiteral("10.1.0");
    info.releaseNotesEn =
        QStringLiteral("• Faster scans of large folders\n• Visual matching finds re-encoded copies\n"
                       "• Fixes for the Trash on some file systems");
    info.releaseNotesZh = QStringLiteral(
        "• 大型文件夹扫描更快\n• 视觉匹配可找到重新编码的副本\n• 修复部分文件系统上的废纸篓问题");
    auto* update = new UpdateDialog(info, QString::fromLatin1(v.locale) == QLatin1String("en"), nullptr,
                                    productSiteUrl(), &window.window);
    // close then also disposes of the dialog, so the pointer must not be used after it. The settle
    // that follows runs the deletion while the parent window still exists.
    update->setAttribute(Qt::WA_DeleteOnClose);
    // open returns at once, where exec would block before the picture is taken.
    update->open();
    capture(window.window, prefix + QStringLiteral("8-update.png"));
    update->close();
    settle();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    const QString out = QCoreApplication::arguments().value(1, QStringLiteral("screenshots"));
    QDir().mkpath(out);
    // The sample folders serve all variants and are removed when main returns.
    QTemporaryDir samples;
    makeSampleTree(samples.filePath(QStringLiteral("Videos")));
    QDir().mkpath(samples.filePath(QStringLiteral("Empty")));
    // Two themes, two languages and two sizes make eight variants, so a full run leaves 64
    // pictures.
    const Variant variants[] = {
        {"light", "en", {1050, 860}}, {"dark", "en", {1050, 860}}, {"light", "zh", {1050, 860}},
        {"dark", "zh", {1050, 860}},  {"light", "en", {800, 600}}, {"dark", "en", {800, 600}},
        {"light", "zh", {800, 600}},  {"dark", "zh", {800, 600}},
    };
    for (const Variant& v : variants)
        shoot(v, samples.filePath(QStringLiteral("Videos")), samples.filePath(QStringLiteral("Empty")), out);
    std::printf("screenshots written to %s\n", qPrintable(QDir(out).absolutePath()));
    return 0;
}
