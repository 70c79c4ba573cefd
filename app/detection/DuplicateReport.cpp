#include "detection/DuplicateReport.h"

#include "common/FileSize.h"
#include "common/TextEscape.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vizeru {

QString formatFixed(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    // to_chars, unlike printf, ignores LC_NUMERIC: reports read "0.70" on every desktop.
    // Fixed notation of the largest double has 309 digits, plus the decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                      std::clamp(decimals, 0, 17));
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString formatPlainDecimal(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    // Fixed notation of the largest double has 309 digits.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString duplicateReportFileName(const QDate& date)
{
    return QStringLiteral("Duplicates_Result_%1_%2_%3.txt")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString duplicateReportText(const DuplicateReportInput& in)
{
    const AppSettings& s = in.settings;
    QString out;
    auto line = [&out](const QString& text) {
        out += text;
        out += QLatin1Char('\n');
    };
    line(QStringLiteral("Vantrel Scanner - Duplicate Detection Results"));
    line(QString(50, QLatin1Char('=')));
    line(QStringLiteral("Detection Mode: ") + duplicateModeLabel(in.mode, s.isEnglish()));
    line(QStringLiteral("Total duplicate groups: ") + QString::number(in.groups.size()));
    line(QStringLiteral("Potential savings: ") + formatFileSize(potentialSavings(in.groups)));
    if (in.unexaminedFiles > 0)
        line(QStringLiteral("Files not examined: ") + QString::number(in.unexaminedFiles));
    if (in.elapsed)
        line(QStringLiteral("Detection time: ") + QString::number(in.elapsed->count() / 1000) +
             QStringLiteral(" ms"));

    auto percentOfFraction = [](double fraction) {
        return formatFixed(fraction * 100, 0) + QLatin1Char('%');
    };
    switch (in.mode) {
    case DuplicateMode::audioMatch:
        line(QStringLiteral("Audio mode: ") + (s.audio_fingerprint_mode == AudioFingerprintMode::fast120
                                                   ? QStringLiteral("Fast 120s")
                                                   : QStringLiteral("Full")));
        line(QStringLiteral("Chunk length: ") + QString::number(s.audio_chunk_seconds) + QLatin1Char('s'));
        line(QStringLiteral("Overlap: ") +
             (s.audio_overlap ? QStringLiteral("true") : QStringLiteral("false")));
        line(QStringLiteral("Similarity threshold: ") + formatFixed(s.audio_threshold, 0) + QLatin1Char('%'));
        line(QStringLiteral("Max alignment lag: ") + QString::number(s.audio_max_lag));
        break;
    case DuplicateMode::videoTmkPdqf:
        line(QStringLiteral("C1 threshold: ") + formatFixed(s.tmk_c1_threshold, 2));
        line(QStringLiteral("C2 threshold: ") + formatFixed(s.tmk_c2_threshold, 2));
        line(QStringLiteral("Duration tolerance: ") + formatPlainDecimal(s.tmk_duration_tolerance_sec) +
             QStringLiteral("s / ") + percentOfFraction(s.tmk_duration_tolerance_pct));
        line(QStringLiteral("Max comparisons per needle: ") +
             QString::number(s.tmk_max_comparisons_per_needle));
        line(QStringLiteral("Hash timeout: ") + QString::number(s.tmk_hash_timeout_sec) +
             QStringLiteral("s | Query timeout: ") + QString::number(s.tmk_query_timeout_sec) +
             QLatin1Char('s'));
        break;
    case DuplicateMode::clipMatch:
        line(QStringLiteral("Similarity threshold: ") + formatFixed(s.clip_similarity_threshold, 0) +
             QLatin1Char('%'));
        line(QStringLiteral("Sampled frames: ") + QString::number(s.clip_frame_count));
        line(QStringLiteral("Duration tolerance: ") + formatPlainDecimal(s.clip_duration_tolerance_sec) +
             QStringLiteral("s / ") + percentOfFraction(s.clip_duration_tolerance_pct));
        line(QStringLiteral("Max matches per video: ") + QString::number(s.clip_max_matches_per_video));
        line(QStringLiteral("Embedding timeout: ") + QString::number(s.clip_embedding_timeout_sec) +
             QLatin1Char('s'));
        if (in.installedPackage)
            line(QStringLiteral("Installed package: ") + in.installedPackage->label + QStringLiteral(" v") +
                 in.installedPackage->version);
        break;
    case DuplicateMode::sizeMatch:
    case DuplicateMode::hashMatch:
        break;
    }
    line(QString());

    qsizetype number = 0;
    for (const DuplicateGroup& g : in.groups) {
        // A similarity group may hold files of different sizes: then no one size is "each",
        // and every file says its own.
        const bool sizesDiffer = std::any_of(g.files.cbegin(), g.files.cend(), [&g](const VideoFile& f) {
            return f.size != g.files.first().size;
        });
        if (sizesDiffer)
            line(QStringLiteral("--- Duplicate Group %1 (%2 files, %3 total) ---")
                     .arg(++number)
                     .arg(g.files.size())
                     .arg(formatFileSize(groupTotalSize(g))));
        else
            line(QStringLiteral("--- Duplicate Group %1 (%2 files, %3 each) ---")
                     .arg(++number)
                     .arg(g.files.size())
                     .arg(formatFileSize(g.fileSize)));
        for (const VideoFile& f : g.files) {
            // A name with a line break must not add lines of its own to the report.
            line(QStringLiteral("  ") + escapeControlCharacters(f.name));
            line(QStringLiteral("    Path: ") + escapeControlCharacters(f.path));
            if (sizesDiffer)
                line(QStringLiteral("    Size: ") + formatFileSize(f.size));
            if (g.audioMatches)
                if (const auto it = g.audioMatches->constFind(f.path); it != g.audioMatches->constEnd())
                    line(QStringLiteral("    Audio match: ") + formatFixed(it->similarityPercent, 1) +
                         QLatin1Char('%'));
            if (g.visualMatches)
                if (const auto it = g.visualMatches->constFind(f.path); it != g.visualMatches->constEnd())
                    line(QStringLiteral("    TMK match: c1 ") + formatFixed(it->c1, 2) +
                         QStringLiteral(" | c2 ") + formatFixed(it->c2, 2));
            if (g.semanticMatches)
                if (const auto it = g.semanticMatches->constFind(f.path); it != g.semanticMatches->constEnd())
                    line(QStringLiteral("    CLIP match: ") + formatFixed(it->similarity * 100, 1) +
                         QLatin1Char('%'));
        }
        line(QString());
    }
    return out;
}

} // namespace vizeru
