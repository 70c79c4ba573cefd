// Memory of the audio method with the size filter off: the real engine, through the
// orchestrator, over fingerprints synthesised straight into a private audio cache (so no
// fingerprinter runs but its version check). Reports the peak resident memory, how long the
// cache reads took, and pairs per second of the comparison phase.
//   audio-memory-bench [files=20000] [seconds=120] [budget=60] [processors=cores]
// budget: seconds of comparisons before the run is stopped (0: run every pair; 20,000 files
// make 199,990,000 pairs). Memory no longer grows with the pairs, so the peak is reached within
// the first block; a stopped run publishes the groups matched so far, as the window's Stop does.
// Exit code 1 when the peak reaches 1 GiB.
#include "audio/AudioFingerprint.h"
#include "audio/AudioFingerprinter.h"
#include "audio/AudioMatchEngine.h"
#include "audio/AudioSimilarity.h"
#include "cache/AnalysisCache.h"
#include "detection/DetectionOrchestrator.h"
#include "detection/WorkGate.h"
#include "scan/ScanController.h"
#include "tools/ToolLocator.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <random>
#include <sys/resource.h>

using namespace vizeru;
using Clock = std::chrono::steady_clock;

namespace {

long peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024; // kilobytes on Linux
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 120;
    const int budget = argc > 3 ? std::atoi(argv[3]) : 60;
    const int processors = argc > 4 ? std::atoi(argv[4]) : WorkGate::systemProcessorCount();

    QTemporaryDir cacheDir;
    AnalysisCache cache(nullptr, cacheDir.path());
    ToolLocator tools({QCoreApplication::applicationDirPath()});
    auto fingerprinter = std::make_shared<AudioFingerprinter>(tools, cache);

    AppSettings settings;
    settings.audio_size_filter_enabled = false;
    const AudioFingerprintParams params = AudioFingerprintParams::fromSettings(settings);
    const QString tag = audioParamsVersion(params);

    // fpcalc's shape: about 7.9 values a second; one file in four a degraded, trimmed copy of
    // the file before it, as re-encodes are.
    const auto t0 = Clock::now();
    std::mt19937 rng(42);
    const std::size_t values = std::size_t(seconds * 7.9);
    VideoFileList videos;
    std::vector<std::uint32_t> previous;
    for (int f = 0; f < files; ++f) {
        std::vector<std::uint32_t> print;
        if (f % 4 == 3) {
            print.assign(previous.begin() + std::ptrdiff_t(rng() % 40), previous.end());
            for (auto& x : print)
                if (rng() % 3 == 0)
                    x ^= 1u << (rng() % 32);
        } else {
            print.resize(values);
            for (auto& x : print)
                x = rng();
        }
        AudioFingerprintResult r;
        r.status = AudioFingerprintStatus::ok;
        r.mode = params.mode;
        r.chunks.append(AudioChunk{0, double(seconds), print});
        const QString path = QStringLiteral("/bench/clip%1.mp4").arg(f);
        const qint64 size = 10'000'000 + f;
        const qint64 mtimeMs = 1'700'000'000'000;
        AnalysisCache::writeEntry(fingerprinter->entryFile(path, size, mtimeMs, params),
                                  audioEntryJson(r, tag, size, mtimeMs));
        videos.append(makeVideoFile(path, size, mtimeMs * 1000));
        previous = std::move(print);
    }
    const double synthSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const long synthPeak = peakMiB();

    ScanController scan;
    DetectionOrchestrator orchestrator(
        scan, [&] { return settings; }, cache, processors);
    registerAudioEngine(orchestrator, fingerprinter);
    DetectionState state;
    state.mode = DuplicateMode::audioMatch;

    Clock::time_point start = Clock::now(), compareStart{};
    QObject::connect(&state, &DetectionState::changed, [&] {
        if (compareStart == Clock::time_point{} && state.phaseAt(kFingerprintPhase).total > 0 &&
            state.phaseAt(kFingerprintPhase).done == state.phaseAt(kFingerprintPhase).total)
            compareStart = Clock::now();
    });
    QTimer stopper;
    stopper.setSingleShot(true);
    QObject::connect(&stopper, &QTimer::timeout, [&] { state.requestStop(); });
    bool failed = false;
    orchestrator.startDetectionOn(state, videos, [&](const DetectionOutcome& outcome) {
        failed = outcome.error.has_value();
        if (failed)
            std::fprintf(stderr, "run failed: %s\n", outcome.error->toUtf8().constData());
        app.quit();
    });
    // The budget counts from the first comparison.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (budget > 0 && compareStart != Clock::time_point{} && !stopper.isActive()) {
            stopper.start(budget * 1000);
            poll.stop();
        }
    });
    poll.start(50);
    app.exec();
    const auto end = Clock::now();
    if (failed)
        return 2;

    const double readSeconds =
        std::chrono::duration<double>((compareStart == Clock::time_point{} ? end : compareStart) - start)
            .count();
    const double compareSeconds =
        compareStart == Clock::time_point{} ? 0 : std::chrono::duration<double>(end - compareStart).count();
    const long peak = peakMiB();
    std::printf("files: %d prints of %zu values (%d s), filter off, %d processors, kernel %s\n", files,
                values, seconds, processors, differingBitsKernel());
    std::printf("synthesised the cache in %.1f s (peak %ld MiB so far)\n", synthSeconds, synthPeak);
    std::printf("fingerprints from the cache: %lld in %.1f s\n",
                (long long)state.phaseAt(kFingerprintPhase).done, readSeconds);
    std::printf("comparisons: %lld of %lld in %.1f s = %.0f pairs/s%s\n",
                (long long)state.phaseAt(kComparisonPhase).done,
                (long long)state.phaseAt(kComparisonPhase).total, compareSeconds,
                compareSeconds > 0 ? double(state.phaseAt(kComparisonPhase).done) / compareSeconds : 0.0,
                state.phaseAt(kComparisonPhase).done < state.phaseAt(kComparisonPhase).total
                    ? " (stopped at the budget)"
                    : "");
    std::printf("groups: %lld\n", (long long)state.groups->size());
    std::printf("peak resident memory: %ld MiB (%s 1024 MiB)\n", peak, peak < 1024 ? "under" : "NOT under");
    return peak < 1024 ? 0 : 1;
}
