/*
 * Maps a detail's numeric level to a match level, and that level to its label and colour; also
 * rounds scores for display.
 */
#include "gui/results/MatchLevel.h"

#include "detection/MatchDetail.h"

#include <algorithm>
#include <cmath>

namespace vizeru {

MatchLevel matchLevel(const MatchDetail& detail)
{
    // Clamped before the cast, so a level of 0 becomes 1 and one of 9 becomes 4.
    return MatchLevel(std::clamp(detail.presentation().level, 1, 4));
}

QString MatchLevelText::label(MatchLevel level, bool looseWording)
{
    // The loose wording changes just the two lower levels; the upper two read the same for either
    // kind of method.
    const bool semantic = looseWording;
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
    // Reached just for a value outside the four levels; the colour is then invalid.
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
