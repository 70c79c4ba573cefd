// Figures for the scan pages, offscreen:
//   results [N]  opens the scan results page over N files (default 50,000) and prints the time
//                from the push to the first paint of its file list (goal: under 0.5 s);
//   scan [N]     scans a real tree of N empty files through the scan page and prints how the
//                interface kept up: count updates on the button, the longest event-loop stall
//                (1 ms timer), the time until the results page was painted, and peak memory;
//   scan-tree DIR the same over an existing tree (bench/scan/make_tree.py DIR 1000000);
//   hash-run [N] N files of one size (default 50,000 of 4 KiB, every tenth a copy of the one
//                before), scanned, then the detection page: its opening (a size run, one group
//                of N) and a Hash Match run, each with its longest event-loop stall.
#include "gui/results/DetectionPage.h"
#include "gui/scan/FileListView.h"
#include "gui/scan/ScanPage.h"
#include "gui/scan/ScanResultsPage.h"
#include "gui/shell/AccentButton.h"
#include "gui/shell/Application.h"
#include "gui/shell/RootView.h"
#include "platform/MethodChannel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

using namespace vizeru;

namespace {

class BenchWindow final : public WindowManager
{
public:
    BenchWindow() { new QVBoxLayout(&window); }
    void applyOptions(const WindowOptions& o) override { window.resize(o.size); }
    void setContent(QWidget* root) override { window.layout()->addWidget(root); }
    void showAndFocus() override { window.show(); }
    void setAlwaysOnTop(bool) override {}
    QRect bounds() const override { return window.geometry(); }
    qreal devicePixelRatio() const override { return 1.0; }
    void setResizeListener(std::function<void()>) override {}
    QWidget window;
};

// Runs the event loop until a widget has been painted.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(QWidget* w) { w->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void waitForPaint(QWidget* w)
{
    PaintWatch watch(w);
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

int benchResults(Application& app, int count)
{
    static const QStringList extensions{".mp4", ".mkv", ".mov",  ".avi", ".ts",
                                        ".wmv", ".flv", ".webm", ".m4v"};
    ScanState state;
    state.directory = QStringLiteral("/videos");
    QRandomGenerator random(42);
    for (int i = 0; i < count; ++i) {
        const QString ext = extensions.at(int(random.bounded(extensions.size())));
        state.files << makeVideoFile(
            QStringLiteral("/videos/folder %1/clip %2%3").arg(i / 500).arg(i).arg(ext),
            qint64(random.bounded(4'000'000'000.0)), 0);
    }
    state.formatCounts = countFormats(state.files);
    state.filesFound = count;
    state.scanDuration = std::chrono::milliseconds(1234);
    app.scan().setState(state);

    QList<double> times;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto* page = new ScanResultsPage(app);
        app.rootView()->push(page);
        waitForPaint(page->fileList()->viewport());
        times << double(timer.nsecsElapsed()) / 1e6;
        app.rootView()->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("results page, %d files: first paint of the file list after %.1f ms (median of %lld runs, "
                "fastest %.1f ms, slowest %.1f ms)\n",
                count, median(times), qlonglong(times.size()), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()));
    return 0;
}

// The longest time the event loop went without running a 1 ms timer, and how often it went
// longer than 50 ms.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
    }
    void start()
    {
        m_clock.start();
        m_since.start();
        m_timer.start();
    }
    void stop()
    {
        note();
        m_timer.stop();
    }
    double longestMs = 0;
    int over50 = 0;

private:
    void note()
    {
        const double ms = double(m_clock.nsecsElapsed()) / 1e6;
        m_clock.restart();
        longestMs = std::max(longestMs, ms);
        if (ms > 50) {
            ++over50;
            if (qEnvironmentVariableIsSet("BENCH_STALLS"))
                std::fprintf(stderr, "stall of %.0f ms ending %.0f ms after the start\n", ms,
                             double(m_since.nsecsElapsed()) / 1e6);
        }
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    QElapsedTimer m_since;
};

double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Scans root through the scan page, as a user does, until the results page is painted.
int scanThroughThePage(Application& app, const QString& root, int expected)
{
    auto* page = qobject_cast<ScanPage*>(app.rootView()->homePage());
    page->findChild<QLineEdit*>(QStringLiteral("pathLineEdit"))->setText(root);
    auto* button = page->findChild<AccentButton*>(QStringLiteral("startScanButton"));

    QSet<QString> texts;
    const QMetaObject::Connection counting = QObject::connect(&app.scan(), &ScanController::stateChanged,
                                                              button, [&] { texts.insert(button->text()); });
    StallMeter stalls;
    QElapsedTimer timer;
    timer.start();
    stalls.start();
    page->startScan();
    while (!qobject_cast<ScanResultsPage*>(app.rootView()->currentPage()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    auto* results = qobject_cast<ScanResultsPage*>(app.rootView()->currentPage());
    const double scanned = double(timer.nsecsElapsed()) / 1e6;
    waitForPaint(results->fileList()->viewport());
    const double shown = double(timer.nsecsElapsed()) / 1e6;
    // A few more turns of the loop: what the page does right after its first paint counts too.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    stalls.stop();
    QObject::disconnect(counting); // later scans (the detection page rescans) outlive texts
    const qsizetype found = app.scan().state().files.size();
    std::printf(
        "scan of %lld files: %lld different texts on the start button, longest event-loop stall %.0f ms "
        "(%d over 50 ms), results page pushed after %.0f ms and painted after %.0f ms, peak memory "
        "%.0f MiB\n",
        qlonglong(found), qlonglong(texts.size()), stalls.longestMs, stalls.over50, scanned, shown,
        peakMiB());
    return expected < 0 || found == expected ? 0 : 1;
}

int benchScan(Application& app, int count)
{
    QTemporaryDir tree;
    for (int i = 0; i < count; ++i) {
        const QString folder = tree.filePath(QStringLiteral("d%1").arg(i / 1000));
        if (i % 1000 == 0)
            QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/v%1.mp4").arg(i));
        file.open(QIODevice::WriteOnly);
    }
    return scanThroughThePage(app, tree.path(), count);
}

// Runs the event loop until the page's run has ended; the longest stall meanwhile.
void waitForRun(DetectionPage* page)
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300 || page->state().isDetecting)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int benchHashRun(Application& app, int count)
{
    QTemporaryDir tree;
    QByteArray content(4096, '\0');
    QRandomGenerator random(7);
    for (int i = 0; i < count; ++i) {
        const QString folder = tree.filePath(QStringLiteral("d%1").arg(i / 1000));
        if (i % 1000 == 0)
            QDir().mkpath(folder);
        if (i % 10 != 9) // every tenth file repeats the one before
            random.fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
        QFile file(folder + QStringLiteral("/v%1.mp4").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return 1;
    }
    if (scanThroughThePage(app, tree.path(), count) != 0)
        return 1;

    StallMeter opening;
    QElapsedTimer timer;
    timer.start();
    opening.start();
    app.rootView()->push(app.createDetectionPage());
    auto* page = qobject_cast<DetectionPage*>(app.rootView()->currentPage());
    waitForRun(page);
    opening.stop();
    const double opened = double(timer.nsecsElapsed()) / 1e6;
    const qsizetype sizeGroups = page->state().groups->size();

    StallMeter run;
    run.start();
    timer.restart();
    page->chooseMode(DuplicateMode::hashMatch);
    page->startDetection();
    waitForRun(page);
    run.stop();
    const double ran = double(timer.nsecsElapsed()) / 1e6;
    std::printf(
        "detection page over %d files of one size: opened with %lld size group(s) in %.0f ms, longest "
        "stall %.0f ms (%d over 50 ms); hash run %.0f ms, %lld groups, longest stall %.0f ms (%d over "
        "50 ms); peak memory %.0f MiB\n",
        count, qlonglong(sizeGroups), opened, opening.longestMs, opening.over50, ran,
        qlonglong(page->state().groups->size()), run.longestMs, run.over50, peakMiB());
    return page->state().groups->size() == count / 10 ? 0 : 1;
}

// With BENCH_EVENTS set, every event whose handling takes over 20 ms is listed with its
// receiver, to find what a stall is made of.
class TimedApplication final : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!m_list)
            return QApplication::notify(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const int type = int(event->type()); // the event may be gone afterwards
        const QByteArray name =
            receiver->metaObject()->className() + QByteArray(" ") + receiver->objectName().toUtf8();
        const bool taken = QApplication::notify(receiver, event);
        if (const qint64 ms = timer.elapsed(); ms > 20)
            std::fprintf(stderr, "event %d to %s: %lld ms\n", type, name.constData(), qlonglong(ms));
        return taken;
    }

private:
    const bool m_list = qEnvironmentVariableIsSet("BENCH_EVENTS");
};

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private home, and an update check that fails at once.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
    qputenv("VIZERU_UPDATE_MANIFEST_URL", "http://127.0.0.1:9/update.json");
    TimedApplication qtApp(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1, QStringLiteral("results"));
    const int count = args.value(2, QStringLiteral("50000")).toInt();

    BenchWindow window;
    BinaryMessenger messenger;
    PlatformServices services;
    services.windowManager = &window;
    Application app(services, messenger);
    bool ready = false;
    QObject::connect(&app, &Application::firstFrameHandled, [&] { ready = true; });
    app.start();
    while (!ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    if (mode == QLatin1String("scan"))
        return benchScan(app, count);
    if (mode == QLatin1String("hash-run"))
        return benchHashRun(app, count);
    if (mode == QLatin1String("scan-tree"))
        return scanThroughThePage(app, args.value(2), -1);
    return benchResults(app, count);
}
