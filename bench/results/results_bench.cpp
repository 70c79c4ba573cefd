// The detection page with a large result: GROUPS size groups of FILES files each (20,000 × 3
// by default). Prints the time to open the page until its groups are shown, the time of a
// scroll step (wheel steps and page steps, each followed by a synchronous repaint), the time
// to redraw after a single deletion, and the memory of the process. With --cache-entries it
// first fills the analysis cache with that many small entries (a hash run over the library
// leaves one a file) and reports the longest event-loop stall of the start and the opening,
// and when the cache figures arrived.
//
// Group cards show a frame of each video unless --thumbnails off. The records of the default
// run have no files behind them, so no frame is made (the loader sees the file is missing
// and runs no decoder); with --clips K every file is a real short clip (K different lavfi
// clips, padded to one size per group), and the benchmark also reports how long the rows in
// view wait for their frames, when the frames are made and when they are read back.
//
//   results-bench [--groups N] [--files N] [--steps N] [--cache-entries N] [--thumbnails on|off]
//                 [--clips K]
//   results-bench --hash-run N    the page while a hash run reads N files of one size (50,000)
#include "BenchHost.h"

#include "cache/AnalysisCache.h"
#include "cache/CacheMeter.h"

#include "detection/DetectionState.h"
#include "gui/results/DetectionPage.h"
#include "gui/results/GroupFileRow.h"
#include "gui/results/GroupListView.h"
#include "gui/results/ThumbnailLoader.h"
#include "gui/shell/RootView.h"
#include "scan/ScanController.h"
#include "tools/ToolRunner.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

using namespace vizeru;
using namespace vizeru::bench;

namespace {

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct Stats
{
    double median, p95, max;
};

Stats statsOf(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.isEmpty())
        return {0, 0, 0};
    return {ms.at(ms.size() / 2), ms.at(std::min<qsizetype>(ms.size() - 1, ms.size() * 95 / 100)), ms.last()};
}

// The longest time the event loop went without running a 1 ms timer.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestMs = std::max(m_longestMs, double(m_clock.nsecsElapsed()) / 1e6);
            m_clock.restart();
        });
    }
    void start()
    {
        m_longestMs = 0;
        m_clock.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return std::max(m_longestMs, double(m_clock.nsecsElapsed()) / 1e6);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longestMs = 0;
};

// Small entries spread like real ones over 256 subfolders, half hashes, half fingerprints.
void fillCache(int entries)
{
    AnalysisCache cache;
    const QString families[] = {cache.familyFolder(CacheFamily::sha256),
                                cache.familyFolder(CacheFamily::audioFingerprints)};
    const QByteArray body(300, 'x');
    for (int i = 0; i < entries; ++i) {
        const QString folder = families[i % 2] + QStringLiteral("/%1").arg(i % 256, 2, 16, QLatin1Char('0'));
        if (i < 512)
            QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/%1.json.gz").arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(body);
    }
}

int argument(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
}

QString textArgument(const QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

// K short clips (2 s, 128×72, each its own hue), as bytes.
QList<QByteArray> makeClips(int count, const QString& folder)
{
    QList<QByteArray> clips;
    for (int k = 0; k < count; ++k) {
        const QString path = folder + QStringLiteral("/clip%1.mp4").arg(k);
        const ToolRunResult run =
            runToolSync(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=128x72:rate=25:duration=2"), QStringLiteral("-vf"),
                         QStringLiteral("hue=h=%1").arg(k * 360 / std::max(1, count)), QStringLiteral("-c:v"),
                         QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                         QStringLiteral("-movflags"), QStringLiteral("+faststart"), path});
        QFile file(path);
        if (run.exitCode != 0 || !file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot make a clip: %s\n", qPrintable(run.stdErr));
            std::exit(1);
        }
        clips.append(file.readAll());
        file.close();
        QFile::remove(path);
    }
    return clips;
}

// Every row in view shows its frame, or its file could not give one.
bool visibleRowsFramed(GroupListView* list, const ThumbnailLoader* loader)
{
    const QList<GroupFileRow*> rows = list->visibleRows();
    return !rows.isEmpty() && std::all_of(rows.begin(), rows.end(), [&](GroupFileRow* row) {
        return row->hasFrame() || loader->hasFailed(row->file());
    });
}

int framedCount(GroupListView* list)
{
    const QList<GroupFileRow*> rows = list->visibleRows();
    return int(std::count_if(rows.begin(), rows.end(), [](GroupFileRow* row) { return row->hasFrame(); }));
}

