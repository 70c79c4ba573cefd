#include "gui/results/MatchLevel.h"

#include "detection/DuplicateGroup.h"

#include <cmath>

namespace vizeru {

namespace {

// Percent thresholds of the first three levels; anything below is level 4.
MatchLevel levelOf(double percent, double exact, double verySimilar, double partial)
{
    if (percent >= exact)
        return MatchLevel::exact;
    if (percent >= verySimilar)
        return MatchLevel::verySimilar;
    if (percent >= partial)
        return MatchLevel::partial;
    return MatchLevel::low;
}

} // namespace

MatchLevel matchLevel(const AudioMatchDetail& detail)
{
    return levelOf(detail.similarityPercent, 95, 85, 70);
}

MatchLevel matchLevel(const VisualMatchDetail& detail)
{
    // Both scores must reach a level; the weaker one decides.
    if (detail.c1 >= 0.95 && detail.c2 >= 0.95)
        return MatchLevel::exact;
    if (detail.c1 >= 0.80 && detail.c2 >= 0.80)
        return MatchLevel::verySimilar;
    if (detail.c1 >= 0.60 && detail.c2 >= 0.60)
        return MatchLevel::partial;
    return MatchLevel::low;
}

MatchLevel matchLevel(const SemanticMatchDetail& detail)
{
    return levelOf(detail.similarity * 100, 95, 88, 80);
}

QString MatchLevelText::label(MatchLevel level, DetailKind kind)
{
    const bool semantic = kind == DetailKind::semantic;
    switch (level) {
    case MatchLevel::exact:
        return tr("Exact Match");
    case MatchLevel::verySimilar:
        return tr("Very Similar");
    case MatchLevel::partial:
        return semantic ? tr("Likely Match") : tr("Partially Similar");
    case MatchLevel::low:
        return semantic ? tr("Loose Match") : tr("Low Match");
    }
    return {};
}

QColor matchLevelColor(MatchLevel level)
{
    switch (level) {
    case MatchLevel::exact:
        return QColor(0xEF, 0x44, 0x44);
    case MatchLevel::verySimilar:
        return QColor(0xF9, 0x73, 0x16);
    case MatchLevel::partial:
        return QColor(0xF5, 0x9E, 0x0B);
    case MatchLevel::low:
        return QColor(0x22, 0xA0, 0x55);
    }
    return {};
}

std::optional<int> roundedPercent(double percent)
{
    // Checked before any conversion: a NaN or huge double turned into an int is undefined.
    if (!std::isfinite(percent) || std::abs(percent) > 1e6)
        return std::nullopt;
    // std::round rounds halves away from zero.
    return int(std::round(percent));
}

} // namespace vizeru
