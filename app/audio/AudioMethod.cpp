/*
 * Assembles everything the rest of the program needs to offer and run audio matching: texts,
 * command line options, report lines, progress and the engine. audioMethod stores the functions
 * above it as callbacks in the returned DetectionMethod, so they run later, on settings or state
 * handed to them. Option values flow into an AppSettings, which the report reads back. Both
 * progress functions read the fingerprint and comparison stages of a DetectionState and give an
 * empty result until one of them has a total.
 */
#include "audio/AudioMethod.h"

#include "audio/AudioFingerprinter.h"
#include "audio/AudioMatchEngine.h"
#include "detection/DetectionState.h"
#include "detection/DuplicateReport.h"

#include <QtGlobal>
#include <algorithm>

namespace vizeru {

namespace {

// Each option given replaces the stored setting for this run; the text of the first bad one.
QString applyAudioOptions(const OptionLookup& value, AppSettings& s)
{
    // Options are written to s as they are read, so when a later one is refused, the earlier ones
    // have already changed it. The words are matched exactly, without trimming or ignoring case.
    if (const auto v = value(QStringLiteral("audio-mode"))) {
        if (*v == QLatin1String("full") || *v == QLatin1String("chunked"))
            s.audio_fingerprint_mode = AudioFingerprintMode::chunked;
        else if (*v == QLatin1String("fast120"))
            s.audio_fingerprint_mode = AudioFingerprintMode::fast120;
        else
            return QStringLiteral("--audio-mode takes full or fast120");
    }
    // toInt clears ok on empty text, on a fraction such as 1.5 and on a number too large for int,
    // so these get the same message as a value out of range. Spaces around the number are
    // accepted.
    if (const auto v = value(QStringLiteral("chunk-seconds"))) {
        bool ok = false;
        const int n = v->trimmed().toInt(&ok);
        if (!ok || n < 1 || n > 3600)
            return QStringLiteral("--chunk-seconds takes a whole number of seconds from 1 to 3600");
        s.audio_chunk_seconds = n;
    }
    if (const auto v = value(QStringLiteral("overlap"))) {
        if (*v == QLatin1String("on") || *v == QLatin1String("true"))
            s.audio_overlap = true;
        else if (*v == QLatin1String("off") || *v == QLatin1String("false"))
            s.audio_overlap = false;
        else
            return QStringLiteral("--overlap takes on or off");
    }
    // The test below asks whether a number came back, not whether it differs from zero, so a
    // threshold of 0 is accepted.
    if (const auto v = value(QStringLiteral("threshold"))) {
        const auto threshold = optionNumber(*v, 0, 100);
        if (!threshold)
            return QStringLiteral("--threshold takes a percentage from 0 to 100");
        s.audio_threshold = *threshold;
    }
    // A number switches the pre-filter on even if the stored setting had it off. The word off
    // clears only the switch and leaves the stored tolerance as it was.
    if (const auto v = value(QStringLiteral("size-tolerance"))) {
        if (*v == QLatin1String("off")) {
            s.audio_size_filter_enabled = false;
        } else {
            const auto tolerance = optionNumber(*v, 0, 100000);
            if (!tolerance)
                return QStringLiteral("--size-tolerance takes a percentage (0 or more) or off");
            s.audio_size_filter_enabled = true;
            s.audio_size_tolerance = *tolerance;
        }
    }
    // An empty string tells the caller that every given option was accepted.
    return {};
}

QStringList audioReportLines(const AppSettings& s)
{
    // These lines are plain literals, so they read the same in every interface language. Chunk
    // length and overlap are listed in the fast mode too, and the threshold is printed without
    // decimals.
    return {
        QStringLiteral("Audio mode: ") + (s.audio_fingerprint_mode == AudioFingerprintMode::fast120
                                              ? QStringLiteral("Fast 120s")
                                              : QStringLiteral("Full")),
        QStringLiteral("Chunk length: ") + QString::number(s.audio_chunk_seconds) + QLatin1Char('s'),
        QStringLiteral("Overlap: ") + (s.audio_overlap ? QStringLiteral("true") : QStringLiteral("false")),
        QStringLiteral("Similarity threshold: ") + formatFixed(s.audio_threshold, 0) + QLatin1Char('%'),
        QStringLiteral("Max alignment lag: ") + QString::number(s.audio_max_lag),
    };
}

using T = DetectionProgressText;

// Two stages: fingerprints (stage kFingerprintPhase), then pairs (kComparisonPhase), each a
// piece of the first line, the one under way emphasised; each half of the bar when both run.
std::optional<DetectionProgress> audioProgress(const DetectionState& s, std::optional<qint64>)
{
    const ProgressPhase fp = s.phaseAt(kFingerprintPhase);
    const ProgressPhase cmp = s.phaseAt(kComparisonPhase);
    // Past this test at least one total is positive, which the divisions in ratio rely on.
    if (fp.total <= 0 && cmp.total <= 0)
        return std::nullopt; // before its estimate: the counted line
    // Call this only with a positive total: 0 / 0 would give NaN, which clamp does not repair. A
    // done count beyond its total is held at 1.
    const auto ratio = [](const ProgressPhase& p) {
        return std::clamp(double(p.done) / double(p.total), 0.0, 1.0);
    };
    DetectionProgress p;
    if (fp.total > 0 && cmp.total > 0) {
        // With 30 of 40 fingerprints done the bar stands at 0.75 / 2 = 0.375; once all 40 are
        // done, 50 of 200 pairs put it at 0.5 + 0.25 / 2 = 0.625. Pairs don't move the bar while
        // fingerprints are still outstanding.
        p.fraction = fp.done < fp.total ? ratio(fp) / 2 : 0.5 + ratio(cmp) / 2;
        p.phaseMark = true;
    } else {
        // Only one stage has work here, so it gets the full width of the bar.
        p.fraction = fp.total > 0 ? ratio(fp) : ratio(cmp);
    }
    // The order matters: emphasised below is an index into this list, 0 for fingerprints and 1 for
    // pairs.
    p.pieces = {T::tr("Fingerprints %1 of %2").arg(fp.done).arg(fp.total),
                T::tr("comparing %1 of %2 pairs").arg(cmp.done).arg(cmp.total)};
    p.separator = T::tr(" · ");
    p.firstLine = p.pieces.join(p.separator);
    // When neither stage has work left, emphasised keeps its default value.
    if (fp.total >= 1 && fp.done < fp.total)
        p.emphasised = 0;
    else if (cmp.total >= 1 && cmp.done < cmp.total)
        p.emphasised = 1;
    p.secondLineKind = DetectionProgress::SecondLine::note;
    p.secondLine = T::tr("Cache %1 • New %2").arg(s.cacheHits).arg(s.newExtractions);
    return p;
}

QString audioCliProgress(const DetectionState& s)
{
    // The returned text begins with a space so that it can be appended directly to a line, and an
    // empty result adds nothing to that line.
    const ProgressPhase fp = s.phaseAt(kFingerprintPhase);
    const ProgressPhase cmp = s.phaseAt(kComparisonPhase);
    if (fp.total <= 0 && cmp.total <= 0)
        return {};
    return QStringLiteral(" (fingerprints %1/%2, %3 from cache; comparisons %4/%5)")
        .arg(fp.done)
        .arg(fp.total)
        .arg(s.cacheHits)
        .arg(cmp.done)
        .arg(cmp.total);
}

} // namespace

DetectionMethod audioMethod(MethodServices& services)
{
    DetectionMethod m;
    m.mode = DuplicateMode::audioMatch;
    m.cliWord = QStringLiteral("audio");
    // QT_TRANSLATE_NOOP only marks a literal for extraction and yields it untranslated. The
    // translation happens where the text is shown, and it must be looked up under the same context
    // name as given here.
    m.label = QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Audio Fingerprint Match");
    m.tagLine = QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Re-encoded or transcoded videos");
    m.description = {
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Content-aware audio fingerprinting technology."),
        "",
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "How it works:"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Extracts audio fingerprints from video files"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Compares spectral characteristics of audio"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Matches even after re-encoding or format conversion"),
        "",
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Best for:"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Videos re-encoded with different codecs/bitrates"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Format conversions (e.g., MKV→MP4)"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Videos with same audio but different video quality"),
        "",
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Limitations:"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Requires audio track (silent videos won't match)"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Very low-volume audio may fail to match reliably"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode",
                          "• Same audio on different videos can create false positives"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• May miss videos with modified audio"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Slower than Hash Match due to fingerprint extraction"),
    };
    // One fingerprinter serves both the engine and m.services; shared ownership keeps it alive as
    // long as either still holds it.
    auto fingerprinter = std::make_shared<AudioFingerprinter>(services.tools, services.cache);
    m.engine = std::make_shared<AudioMatchEngine>(fingerprinter);
    m.services = fingerprinter;
    m.hasMatchDetails = true;
    m.notComparableWording = QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "not comparable by sound");
    m.reportParameters = audioReportLines;
    // The first word of each entry must equal the name applyAudioOptions looks up. The ranges in
    // the help texts repeat the limits checked there, so change both together.
    m.options = {
        {QStringLiteral("audio-mode"), QStringLiteral("--audio-mode full|fast120"),
         QStringLiteral("the whole track in chunks, or its first 120 seconds")},
        {QStringLiteral("chunk-seconds"), QStringLiteral("--chunk-seconds N"),
         QStringLiteral("length of a fingerprinted chunk, 1 to 3600")},
        {QStringLiteral("overlap"), QStringLiteral("--overlap on|off"), QStringLiteral("overlapping chunks")},
        {QStringLiteral("threshold"), QStringLiteral("--threshold PERCENT"),
         QStringLiteral("similarity a pair needs, 0 to 100")},
        {QStringLiteral("size-tolerance"), QStringLiteral("--size-tolerance PERCENT|off"),
         QStringLiteral("pair only files of similar size (a number turns the pre-filter on)")},
    };
    m.applyOptions = applyAudioOptions;
    m.activity = QT_TRANSLATE_NOOP("vizeru::DetectionProgressText", "Reading audio %1 of %2");
    m.progress = audioProgress;
    m.cliProgress = audioCliProgress;
    // The same family that AudioMatchEngine::cacheFamily() reports.
    m.cacheFamilies = {CacheFamily::audioFingerprints};
    return m;
}

} // namespace vizeru
