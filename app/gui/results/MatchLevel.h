#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QString>
#include <optional>

namespace vizeru {

class MatchDetail;

// How close a file is to its best partner, from 1 (exact) to 4 (low).
enum class MatchLevel
{
    exact = 1,
    verySimilar = 2,
    partial = 3,
    low = 4
};

// The level the detail's method gives it; values are compared as they are, before any
// rounding for display.
MatchLevel matchLevel(const MatchDetail& detail);

class MatchLevelText
{
    Q_DECLARE_TR_FUNCTIONS(vizeru::MatchLevelText)
public:
    // The semantic method words the two lower levels more loosely.
    static QString label(MatchLevel level, bool looseWording);
};

// Red, orange, amber, green.
QColor matchLevelColor(MatchLevel level);

// A score in percent as the bars show it: rounded to the nearest integer, halves away from
// zero. Nothing for a score that is not a number (or too large to be one): the bar then
// shows no percentage.
std::optional<int> roundedPercent(double percent);

} // namespace vizeru
