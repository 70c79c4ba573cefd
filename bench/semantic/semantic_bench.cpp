// Semantic method figures:
//   semantic-bench score [FILES]              the scoring phase over FILES synthetic 512-d
//                                             embeddings (duration pre-filter, norms once,
//                                             cosine per candidate): candidates and pairs/s
//   semantic-bench embed PACKAGE_DIR CLIP...  one script run per clip with 8 frames through
//                                             the application's runner: seconds per clip
// The embed mode takes an unpacked package folder (model-package/build.sh, then unzip).
#include "cache/AnalysisCache.h"
#include "semantic/ClipEmbedder.h"
#include "semantic/ClipScoring.h"
#include "tools/ToolLocator.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

using namespace vizeru;
using Clock = std::chrono::steady_clock;

namespace {

// The clock is steady, so a change of the system time during a run does not distort the figure.
double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Paths, vectors, durations and norms are parallel lists: index i means the same file in each, and
// the candidates rely on that. The three phases are timed apart, and making the test data is not
// timed.
int score(int files)
{
    // The fixed seed gives the same data for the same FILES on each run of one build, so that runs
    // can be compared.
    std::mt19937_64 rng(42);
    // Independent normal components make the cosine of two vectors gather around 0, with a spread
    // of about 1/sqrt(512) = 0.044, so high scores between these files are very unlikely.
    std::normal_distribution<double> gauss;
    std::uniform_int_distribution<qint64> duration(20'000, 600'000);
    QList<QString> paths;
    QList<QList<double>> vectors;
    QList<std::optional<qint64>> durations;
    for (int i = 0; i < files; ++i) {
        QList<double> v(512);
        for (double& x : v)
            x = gauss(rng);
        paths.append(QStringLiteral("/library/v%1.mp4").arg(i));
        vectors.append(std::move(v));
        // One file in ten without a duration: compared with everything.
        durations.append(i % 10 == 0 ? std::nullopt : std::optional<qint64>(duration(rng)));
    }
    const auto start = Clock::now();
    const auto candidates = durationCandidates(durations, 8.0, 0.2);
    const double filterSeconds = seconds(start);
    const auto normStart = Clock::now();
    // One norm per file is computed here and handed to the scoring, which would otherwise need two
    // for each pair.
    QList<double> norms;
    for (const auto& v : vectors)
        norms.append(euclideanNorm(v));
    const double normSeconds = seconds(normStart);
    const auto scoreStart = Clock::now();
    const auto matched = scoreCandidates(paths, vectors, norms, candidates, 85);
    const double scoreSeconds = seconds(scoreStart);
    // The count of all pairs is widened before the multiplication: 5000 files give 12,497,500
    // pairs, but for 100,000 files the product 9,999,900,000 would not fit an int.
    std::printf("files %d, candidate pairs %lld of %lld, matched %lld\n", files, qlonglong(candidates.size()),
                qlonglong(qint64(files) * (files - 1) / 2), qlonglong(matched.size()));
    // The rate divides the candidates, not all pairs, by the scoring time alone; filter and norms
    // are left out of it.
    std::printf("duration filter %.3f s, norms %.4f s, scoring %.3f s = %.0f pairs/s\n", filterSeconds,
                normSeconds, scoreSeconds, double(candidates.size()) / scoreSeconds);
    return 0;
}

// The cache lives in a temporary folder, so results of earlier runs cannot shorten the times. That
// folder is declared before the cache and thus removed after the cache is gone.
int embed(const QString& packageDir, const QStringList& clips)
{
    QTemporaryDir cacheRoot;
    AnalysisCache cache(nullptr, cacheRoot.path());
    ToolLocator tools;
    ClipEmbedder embedder(cache, tools);
    // Put together by hand so that the runner works straight from the unpacked folder, without an
    // install step.
    InstalledModelPackage package;
    package.id = QStringLiteral("bench");
    package.entryPath = QStringLiteral("lib/clip-video-match.mjs");
    package.installDirectory = packageDir;
    double total = 0;
    for (const QString& clip : clips) {
        const auto start = Clock::now();
        const ClipEmbeddingResult r = embedder.runEmbeddingHelper(clip, 8, package, 600);
        const double s = seconds(start);
        // Clips without a usable result count in the total and the mean too.
        total += s;
        std::printf("%s: %.3f s, %s\n", qPrintable(clip), s,
                    r.usable() ? qPrintable(QStringLiteral("%1 frames").arg(r.framesSampled.value_or(0)))
                               : qPrintable(r.error.value_or(QString())));
    }
    if (!clips.isEmpty())
        std::printf("mean %.3f s per clip (8 frames)\n", total / double(clips.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // With the program name dropped, value(0) is the mode. It is an empty string when no argument
    // is given, which falls through to the usage text.
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("score"))
        return score(args.size() > 1 ? args[1].toInt() : 5000);
    // Three words at least: the mode, the package folder and one clip.
    if (args.value(0) == QLatin1String("embed") && args.size() >= 3)
        return embed(args[1], args.mid(2));
    std::fprintf(stderr, "usage: semantic-bench score [FILES] | embed PACKAGE_DIR CLIP...\n");
    return 2;
}
