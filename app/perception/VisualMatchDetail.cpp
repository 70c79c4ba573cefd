#include "perception/VisualMatchDetail.h"

#include "detection/DuplicateReport.h"

#include <QtGlobal>

namespace vizeru {

bool VisualMatchDetail::equals(const MatchDetail& other) const
{
    const auto* o = dynamic_cast<const VisualMatchDetail*>(&other);
    return o && o->c1 == c1 && o->c2 == c2;
}

QString VisualMatchDetail::reportLine() const
{
    return QStringLiteral("    TMK match: c1 ") + formatFixed(c1, 2) + QStringLiteral(" | c2 ") +
           formatFixed(c2, 2);
}

nlohmann::ordered_json VisualMatchDetail::toJson() const
{
    return {{"c1", c1}, {"c2", c2}};
}

MatchPresentation VisualMatchDetail::presentation() const
{
    MatchPresentation p;
    // Both scores must reach a level; the weaker one decides.
    p.level = c1 >= 0.95 && c2 >= 0.95 ? 1 : c1 >= 0.80 && c2 >= 0.80 ? 2 : c1 >= 0.60 && c2 >= 0.60 ? 3 : 4;
    p.bars = {{QT_TRANSLATE_NOOP("vizeru::MatchDetailText", "Visual"), c1 * 100},
              {QT_TRANSLATE_NOOP("vizeru::MatchDetailText", "Temporal"), c2 * 100}};
    return p;
}

} // namespace vizeru
