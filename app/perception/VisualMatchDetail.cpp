/*
 * Presents the scores and frame agreement of a visual match as a report line, as JSON and as the
 * level, bars and note for display. The report and the note draw on the same template and argument
 * list, so their wording and rounding agree.
 */
#include "perception/VisualMatchDetail.h"

#include "detection/DuplicateReport.h"

#include <QtGlobal>
#include <cmath>

namespace vizeru {

namespace {

// The agreement as a line of text: the English source of the translated texts below.
const char* agreementTemplate(const FrameAgreement& a)
{
    // Both texts must take the same three markers in the order agreementArguments supplies them:
    // start, end, offset.
    return a.mirrored
               ? QT_TRANSLATE_NOOP("vizeru::MatchDetailText", "mirrored frames agree over %1–%2, offset %3 s")
               : QT_TRANSLATE_NOOP("vizeru::MatchDetailText", "frames agree over %1–%2, offset %3 s");
}

QStringList agreementArguments(const FrameAgreement& a)
{
    return {clockText(a.fromSec), clockText(a.toSec), offsetText(a.offsetSec)};
}

} // namespace

QString clockText(double seconds)
{
    // Negative, infinite and NaN times all become 0, which also keeps the cast to an integer
    // defined.
    const qint64 s = std::isfinite(seconds) && seconds > 0 ? qint64(std::floor(seconds)) : 0;
    // For 3,725 s this gives "2:05", which is padded below to "02:05" and becomes "1:02:05".
    const QString mmss = QStringLiteral("%1:%2").arg(s / 60 % 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    if (s < 3600)
        return QString::number(s / 60) + mmss.mid(mmss.indexOf(QLatin1Char(':')));
    return QStringLiteral("%1:%2").arg(s / 3600).arg(mmss.rightJustified(5, QLatin1Char('0')));
}

QString offsetText(double seconds)
{
    // Rounded before the sign is chosen, so -0.04 becomes "+0.0" and not "-0.0".
    const double v = std::isfinite(seconds) ? std::round(seconds * 10) / 10 : 0;
    return (v < 0 ? QStringLiteral("-") : QStringLiteral("+")) + formatFixed(std::fabs(v), 1);
}

bool VisualMatchDetail::equals(const MatchDetail& other) const
{
    const auto* o = dynamic_cast<const VisualMatchDetail*>(&other);
    // A detail of another type makes the cast null and so compares unequal.
    return o && o->c1 == c1 && o->c2 == c2 && o->agreement == agreement;
}

QString VisualMatchDetail::reportLine() const
{
    QString line = QStringLiteral("    TMK match: c1 ") + formatFixed(c1, 2) + QStringLiteral(" | c2 ") +
                   formatFixed(c2, 2);
    if (agreement) {
        // Read as UTF-8 because the template holds an en dash. Each arg call fills the lowest
        // marker left, so the order of the list matters.
        QString text = QString::fromUtf8(agreementTemplate(*agreement));
        for (const QString& arg : agreementArguments(*agreement))
            text = text.arg(arg);
        line += QStringLiteral(" | ") + text;
    }
    return line;
}

nlohmann::ordered_json VisualMatchDetail::toJson() const
{
    nlohmann::ordered_json j{{"c1", c1}, {"c2", c2}};
    // Rounded like the text, and never "-0.0".
    const double offset = std::round(agreement ? agreement->offsetSec * 10 : 0) / 10 + 0.0;
    if (agreement)
        j["frames_agree"] = {{"from_sec", agreement->fromSec},
                             {"to_sec", agreement->toSec},
                             {"offset_sec", offset},
                             {"mirrored", agreement->mirrored}};
    return j;
}

MatchPresentation VisualMatchDetail::presentation() const
{
    // For example, c1 0.97 with c2 0.82 gives level 2, and any score below 0.60 gives level 4.
    MatchPresentation p;
    // Both scores must reach a level; the weaker one decides.
    p.level = c1 >= 0.95 && c2 >= 0.95 ? 1 : c1 >= 0.80 && c2 >= 0.80 ? 2 : c1 >= 0.60 && c2 >= 0.60 ? 3 : 4;
    p.bars = {{QT_TRANSLATE_NOOP("vizeru::MatchDetailText", "Visual"), c1 * 100},
              {QT_TRANSLATE_NOOP("vizeru::MatchDetailText", "Temporal"), c2 * 100}};
    if (agreement) {
        // Template and arguments are handed over separately, so the text can be translated before
        // the values go in.
        p.note = agreementTemplate(*agreement);
        p.noteArguments = agreementArguments(*agreement);
    }
    return p;
}

} // namespace vizeru
