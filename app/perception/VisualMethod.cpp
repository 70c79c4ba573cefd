/*
 * Describes the visual duplicate method to the rest of the program by filling one DetectionMethod.
 * visualMethod supplies the texts and the engine, and hangs the helpers above it in as callbacks,
 * so they run later, whenever the holder of the descriptor calls them. Option parsing writes into
 * an AppSettings, and the report lines are built from fields of that same type. The two progress
 * helpers only read a DetectionState and keep nothing between calls.
 */
#include "perception/VisualMethod.h"

#include "detection/DetectionState.h"
#include "detection/DuplicateReport.h"
#include "perception/VisualEngine.h"
#include "perception/VisualTools.h"

#include <QtGlobal>

namespace vizeru {

namespace {

// The options given replace the stored ones for this run only; the problem with the first bad value.
QString applyVisualOptions(const OptionLookup& value, AppSettings& s)
{
    // Each name is paired with a pointer to the settings field it fills, so both thresholds share
    // one range check and one message. Values are stored as they are read: when c2 is refused, c1
    // has already been written to s, so settings that came back with a problem text are partly
    // changed.
    for (const auto& [name, field] : {std::pair{QStringLiteral("c1"), &AppSettings::tmk_c1_threshold},
                                      std::pair{QStringLiteral("c2"), &AppSettings::tmk_c2_threshold}}) {
        if (const auto text = value(name)) {
            const auto v = optionNumber(*text, 0.0, 1.0);
            if (!v)
                return QStringLiteral("--%1 needs a number from 0 to 1").arg(name);
            s.*field = *v;
        }
    }
    // "auto" passes all three tests without storing anything, which leaves the stored preference
    // in force, just as leaving the option out does.
    if (const auto text = value(QStringLiteral("faiss"))) {
        if (*text == QLatin1String("on"))
            s.tmk_use_faiss_if_available = true;
        else if (*text == QLatin1String("off"))
            s.tmk_use_faiss_if_available = false;
        else if (*text != QLatin1String("auto"))
            return QStringLiteral("--faiss needs on, off or auto");
    }
    // There is no "auto" here; only leaving the option out keeps the stored value.
    if (const auto text = value(QStringLiteral("mirrored"))) {
        if (*text == QLatin1String("on"))
            s.tmk_match_mirrored = true;
        else if (*text == QLatin1String("off"))
            s.tmk_match_mirrored = false;
        else
            return QStringLiteral("--mirrored needs on or off");
    }
    if (const auto text = value(QStringLiteral("duration-tolerance"))) {
        // "20%", "5s" or both as "20%/5s".
        const QStringList parts = text->split(QLatin1Char('/'));
        // One part sets one tolerance and leaves the other as stored. The order is free, since the
        // suffix of a part decides its field. An empty text still splits into one empty part,
        // which ends in the error below.
        if (parts.size() > 2)
            return QStringLiteral("--duration-tolerance needs P%, Ss or P%/Ss");
        for (const QString& part : parts) {
            const QString p = part.trimmed();
            std::optional<double> v;
            // The number is parsed inside the condition, and only after the suffix matched, so a
            // wrong suffix and a bad number both reach the same error. Percentages are stored as a
            // fraction: "20%" is parsed as 20 and kept as 0.2, while "5s" is kept as 5.
            if (p.endsWith(QLatin1Char('%')) && (v = optionNumber(p.chopped(1), 0.0, 100.0)))
                s.tmk_duration_tolerance_pct = *v / 100.0;
            else if (p.endsWith(QLatin1Char('s')) && (v = optionNumber(p.chopped(1), 0.0, 86400.0)))
                s.tmk_duration_tolerance_sec = *v;
            else
                return QStringLiteral("--duration-tolerance needs P%, Ss or P%/Ss");
        }
    }
    if (const auto text = value(QStringLiteral("max-matches"))) {
        bool ok = false;
        // toInt also clears ok for text that does not fit an int, so an oversized number is
        // refused instead of wrapping round.
        const int n = text->toInt(&ok);
        if (!ok || n < 0)
            return QStringLiteral("--max-matches needs a whole number, 0 for no limit");
        s.tmk_max_comparisons_per_needle = n;
    }
    return {};
}

// The percentage is stored as a fraction and turned back here: 0.2 is printed as 20%. It is
// formatted with no decimals, so a tolerance of 12.5% does not show its half.
QStringList visualReportLines(const AppSettings& s)
{
    return {
        QStringLiteral("C1 threshold: ") + formatFixed(s.tmk_c1_threshold, 2),
        QStringLiteral("C2 threshold: ") + formatFixed(s.tmk_c2_threshold, 2),
        QStringLiteral("Duration tolerance: ") + formatPlainDecimal(s.tmk_duration_tolerance_sec) +
            QStringLiteral("s / ") + formatFixed(s.tmk_duration_tolerance_pct * 100, 0) + QLatin1Char('%'),
        QStringLiteral("Max comparisons per needle: ") + QString::number(s.tmk_max_comparisons_per_needle),
        QStringLiteral("Hash timeout: ") + QString::number(s.tmk_hash_timeout_sec) +
            QStringLiteral("s | Query timeout: ") + QString::number(s.tmk_query_timeout_sec) +
            QLatin1Char('s'),
    };
}

using T = DetectionProgressText;

// Hashing is counted; once every video is hashed the query program compares them, and only
// then is the index it uses named.
std::optional<DetectionProgress> visualProgress(const DetectionState& s, std::optional<qint64>)
{
    DetectionProgress p = DetectionProgress::counted(
        s, QT_TRANSLATE_NOOP("vizeru::DetectionProgressText", "Hashing videos %1 of %2"));
    // A total below 1 counts as still hashing; without that test, 0 of 0 would pass for finished
    // and announce the comparison too early.
    if (s.totalCount < 1 || s.processedCount < s.totalCount)
        return p;
    p.firstLine = T::tr("Comparing videos");
    // indexAvailable has three states. Unset means it is not yet known which query program
    // answers, so it must be tested before it is dereferenced.
    if (!s.indexAvailable) {
        p.secondLineKind = DetectionProgress::SecondLine::checking;
        p.secondLine = T::tr("FAISS checking...");
    } else if (*s.indexAvailable) {
        p.secondLineKind = DetectionProgress::SecondLine::on;
        p.secondLine = T::tr("FAISS On");
    } else {
        p.secondLineKind = DetectionProgress::SecondLine::off;
        p.secondLine = T::tr("FAISS Off");
    }
    return p;
}

// Same three states as in visualProgress, but as fixed text that does not go through tr.
QString visualCliProgress(const DetectionState& s)
{
    return !s.indexAvailable   ? QStringLiteral("  FAISS checking...")
           : *s.indexAvailable ? QStringLiteral("  FAISS On")
                               : QStringLiteral("  FAISS Off");
}

} // namespace

DetectionMethod visualMethod(MethodServices& services)
{
    DetectionMethod m;
    m.mode = DuplicateMode::videoTmkPdqf;
    m.cliWord = QStringLiteral("visual");
    // QT_TRANSLATE_NOOP only marks the text for the translation files and yields the literal
    // unchanged. Whoever shows it has to translate it with the same context,
    // "vizeru::DuplicateMode".
    m.label = QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Visual Perception Match");
    m.tagLine = QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Visually similar or re-edited videos");
    m.description = {
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode",
                          "Uses visual perception technology to detect visually similar content."),
        "",
        QT_TRANSLATE_NOOP(
            "vizeru::DuplicateMode",
            "Extracts temporal frame features at ~15fps and generates compact visual perception signatures."),
        "",
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Detects duplicates even with:"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Re-encoding/transcoding"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Resolution changes"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Watermarks/overlays"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Minor cropping/trimming"),
        "",
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Limitations:"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Accuracy may decrease for heavily edited clips"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode",
                          "• Very short clips may cause missed detections or false positives"),
    };
    // The tools object keeps a reference to the locator and the bare media pointer, so both must
    // outlive the engine built on it.
    m.engine = std::make_shared<VisualEngine>(locatorVisualTools(services.tools, services.media));
    m.hasMatchDetails = true;
    m.reportParameters = visualReportLines;
    // The first text of an entry is the name applyVisualOptions looks up. Renaming an option in
    // one place only would leave it listed but without effect.
    m.options = {
        {QStringLiteral("c1"), QStringLiteral("--c1 X"), QStringLiteral("first score threshold, 0 to 1")},
        {QStringLiteral("c2"), QStringLiteral("--c2 Y"), QStringLiteral("second score threshold, 0 to 1")},
        {QStringLiteral("faiss"), QStringLiteral("--faiss on|off|auto"),
         QStringLiteral("prefer the FAISS query program, never use it, or as stored")},
        {QStringLiteral("duration-tolerance"), QStringLiteral("--duration-tolerance P%/Ss"),
         QStringLiteral("e.g. 20%/5s, or just 20% or 5s")},
        {QStringLiteral("max-matches"), QStringLiteral("--max-matches N"),
         QStringLiteral("best matches kept per video, 0 for no limit")},
        {QStringLiteral("mirrored"), QStringLiteral("--mirrored on|off"),
         QStringLiteral("also find copies mirrored left to right")},
    };
    m.applyOptions = applyVisualOptions;
    m.progress = visualProgress;
    m.cliProgress = visualCliProgress;
    m.cacheFamilies = {CacheFamily::tmkPdqf};
    return m;
}

} // namespace vizeru
