// The host window driven as the executable drives it: Qt window manager, App entry, stored
// settings in a private HOME.
#include "MainWindow.h"
#include "QtPlatformServices.h"
#include "TestEnv.h"
#include "gui/shell/Application.h"
#include "platform/FileOperationsChannel.h"
#include "update/WebAddresses.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <nlohmann/json.hpp>

using namespace vizeru;

namespace {

// Members are built from top to bottom and destroyed in reverse, so the application goes first,
// while the window manager and the messenger it was given still exist. Keep `app` last.
struct Host
{
    MainWindow window;
    BinaryMessenger messenger;
    FileOperationsChannel channel{messenger};
    QtWindowManager windowManager{window};
    std::unique_ptr<Application> app;

    Host()
    {
        // This struct ends with the constructor, but the window manager it points to is a member
        // and lives as long as the host.
        PlatformServices services;
        services.windowManager = &windowManager;
        app = std::make_unique<Application>(services, messenger);
    }
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in `_data` supplies the rows for the slot
// of the same name, and `init()` runs again before each row.
class HostWindowTest : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole test object, so rows start clean because `init()` empties it,
    // not because they get a new folder.
    QTemporaryDir m_home;

    QString settingsPath() const
    {
        return m_home.path() + QStringLiteral("/.local/share/VantrelVizeruCache/settings.json");
    }

    // A failed QVERIFY returns from this helper alone, and the calling test goes on. The file is
    // flushed and closed when `f` goes out of scope, before the caller starts the host.
    void writeSettings(const QByteArray& json)
    {
        QDir().mkpath(m_home.path() + QStringLiteral("/.local/share/VantrelVizeruCache"));
        QFile f(settingsPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
    }

    // A missing file, broken JSON and JSON that is not an object all give an empty object, so a
    // check that a key is absent also passes when nothing has been written yet.
    nlohmann::ordered_json readSettings() const
    {
        QFile f(settingsPath());
        if (!f.open(QIODevice::ReadOnly))
            return nlohmann::ordered_json::object();
        // The last argument turns parse exceptions off: bad text gives a discarded value, for
        // which `is_object()` is false.
        const auto parsed = nlohmann::ordered_json::parse(f.readAll().toStdString(), nullptr, false);
        return parsed.is_object() ? parsed : nlohmann::ordered_json::object();
    }

    // Starts the host and waits until the after-first-frame steps ran.
    std::unique_ptr<Host> startHost()
    {
        auto host = std::make_unique<Host>();
        // `wait()` counts a signal that arrives while it runs the event loop, so this relies on
        // `firstFrameHandled` coming after `start()` has returned. On a timeout the caller gets
        // null and must check for it.
        QSignalSpy handled(host->app.get(), &Application::firstFrameHandled);
        host->app->start();
        if (!handled.wait(5000))
            return nullptr;
        return host;
    }

private slots:
    void init()
    {
        QVERIFY(m_home.isValid());
        // This deletes the folder itself too, so it has to be made again before HOME points to it.
        // With XDG_DATA_HOME set, the data folder could lie outside this HOME, away from
        // `settingsPath()`.
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        qputenv("HOME", m_home.path().toUtf8());
        qunsetenv("XDG_DATA_HOME");
    }

    void opensWithStoredOrDefaultSize_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QSize>("size");
        // An empty `settings` value means that no file is written at all, as on a first start.
        QTest::newRow("first start") << QByteArray() << QSize(1050, 860);
        QTest::newRow("stored reals")
            << QByteArray(R"({"window_width": 900.0, "window_height": 700.0})") << QSize(900, 700);
        QTest::newRow("stored integers")
            << QByteArray(R"({"window_width": 1200, "window_height": 640})") << QSize(1200, 640);
        // Each side falls back alone: the unusable width becomes 1050 while the stored height of
        // 700 is kept.
        QTest::newRow("text width") << QByteArray(R"({"window_width": "wide", "window_height": 700.0})")
                                    << QSize(1050, 700);
        QTest::newRow("below minimum")
            << QByteArray(R"({"window_width": 300.0, "window_height": 200.0})") << QSize(800, 600);
        // Limited to the screen (1920 × 1080 in this test): larger windows cannot be painted.
        QTest::newRow("larger than the screen")
            << QByteArray(R"({"window_width": 100000, "window_height": 100000})") << QSize(1920, 1080);
        // 1e300 does not fit an integer, so the limit has to be applied before the value is
        // converted. 1e9 would fit, and is still cut to 1080.
        QTest::newRow("beyond any integer")
            << QByteArray(R"({"window_width": 1e300, "window_height": 1e9})") << QSize(1920, 1080);
        QTest::newRow("one side too large, one negative")
            << QByteArray(R"({"window_width": 2500.5, "window_height": -1e300})") << QSize(1920, 600);
    }

    void opensWithStoredOrDefaultSize()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QSize, size);
        if (!settings.isEmpty())
            writeSettings(settings);
        auto host = startHost();
        QVERIFY(host);
        QCOMPARE(host->window.windowTitle(), QStringLiteral("Vantrel Vizeru"));
        QCOMPARE(host->window.size(), size);
        QCOMPARE(host->window.minimumSize(), QSize(800, 600));
        QVERIFY(host->window.isVisible());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // A window as wide or as high as the screen has no room to be centred, so the 1920 × 1080
        // row skips this check. One pixel of difference is allowed for the rounding of halves.
        if (screen.width() > size.width() && screen.height() > size.height())
            QVERIFY2(qAbs(host->window.frameGeometry().center().x() - screen.center().x()) <= 1,
                     qPrintable(QStringLiteral("window %1,%2 screen %3x%4")
                                    .arg(host->window.frameGeometry().x())
                                    .arg(host->window.frameGeometry().y())
                                    .arg(screen.width())
                                    .arg(screen.height())));

