/*
 * Builds the plain-text report of a duplicate search and the locale-independent number texts.
 * duplicateReportInput fills in only what comes from the method and the settings; groups, time,
 * marks and the lists of left-over files stay at their defaults until the caller sets them.
 * duplicateReportText then appends everything to one string: a header, the groups with a block per
 * file, and last the files that are in no group. Nothing is kept between calls.
 */
#include "detection/DuplicateReport.h"

#include "common/FileSize.h"
#include "common/TextEscape.h"
#include "detection/KeepRules.h"
#include "media/ContainerFacts.h"
#include "media/FactsText.h"

#include <QDateTime>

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
    // Decimals outside 0 to 17 are clamped, so the longest text is a sign, 309 digits, a point and
    // 17 decimals: 328 characters. It fits the buffer, which is why the error code of the result
    // is not looked at.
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
    // Without a precision argument to_chars picks the fewest digits that read back as the same
    // double. Tiny values need the most room: 5e-324 takes 326 characters, still below 400.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // Whole numbers come out bare, so 5 gives "5" and becomes "5.0". Infinity has no point either,
    // but "inf" must not become "inf.0".
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString duplicateReportFileName(const QDate& date)
{
    // Month and day are padded to two digits, so 7 March 2024 gives
    // "Duplicates_Result_2024_03_07.txt" and names of four-digit years sort by date.
    return QStringLiteral("Duplicates_Result_%1_%2_%3.txt")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

DuplicateReportInput duplicateReportInput(const DetectionMethod& method, const AppSettings& settings)
{
    DuplicateReportInput in;
    in.modeLabel = methodLabel(method, settings.isEnglish());
    in.notComparableWording = QString::fromUtf8(method.notComparableWording);
    // A method may have no parameter function; calling an empty one would throw, so its parameter
    // list just stays empty.
    if (method.reportParameters)
        in.parameters = method.reportParameters(settings);
    return in;
}

QStringList factsReportLines(const DuplicateGroup& group, const VideoFile& file)
{
    // Facts are keyed by path. Without an entry the modification time is left out too, although it
    // comes from the file and not from the facts.
    const auto it = group.facts.constFind(file.path);
    if (it == group.facts.constEnd())
        return {};
    const MediaFacts& f = *it;
    QStringList video;
    if (f.hasPicture())
        video.append(resolutionText(f.width, f.height));
    if (f.durationMs)
        video.append(durationText(*f.durationMs));
    if (!f.videoCodec.isEmpty())
        video.append(codecDisplayName(f.videoCodec));
    // The rate is worked out from the size of the whole file, so it covers sound and container as
    // well as the picture. A result of 0 or less leaves the item out.
    if (const qint64 bps = overallBitRate(file.size, f.durationMs); bps > 0)
        video.append(bitRateText(bps));
    if (f.frameRate > 0)
        video.append(frameRateText(f.frameRate));
    QStringList lines;
    lines.append(QStringLiteral("    Video: ") +
                 (video.isEmpty() ? QStringLiteral("unknown") : video.join(QStringLiteral(", "))));
    const QString sound = audioText(f);
    // Three cases: no track reads "none", a track that audioText has no words for reads "yes", and
    // otherwise its description is shown.
    lines.append(QStringLiteral("    Audio: ") +
                 (f.audioTrack ? (sound.isEmpty() ? QStringLiteral("yes") : sound) : QStringLiteral("none")));
    // Written in UTC, so the line does not depend on the time zone of the computer.
    lines.append(QStringLiteral("    Modified: ") +
                 QDateTime::fromMSecsSinceEpoch(file.modifiedMs(), Qt::UTC).toString(Qt::ISODate));
    return lines;
}

QString duplicateReportText(const DuplicateReportInput& in)
{
    QString out;
    // Every line of the report goes through this helper, which adds the line break; an empty
    // string gives a blank separator line.
    auto line = [&out](const QString& text) {
        out += text;
        out += QLatin1Char('\n');
    };
    line(QStringLiteral("Vantrel Scanner - Duplicate Detection Results"));
    line(QString(50, QLatin1Char('=')));
    line(QStringLiteral("Detection Mode: ") + in.modeLabel);
    line(QStringLiteral("Total duplicate groups: ") + QString::number(in.groups.size()));
    line(QStringLiteral("Potential savings: ") + formatFileSize(potentialSavings(in.groups)));
    if (in.unexaminedFiles > 0)
        line(QStringLiteral("Files not examined: ") + QString::number(in.unexaminedFiles));
    if (!in.notComparable.isEmpty())
        line(QStringLiteral("Files ") + in.notComparableWording + QStringLiteral(": ") +
             QString::number(in.notComparable.size()));
    // Elapsed microseconds are cut, not rounded, to whole milliseconds: 1999 reads as 1 ms.
    if (in.elapsed)
        line(QStringLiteral("Detection time: ") + QString::number(in.elapsed->count() / 1000) +
             QStringLiteral(" ms"));

    for (const QString& parameter : in.parameters)
        line(parameter);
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
            // A file without a match detail yields a null pointer here and simply gets no such
            // line.
            if (const MatchDetailPtr detail = g.details.value(f.path))
                line(detail->reportLine());
            for (const QString& factsLine : factsReportLines(g, f))
                line(factsLine);
            // Without known marks there is no decision line at all. The reference folder test
            // comes before the marks, so a file in such a folder reads as kept even if its path is
            // also among the marked ones.
            if (in.marked) {
                KeepPolicy references;
                references.referenceFolders = in.referenceFolders;
                if (references.isReference(f.path))
                    line(QStringLiteral("    Decision: keep (reference folder)"));
                else if (in.marked->contains(f.path))
                    line(QStringLiteral("    Decision: marked for deletion"));
                else
                    line(QStringLiteral("    Decision: keep"));
            }
        }
        line(QString());
    }
    if (!in.notComparable.isEmpty()) {
        line(QStringLiteral("--- Files %1 (%2 files, in no group) ---")
                 .arg(in.notComparableWording)
                 .arg(in.notComparable.size()));
        for (const QString& path : in.notComparable)
            line(QStringLiteral("  ") + escapeControlCharacters(path));
        line(QString());
    }
    // This list and the unexaminedFiles count in the header are separate inputs; the caller has to
    // keep them in step, as neither is derived from the other.
    if (!in.unexamined.isEmpty()) {
        line(QStringLiteral("--- Files not examined (%1 files, in no group) ---").arg(in.unexamined.size()));
        for (const UnexaminedFile& f : in.unexamined) {
            line(QStringLiteral("  ") + escapeControlCharacters(f.path));
            line(QStringLiteral("    Reason: ") + escapeControlCharacters(f.reason));
        }
        line(QString());
    }
    return out;
}

} // namespace vizeru
