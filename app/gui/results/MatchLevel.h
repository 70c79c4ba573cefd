#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QString>
#include <optional>

namespace vizeru {

struct AudioMatchDetail;
struct VisualMatchDetail;
struct SemanticMatchDetail;

// How close a file is to its best partner, from 1 (exact) to 4 (low).
enum class MatchLevel
{
    exact = 1,
    verySimilar = 2,
    partial = 3,
    low = 4
};

// The detail kinds differ in thresholds and, for the semantic one, in the wording of the
// two lower levels.
enum class DetailKind
{
    audio,
    visual,
    semantic
};

// Values are compared as they are, before any rounding for display.
MatchLevel matchLevel(const AudioMatchDetail& detail);
MatchLevel matchLevel(const VisualMatchDetail& detail);
MatchLevel matchLevel(const SemanticMatchDetail& detail);

class MatchLevelText
{
    Q_DECLARE_TR_FUNCTIONS(vizeru::MatchLevelText)
public:
    static QString label(MatchLevel level, DetailKind kind);
};

// Red, orange, amber, green.
QColor matchLevelColor(MatchLevel level);

// A score in percent as the bars show it: rounded to the nearest integer, halves away from
// zero. Nothing for a score that is not a number (or too large to be one): the bar then
// shows no percentage.
std::optional<int> roundedPercent(double percent);

} // namespace vizeru