// The detection page over files that all share one size, while a hash run goes: files of
// 4 KiB, every tenth a copy of the one before, so that every file is a candidate and read.
// Prints the longest event-loop stall from Start Detection until the groups are shown.
int hashRun(BenchHost& host, int count)
{
    const QString root = host.home() + QStringLiteral("/library");
    QByteArray body(4096, '\0');
    for (int i = 0; i < count; ++i) {
        if (i % 1000 == 0)
            QDir().mkpath(root + QStringLiteral("/show %1").arg(i / 1000));
        if (i % 10 != 9)
            std::memcpy(body.data(), &i, sizeof i);
        QFile file(root + QStringLiteral("/show %1/episode %2.mp4").arg(i / 1000).arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    ScanController& scan = host.app().scan();
    scan.setDirectory(root);
    bool scanned = false;
    scan.scan({QStringLiteral(".mp4")}, [&](std::optional<QString>) { scanned = true; });
    BenchHost::waitFor([&] { return scanned; });
    auto* page = qobject_cast<DetectionPage*>(host.app().createDetectionPage());
    host.app().rootView()->push(page);
    BenchHost::waitFor([&] { return !page->state().isDetecting; });
    page->chooseMode(DuplicateMode::hashMatch);
    int updates = 0;
    QObject::connect(&page->state(), &DetectionState::changed, page, [&] { ++updates; });
    StallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    stalls.start();
    page->startDetection();
    const bool done = BenchHost::waitFor(
        [&] { return !page->state().isDetecting && page->groupList()->groupCount() > 0; }, 600000);
    page->groupList()->viewport()->repaint();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const double stallMs = stalls.stop();
    std::printf("detection page, hash run over %d files of one size (4 KiB): %s after %.0f ms, %d page "
                "updates, %d groups; longest event-loop stall %.1f ms (goal < 50 ms); peak %.1f MiB\n",
                count, done ? "groups shown" : "NOT FINISHED", ms, updates, page->groupList()->groupCount(),
                stallMs, peakMiB());
    return done ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    BenchHost host;
    const QStringList args = qapp.arguments();
    const int groups = argument(args, QStringLiteral("--groups"), 20000);
    const int perGroup = argument(args, QStringLiteral("--files"), 3);
    const int steps = argument(args, QStringLiteral("--steps"), 300);
    const int cacheEntries = argument(args, QStringLiteral("--cache-entries"), 0);
    const bool thumbnails =
        textArgument(args, QStringLiteral("--thumbnails"), QStringLiteral("on")) != QLatin1String("off");
    const int clipCount = argument(args, QStringLiteral("--clips"), 0);
    const int hashFiles = argument(args, QStringLiteral("--hash-run"), 0);
    if (cacheEntries > 0)
        fillCache(cacheEntries);

    StallMeter stalls;
    QElapsedTimer startClock;
    startClock.start();
    stalls.start();
    host.app().setThumbnailsEnabled(thumbnails);
    host.start(QSize(1050, 860));
    const double startMs = double(startClock.nsecsElapsed()) / 1e6;
    const double startStallMs = stalls.stop();
    if (hashFiles > 0)
        return hashRun(host, hashFiles);
    // The header's first measurement may still run; the opening below asks for another.
    BenchHost::waitFor([&] { return !host.app().cacheMeter().isMeasuring(); });
    const double baseMiB = residentMiB();

    // A scan whose files pair up by size: group g holds perGroup files of 1 MiB + g bytes.
    // Size matching reads no content, so the records need no files behind them. With clips,
    // group g holds copies of clip g mod K, padded to the largest clip's size + g bytes.
    const QString root = host.home() + QStringLiteral("/library");
    ScanState scan;
    scan.directory = root;
    QList<QByteArray> clips;
    qint64 clipSize = 0;
    if (clipCount > 0) {
        clips = makeClips(clipCount, host.home());
        for (const QByteArray& clip : clips)
            clipSize = std::max<qint64>(clipSize, clip.size());
    }
    for (int g = 0; g < groups; ++g)
        for (int f = 0; f < perGroup; ++f) {
            const QString path =
                QStringLiteral("%1/show %2/episode %3 copy %4.mp4").arg(root).arg(g / 100).arg(g).arg(f);
            if (clips.isEmpty()) {
                scan.files.append(makeVideoFile(path, (1 << 20) + g, 0));
                continue;
            }
            const QByteArray& clip = clips.at(g % clips.size());
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(clip) != clip.size() ||
                file.write(QByteArray(clipSize - clip.size() + g, '\0')) < 0) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            file.close();
            const QFileInfo info(path);
            scan.files.append(
                makeVideoFile(path, info.size(), info.lastModified().toMSecsSinceEpoch() * 1000));
        }
    scan.formatCounts = countFormats(scan.files);
    host.app().scan().setState(scan);
    // The orchestrator's restriction to the scan folder, part of every run.
    QElapsedTimer filterClock;
    filterClock.start();
    const qsizetype kept = finishingFilter(scan.files, root).size();
    const double filterMs = double(filterClock.nsecsElapsed()) / 1e6;

    QElapsedTimer clock;
    clock.start();
    stalls.start();
    double figuresMs = -1;
    QObject::connect(&host.app().cacheMeter(), &CacheMeter::measured, [&] {
        if (figuresMs < 0)
            figuresMs = double(clock.nsecsElapsed()) / 1e6;
    });
    auto* page = qobject_cast<DetectionPage*>(host.app().createDetectionPage());
    // Milestones of the opening: the run starts after the first frame; the groups arrive.
    double startedMs = -1, publishedMs = -1;
    QObject::connect(&page->state(), &DetectionState::changed, page, [&] {
        if (startedMs < 0 && page->state().isDetecting)
            startedMs = double(clock.nsecsElapsed()) / 1e6;
        if (publishedMs < 0 && !page->state().groups->isEmpty())
            publishedMs = double(clock.nsecsElapsed()) / 1e6;
    });
    host.app().rootView()->push(page);
    const double pushedMs = double(clock.nsecsElapsed()) / 1e6;
    GroupListView* list = page->groupList();
    // What shows the cards: the page's viewport once the page scrolls them, else the list's own.
    auto seen = [&]() -> QWidget* {
        return list->isGrown() ? page->scrollArea()->viewport() : list->viewport();
    };
    const bool shown =
        BenchHost::waitFor([&] { return !page->state().isDetecting && list->groupCount() > 0; });
    seen()->repaint();
    const double openMs = double(clock.nsecsElapsed()) / 1e6;
    // The rows in view wait for their frames (made by the decoder: nothing is stored yet); they
    // may all be there before the cache figures are, so both are watched together.
    double framesMs = -1;
    auto noteFrames = [&] {
        if (framesMs < 0 && page->thumbnails() && visibleRowsFramed(list, page->thumbnails()))
            framesMs = double(clock.nsecsElapsed()) / 1e6 - openMs;
    };
    BenchHost::waitFor([&] {
        noteFrames();
        return figuresMs >= 0;
    });
    const double openStallMs = stalls.stop();
    if (!shown || list->groupCount() != groups) {
        std::fprintf(stderr, "the page did not show %d groups (%d)\n", groups, list->groupCount());
        return 1;
    }
    // The engine's part of it, as the page reports it.
    const double engineMs = page->state().elapsed ? double(page->state().elapsed->count()) / 1000.0 : -1;

    int framedRows = 0;
    const int rowsInView = int(list->visibleRows().size());
    if (page->thumbnails()) {
        BenchHost::waitFor([&] {
            noteFrames();
            return framesMs >= 0;
        });
        framedRows = framedCount(list);
    }

    // The page update alone: publishing the same result again redraws everything.
    clock.restart();
    page->state().update([](DetectionState& s) {
        s.groups = std::make_shared<DuplicateGroupList>(*s.groups);
        s.deletionSelection = std::make_shared<PathSet>(*s.deletionSelection);
    });
    seen()->repaint();
    const double publishMs = double(clock.nsecsElapsed()) / 1e6;

    // Scrolling: wheel steps down from the top, page steps, and jumps anywhere.
    list->showGroup(0);
    QScrollBar* bar = list->scrollBar();
    auto timeSteps = [&](const std::function<int(int)>& target) {
        QList<double> ms;
        for (int i = 0; i < steps; ++i) {
            clock.restart();
            bar->setValue(target(i));
            seen()->repaint();
            ms.append(double(clock.nsecsElapsed()) / 1e6);
            QCoreApplication::processEvents();
        }
        return statsOf(ms);
    };
    const int wheel = 3 * bar->singleStep();
    const Stats wheelStats = timeSteps([&](int) { return bar->value() + wheel; });
    const Stats pageStats = timeSteps([&](int) { return bar->value() + bar->pageStep(); });
    QRandomGenerator random(7);
    const Stats jumpStats = timeSteps([&](int) { return int(random.bounded(bar->maximum() + 1)); });

    // A single deletion the Trash accepts, without touching a disk: the groups are edited in
    // place and the list is laid out again.
    MethodChannel trash(host.messenger(), kFileOperationsChannel);
    trash.setMethodCallHandler(
        [](const MethodCall&) -> MethodReply { return MethodSuccess{MethodValue(true)}; });
    bar->setValue(bar->maximum() / 2);
    const qsizetype filesBefore = page->state().groups->at(groups / 2).files.size();
    clock.restart();
    page->deleteFile(page->state().groups->at(groups / 2).files.first());
    BenchHost::waitFor([&] { return host.app().rootView()->messageLabel()->isVisible(); }, 10000);
    seen()->repaint();
    const double deleteMs = double(clock.nsecsElapsed()) / 1e6;
    const bool deleted = page->state().groups->size() < groups ||
                         page->state().groups->at(groups / 2).files.size() < filesBefore;

    // Memory of the page that was scrolled, before a second one is opened.
    const double pageResidentMiB = residentMiB();
    const double pagePeakMiB = peakMiB();
    const int widgetsMade = list->createdWidgetCount();

    // A second page on the same result: the frames of the rows in view are read back.
    double storedFramesMs = -1;
    const int decoderRuns = page->thumbnails() ? page->thumbnails()->pool().maker().decoderRuns() : 0;
    int secondRuns = 0;
    if (thumbnails) {
        host.app().rootView()->pop();
        BenchHost::waitFor([&] { return host.app().rootView()->currentPage() != page; });
        auto* again = qobject_cast<DetectionPage*>(host.app().createDetectionPage());
        host.app().rootView()->push(again);
        clock.restart();
        BenchHost::waitFor(
            [&] { return !again->state().isDetecting && again->groupList()->groupCount() > 0; });
        if (BenchHost::waitFor([&] { return visibleRowsFramed(again->groupList(), again->thumbnails()); }))
            storedFramesMs = double(clock.nsecsElapsed()) / 1e6;
        // The pool is the window's: its count includes the first page's runs.
        secondRuns = again->thumbnails()->pool().maker().decoderRuns() - decoderRuns;
        list = again->groupList();
    }

    std::printf("detection page, %d groups of %d files (%d files)\n", groups, perGroup, groups * perGroup);
    std::printf("  thumbnails %s%s\n", thumbnails ? "on" : "off",
                !thumbnails       ? ""
                : clips.isEmpty() ? " (the records have no files: no frame is made, no decoder runs)"
                                  : " (real clips)");
    if (thumbnails) {
        std::printf("  frames of the rows in view        %8.1f ms after the groups (%d of %d rows framed; "
                    "goal < 1 s)\n",
                    framesMs, framedRows, rowsInView);
        std::printf("    read back on a second opening   %8.1f ms after the page was pushed (%d framed)\n",
                    storedFramesMs, framedCount(list));
        std::printf(
            "    decoder runs: %d on the first page (rows in view and scrolled to), %d on the second\n",
            decoderRuns, secondRuns);
    }
    std::printf("  open until the groups are shown  %8.1f ms   (size matching %.1f ms; goal < 300 ms)\n",
                openMs, engineMs);
    std::printf("    page built and pushed %.1f ms, run started %.1f ms, groups arrived %.1f ms\n", pushedMs,
                startedMs, publishedMs);
    std::printf("    (restricting the %lld files to the scan folder alone takes %.1f ms)\n", qint64(kept),
                filterMs);
    std::printf("  cache of %d entries: figures arrived after %.1f ms; longest event-loop stall %.1f ms\n",
                cacheEntries, figuresMs, openStallMs);
    std::printf("  window start until the first frame %7.1f ms, longest stall %.1f ms\n", startMs,
                startStallMs);
    std::printf("  publish the result again          %8.1f ms\n", publishMs);
    std::printf("  scroll, wheel step of %d px       median %6.2f  p95 %6.2f  max %6.2f ms (goal < 16 ms)\n",
                wheel, wheelStats.median, wheelStats.p95, wheelStats.max);
    std::printf("  scroll, page step                 median %6.2f  p95 %6.2f  max %6.2f ms\n",
                pageStats.median, pageStats.p95, pageStats.max);
    std::printf("  scroll, jump anywhere             median %6.2f  p95 %6.2f  max %6.2f ms\n",
                jumpStats.median, jumpStats.p95, jumpStats.max);
    std::printf("  delete one file and redraw        %8.1f ms%s\n", deleteMs,
                deleted ? "" : " (NOT DELETED)");
    std::printf("  widgets made for the list         %d\n", widgetsMade);
    std::printf("  memory: resident %.1f MiB (%.1f before the page), peak %.1f MiB (goal < 250 MB)\n",
                pageResidentMiB, baseMiB, pagePeakMiB);
    return 0;
}
