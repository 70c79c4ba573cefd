// What reading each file's facts (headers, cached) adds to a hash run, in process:
//
//   facts-bench DIR [COUNT] [REPEAT]
//
// Makes COUNT real MP4 files below DIR (default 10,000: a few clips the encoder makes, each
// written as variants told apart by a unique box, five identical copies of each variant, so that
// every file is in a hash group and has its facts read), then runs Hash Match over them REPEAT
// times (default 3) in each of three ways, with an empty cache for every first run:
//   hash only         the orchestrator without a facts store (what a run cost before)
//   hash + facts      facts of every group member read after the engine (the first time)
//   cached            the same run again: digests and facts from the cache
// and prints the median wall times and the share the facts add to the hash run (goal < 10 %).
#include "cache/AnalysisCache.h"
#include "detection/DetectionOrchestrator.h"
#include "media/ContainerFacts.h"
#include "media/MediaFacts.h"
#include "methods/RegisterMethods.h"
#include "scan/ScanController.h"
#include "tools/ToolLocator.h"
#include "tools/ToolRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

using namespace vizeru;

namespace {

QByteArray be32(quint32 v)
{
    const char b[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

bool makeCorpus(const QString& dir, int count)
{
    QDir().mkpath(dir + QStringLiteral("/clips"));
    // A few encoder-made clips of different sizes, the movie header first as in most files.
    const char* sizes[] = {"320x180", "640x360", "480x270", "256x144"};
    QList<QByteArray> clips;
    for (int i = 0; i < 4; ++i) {
        const QString path = dir + QStringLiteral("/clips/clip%1.mp4").arg(i);
        const ToolRunResult made = runTool(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"),
             QStringLiteral("error"),
             QStringLiteral("-y"),
             QStringLiteral("-f"),
             QStringLiteral("lavfi"),
             QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(QLatin1String(sizes[i])).arg(2 + i),
             QStringLiteral("-f"),
             QStringLiteral("lavfi"),
             QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:duration=%1").arg(2 + i),
             QStringLiteral("-c:v"),
             QStringLiteral("libx264"),
             QStringLiteral("-preset"),
             QStringLiteral("ultrafast"),
             QStringLiteral("-c:a"),
             QStringLiteral("aac"),
             QStringLiteral("-movflags"),
             QStringLiteral("+faststart"),
             QStringLiteral("-shortest"),
             path},
            std::chrono::seconds(120));
        if (made.exitCode != 0) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", qPrintable(made.stdErr));
            return false;
        }
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        clips.append(f.readAll());
    }
    for (int i = 0; i < count; ++i) {
        const int variant = i / 5;
        // A "free" box after the media: the file stays valid and its bytes unique to the variant.
        const QByteArray bytes = clips[variant % clips.size()] + be32(16) + QByteArray("free") +
                                 QByteArray::number(variant).rightJustified(8, '0');
        const QString path =
            dir + QStringLiteral("/v%1/copy%2.mp4").arg(variant / 100, 3, 10, QLatin1Char('0')).arg(i);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

VideoFileList listFiles(const QString& dir)
{
    VideoFileList files;
    QDirIterator it(dir, {QStringLiteral("*.mp4")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/clips/")))
            continue;
        const QFileInfo info(path);
        files.append(makeVideoFile(path, info.size(), info.lastModified().toMSecsSinceEpoch() * 1000));
    }
    return files;
}

struct RunResult
{
    double wallMs = 0;
    qsizetype groups = 0;
    qsizetype withFacts = 0;
};

RunResult runOnce(const VideoFileList& files, const QString& cacheRoot, bool withFacts)
{
    AnalysisCache cache(nullptr, cacheRoot);
    ToolLocator tools;
    MediaFactsStore media(cache, tools);
    MethodServices services{cache, tools, &media};
    MethodRegistry methods;
    registerMethods(methods, services);
    ScanController scan;
    AppSettings settings;
    DetectionOrchestrator orchestrator(
        scan, [settings] { return settings; }, cache);
    orchestrator.useMethods(methods);
    if (withFacts)
        orchestrator.useMediaFacts(&media);
    DetectionState state;
    state.mode = DuplicateMode::hashMatch;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    orchestrator.startDetectionOn(state, files, [&loop](const DetectionOutcome&) { loop.quit(); });
    loop.exec();
    RunResult r;
    r.wallMs = double(clock.nsecsElapsed()) / 1e6;
    r.groups = state.groups->size();
    for (const DuplicateGroup& g : *state.groups)
        r.withFacts += g.facts.size();
    return r;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: facts-bench DIR [COUNT] [REPEAT]\n");
        return 2;
    }
    const QString dir = args[1];
    const int count = args.size() > 2 ? args[2].toInt() : 10000;
    const int repeat = args.size() > 3 ? args[3].toInt() : 3;
    const QString corpus = dir + QStringLiteral("/corpus");
    if (!QFileInfo::exists(corpus) && !makeCorpus(corpus, count))
        return 1;
    const VideoFileList files = listFiles(corpus);
    std::printf("%lld files\n", qlonglong(files.size()));

    QList<double> hashOnly, withFacts, cached;
    RunResult last;
    for (int r = 0; r < repeat; ++r) {
        const QString a = dir + QStringLiteral("/cache-a%1").arg(r);
        const QString b = dir + QStringLiteral("/cache-b%1").arg(r);
        hashOnly.append(runOnce(files, a, false).wallMs);
        withFacts.append(runOnce(files, b, true).wallMs);
        last = runOnce(files, b, true);
        cached.append(last.wallMs);
        QDir(a).removeRecursively();
        QDir(b).removeRecursively();
    }
    // Where the time of the facts goes, on one thread: the headers alone, then the store (headers,
    // a cache lookup that misses and the entry written).
    QElapsedTimer split;
    split.start();
    for (const VideoFile& file : files)
        (void)readContainerFacts(file.path);
    const double headersMs = double(split.nsecsElapsed()) / 1e6;
    {
        const QString cacheRoot = dir + QStringLiteral("/cache-split");
        AnalysisCache cache(nullptr, cacheRoot);
        ToolLocator tools;
        MediaFactsStore media(cache, tools);
        split.restart();
        for (const VideoFile& file : files)
            (void)media.factsOf(file);
        std::printf("  one thread: headers %.1f ms, headers + cache entries %.1f ms (%.3f ms a file)\n",
                    headersMs, double(split.nsecsElapsed()) / 1e6,
                    double(split.nsecsElapsed()) / 1e6 / double(std::max<qsizetype>(1, files.size())));
        QDir(cacheRoot).removeRecursively();
    }
    const double h = median(hashOnly), f = median(withFacts), c = median(cached);
    std::printf("  hash only (no cache)       %9.1f ms\n", h);
    std::printf("  hash + facts (no cache)    %9.1f ms\n", f);
    std::printf("  hash + facts (cached)      %9.1f ms  (%lld groups, %lld files with facts)\n", c,
                qlonglong(last.groups), qlonglong(last.withFacts));
    std::printf("  facts add %.1f %% to the hash run (goal < 10 %%)\n", (f - h) / h * 100.0);
    return 0;
}
