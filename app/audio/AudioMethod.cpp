#include "audio/AudioMethod.h"

#include "audio/AudioFingerprinter.h"
#include "audio/AudioMatchEngine.h"
#include "detection/DuplicateReport.h"

#include <QtGlobal>

namespace vizeru {

namespace {

std::optional<double> numberIn(const QString& text, double low, double high)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !(v >= low && v <= high))
        return std::nullopt;
    return v;
}

// Each option given replaces the stored setting for this run; the text of the first bad one.
QString applyAudioOptions(const OptionLookup& value, AppSettings& s)
{
    if (const auto v = value(QStringLiteral("audio-mode"))) {
        if (*v == QLatin1String("full") || *v == QLatin1String("chunked"))
            s.audio_fingerprint_mode = AudioFingerprintMode::chunked;
        else if (*v == QLatin1String("fast120"))
            s.audio_fingerprint_mode = AudioFingerprintMode::fast120;
        else
            return QStringLiteral("--audio-mode takes full or fast120");
    }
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
    if (const auto v = value(QStringLiteral("threshold"))) {
        const auto threshold = numberIn(*v, 0, 100);
        if (!threshold)
            return QStringLiteral("--threshold takes a percentage from 0 to 100");
        s.audio_threshold = *threshold;
    }
    if (const auto v = value(QStringLiteral("size-tolerance"))) {
        if (*v == QLatin1String("off")) {
            s.audio_size_filter_enabled = false;
        } else {
            const auto tolerance = numberIn(*v, 0, 100000);
            if (!tolerance)
                return QStringLiteral("--size-tolerance takes a percentage (0 or more) or off");
            s.audio_size_filter_enabled = true;
            s.audio_size_tolerance = *tolerance;
        }
    }
    return {};
}

QStringList audioReportLines(const AppSettings& s)
{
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

} // namespace

DetectionMethod audioMethod(MethodServices& services)
{
    DetectionMethod m;
    m.mode = DuplicateMode::audioMatch;
    m.cliWord = QStringLiteral("audio");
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
    auto fingerprinter = std::make_shared<AudioFingerprinter>(services.tools, services.cache);
    m.engine = std::make_shared<AudioMatchEngine>(fingerprinter);
    m.services = fingerprinter;
    m.hasMatchDetails = true;
    m.reportParameters = audioReportLines;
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
    return m;
}

} // namespace vizeru