        // The minimum must also hold for later resizes, not just for the size at the start.
        host->window.resize(400, 300);
        QVERIFY(host->window.width() >= 800 && host->window.height() >= 600);
    }

    // The size is saved once, when the resizes have stopped for half a second: every resize
    // starts the save timer again, and only its end writes. The timer's state stands in for
    // the clock, so a slow machine cannot make the test see a save too early.
    void savesTheSizeWhenTheResizesStop_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QList<QSize>>("resizes");
        QTest::addColumn<QSize>("stored"); // empty: no size written
        const QList<QSize> ten = {{820, 640}, {830, 645}, {840, 650}, {850, 655}, {860, 660},
                                  {870, 665}, {880, 670}, {890, 675}, {900, 680}, {910, 685}};
        QTest::newRow("the last of ten") << QByteArray() << ten << QSize(910, 685);
        // The stored size is the one the window really took, 800 × 600, not the 500 × 400 asked
        // for.
        QTest::newRow("below the minimum") << QByteArray() << QList<QSize>{{500, 400}} << QSize(800, 600);
        QTest::newRow("remember off") << QByteArray(R"({"remember_settings": false})") << ten << QSize();
    }

    void savesTheSizeWhenTheResizesStop()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QList<QSize>, resizes);
        QFETCH(QSize, stored);
        if (!settings.isEmpty())
            writeSettings(settings);
        auto host = startHost();
        QVERIFY(host);
        const QTimer& timer = host->app->resizeSaveTimer();
        // A single-shot timer turns inactive when it fires, which is what lets the test use
        // `isActive()` as the sign that the wait has ended.
        QVERIFY(timer.isSingleShot());
        QCOMPARE(timer.interval(), 500);
        // The first frame may already have stored other settings; no size is stored yet.
        QVERIFY(!readSettings().contains("window_width"));
        // The loop does not go back to the event loop between resizes, so a timeout that falls due
        // here is not handled before the checks.
        for (const QSize& size : resizes) {
            host->window.resize(size);
            QVERIFY2(timer.isActive(), "each resize starts the wait again");
            QVERIFY2(!readSettings().contains("window_width"),
                     "nothing is written while resizes keep coming");
        }
        // This runs the event loop until the timer has fired. The 60 seconds are a ceiling for
        // slow machines, not a fixed wait.
        QTRY_VERIFY_WITH_TIMEOUT(!timer.isActive(), 60000);
        const auto after = readSettings();
        if (stored.isEmpty()) {
            QVERIFY(!after.contains("window_width"));
            QVERIFY(!after.contains("window_height"));
            QVERIFY(after["remember_settings"] == false);
        } else {
            // Comparing the text also checks the number type: a width of 910 must be stored as the
            // real `910.0`, not as the integer `910`.
            QCOMPARE(after["window_width"].dump(), QByteArray::number(stored.width()).toStdString() + ".0");
            QCOMPARE(after["window_height"].dump(), QByteArray::number(stored.height()).toStdString() + ".0");
        }
    }

    void alwaysOnTopAfterFirstFrame_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("onTop");
        QTest::newRow("stored true") << QByteArray(R"({"always_on_top": true})") << true;
        QTest::newRow("stored false") << QByteArray(R"({"always_on_top": false})") << false;
        // A value of the wrong type falls back alone: the others still apply.
        QTest::newRow("other value wrong")
            << QByteArray(R"({"always_on_top": true, "audio_max_lag": "x"})") << true;
    }

    void alwaysOnTopAfterFirstFrame()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, onTop);
        writeSettings(settings);
        auto host = startHost();
        QVERIFY(host);
        QCOMPARE(bool(host->window.windowFlags() & Qt::WindowStaysOnTopHint), onTop);
        // Qt hides a window when its flags change, so it has to be shown again after the on-top
        // flag is set.
        QVERIFY(host->window.isVisible());
        QCOMPARE(host->app->settings().settings().always_on_top, onTop);
    }

    void closingTheWindowQuits()
    {
        auto host = startHost();
        QVERIFY(host);
        // Run the application loop as the executable does: closing the window must end it.
        QTimer::singleShot(100, &host->window, [&] { host->window.close(); });
        // If the close does not end the loop, this ends it after five seconds with 99, so the test
        // fails instead of hanging.
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    // The update check, two seconds after each start, is refused on the loopback interface
    // instead of going out to the product site.
    const vizeru::test::ClosedLoopbackPort noUpdateServer;
    qputenv(vizeru::kUpdateManifestEnv, noUpdateServer.url(QStringLiteral("/update.json")).toUtf8());
    // The platform plugin is chosen when QApplication is constructed, so this must come before it.
    // A platform set by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared after the application, the test object is destroyed before it. The result of
    // `qExec` becomes the exit code, zero when every test passed.
    HostWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HostWindowTest.moc"
