// The host window driven as the executable drives it: Qt window manager, App entry, stored
// settings in a private HOME.
#include "MainWindow.h"
#include "QtPlatformServices.h"
#include "gui/shell/Application.h"
#include "platform/FileOperationsChannel.h"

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

struct Host
{
    MainWindow window;
    BinaryMessenger messenger;
    FileOperationsChannel channel{messenger};
    QtWindowManager windowManager{window};
    std::unique_ptr<Application> app;

    Host()
    {
        PlatformServices services;
        services.windowManager = &windowManager;
        app = std::make_unique<Application>(services, messenger);
    }
};

} // namespace

class HostWindowTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

    QString settingsPath() const
    {
        return m_home.path() + QStringLiteral("/.local/share/VantrelVizeruCache/settings.json");
    }

    void writeSettings(const QByteArray& json)
    {
        QDir().mkpath(m_home.path() + QStringLiteral("/.local/share/VantrelVizeruCache"));
        QFile f(settingsPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
    }

    nlohmann::ordered_json readSettings() const
    {
        QFile f(settingsPath());
        if (!f.open(QIODevice::ReadOnly))
            return nlohmann::ordered_json::object();
        const auto parsed = nlohmann::ordered_json::parse(f.readAll().toStdString(), nullptr, false);
        return parsed.is_object() ? parsed : nlohmann::ordered_json::object();
    }

    // Starts the host and waits until the after-first-frame steps ran.
    std::unique_ptr<Host> startHost()
    {
        auto host = std::make_unique<Host>();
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
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        qputenv("HOME", m_home.path().toUtf8());
        qunsetenv("XDG_DATA_HOME");
    }

    void opensWithStoredOrDefaultSize_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QSize>("size");
        QTest::newRow("first start") << QByteArray() << QSize(1050, 860);
        QTest::newRow("stored reals")
            << QByteArray(R"({"window_width": 900.0, "window_height": 700.0})") << QSize(900, 700);
        QTest::newRow("stored integers")
            << QByteArray(R"({"window_width": 1200, "window_height": 640})") << QSize(1200, 640);
        QTest::newRow("text width") << QByteArray(R"({"window_width": "wide", "window_height": 700.0})")
                                    << QSize(1050, 700);
        QTest::newRow("below minimum")
            << QByteArray(R"({"window_width": 300.0, "window_height": 200.0})") << QSize(800, 600);
        // Limited to the screen (1920 × 1080 in this test): larger windows cannot be painted.
        QTest::newRow("larger than the screen")
            << QByteArray(R"({"window_width": 100000, "window_height": 100000})") << QSize(1920, 1080);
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
        if (screen.width() > size.width() && screen.height() > size.height())
            QVERIFY2(qAbs(host->window.frameGeometry().center().x() - screen.center().x()) <= 1,
                     qPrintable(QStringLiteral("window %1,%2 screen %3x%4")
                                    .arg(host->window.frameGeometry().x())
                                    .arg(host->window.frameGeometry().y())
                                    .arg(screen.width())
                                    .arg(screen.height())));

        host->window.resize(400, 300);
        QVERIFY(host->window.width() >= 800 && host->window.height() >= 600);
    }

    void savesSizeOnce500msAfterTheLastResize()
    {
        auto host = startHost();
        QVERIFY(host);
        // The first frame may already have stored other settings; no size is stored yet.
        QVERIFY(!readSettings().contains("window_width"));
        QList<bool> sizeStored;
        for (int i = 0; i < 10; ++i) {
            host->window.resize(820 + 10 * i, 640 + 5 * i);
            QTest::qWait(30);
            sizeStored.append(readSettings().contains("window_width"));
        }
        QVERIFY2(!sizeStored.contains(true), "nothing is written while resizes keep coming");
        QTRY_VERIFY_WITH_TIMEOUT(readSettings().contains("window_width"), 2000);
        const auto stored = readSettings();
        QCOMPARE(stored["window_width"].dump(), std::string("910.0"));
        QCOMPARE(stored["window_height"].dump(), std::string("685.0"));
    }

    void rememberOffWritesNoSize()
    {
        writeSettings(R"({"remember_settings": false})");
        auto host = startHost();
        QVERIFY(host);
        host->window.resize(900, 700);
        QTest::qWait(800);
        QVERIFY(!readSettings().contains("window_width"));
        QVERIFY(readSettings()["remember_settings"] == false);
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
        QVERIFY(host->window.isVisible());
        QCOMPARE(host->app->settings().settings().always_on_top, onTop);
    }

    void closingTheWindowQuits()
    {
        auto host = startHost();
        QVERIFY(host);
        // Run the application loop as the executable does: closing the window must end it.
        QTimer::singleShot(100, &host->window, [&] { host->window.close(); });
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    HostWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HostWindowTest.moc"
