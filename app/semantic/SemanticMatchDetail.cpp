/*
 * Turns a cosine similarity into report text, JSON and presentation data; the readable forms scale
 * it to percent, while the JSON keeps the raw value.
 */
#include "semantic/SemanticMatchDetail.h"

#include "detection/DuplicateReport.h"

#include <QtGlobal>

namespace vizeru {

bool SemanticMatchDetail::equals(const MatchDetail& other) const
{
    const auto* o = dynamic_cast<const SemanticMatchDetail*>(&other);
    return o && o->similarity == similarity;
}

QString SemanticMatchDetail::reportLine() const
{
    return QStringLiteral("    CLIP match: ") + formatFixed(similarity * 100, 1) + QLatin1Char('%');
}

nlohmann::ordered_json SemanticMatchDetail::toJson() const
{
    return {{"similarity", similarity}};
}

MatchPresentation SemanticMatchDetail::presentation() const
{
    MatchPresentation p;
    const double s = similarity * 100;
    // Bounds are inclusive and tested from the top: 0.91 becomes 91, fails 95, passes 88 and gets
    // level 2.
    p.level = s >= 95 ? 1 : s >= 88 ? 2 : s >= 80 ? 3 : 4;
    p.looseWording = true;
    p.bars = {{QT_TRANSLATE_NOOP("vizeru::MatchDetailText", "Semantic"), s}};
    return p;
}

} // namespace vizeru
