/*
 * Turns the three values of an audio match into an equality test, a report line, a JSON object and
 * display bars, with coverage left out of the last three when it is absent.
 */
#include "audio/AudioMatchDetail.h"

#include "detection/DuplicateReport.h"

#include <QtGlobal>

namespace vizeru {

// A detail of another type fails the cast and is unequal. Numbers are compared exactly, and two
// absent coverages count as equal.
bool AudioMatchDetail::equals(const MatchDetail& other) const
{
    const auto* o = dynamic_cast<const AudioMatchDetail*>(&other);
    return o && o->similarityPercent == similarityPercent && o->lowInformation == lowInformation &&
           o->coveragePercent == coveragePercent;
}

QString AudioMatchDetail::reportLine() const
{
    QString line = QStringLiteral("    Audio match: ") + formatFixed(similarityPercent, 1) + QLatin1Char('%');
    if (coveragePercent)
        line += QStringLiteral(" | coverage ") + formatFixed(*coveragePercent, 1) + QLatin1Char('%');
    return line;
}

nlohmann::ordered_json AudioMatchDetail::toJson() const
{
    nlohmann::ordered_json out{{"similarity_percent", similarityPercent},
                               {"low_information", lowInformation}};
    if (coveragePercent)
        out["coverage_percent"] = *coveragePercent;
    return out;
}

MatchPresentation AudioMatchDetail::presentation() const
{
    MatchPresentation p;
    const double s = similarityPercent;
    // Tested from the top, so a bound belongs to the better level: 95 gives 1, 85 gives 2, 70
    // gives 3 and 69.9 gives 4.
    p.level = s >= 95 ? 1 : s >= 85 ? 2 : s >= 70 ? 3 : 4;
    p.bars = {{QT_TRANSLATE_NOOP("vizeru::MatchDetailText", "Similarity"), s}};
    if (coveragePercent)
        p.bars.append({QT_TRANSLATE_NOOP("vizeru::MatchDetailText", "Coverage"), *coveragePercent});
    if (lowInformation)
        p.warning = QT_TRANSLATE_NOOP("vizeru::MatchDetailText",
                                      "Constant/low-information audio fingerprint. Verify manually.");
    return p;
}

} // namespace vizeru
