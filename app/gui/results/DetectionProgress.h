#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>

namespace vizeru {

class DetectionState;

// What the progress row of a running detection shows, derived from the page state alone.
struct DetectionProgress
{
    enum class Emphasis
    {
        none,
        fingerprints,
        comparisons
    };
    enum class SecondLine
    {
        none,
        audioCounts, // small and muted
        faissChecking,
        faissOn,
        faissOff,
        elapsed // small and muted
    };

    // Part of the bar to fill, 0–1; none: unknown, the whole bar is filled.
    std::optional<double> fraction;
    // Both audio phases are planned: a mark separates them at the middle of the bar.
    bool phaseMark = false;

    // The audio line is made of three pieces; every other first line is firstLine alone.
    bool audioPieces = false;
    QString fingerprintPiece;
    QString separator;
    QString comparisonPiece;
    Emphasis emphasis = Emphasis::none;
    QString firstLine; // the whole first line as plain text

    SecondLine secondLineKind = SecondLine::none;
    QString secondLine;

    // elapsedMs: how long the run has taken, when the page knows.
    static DetectionProgress of(const DetectionState& state, std::optional<qint64> elapsedMs = std::nullopt);

    // "0:42", "12:05", "1:02:03".
    static QString clockText(qint64 ms);
};

// Translation context of the progress texts.
class DetectionProgressText
{
    Q_DECLARE_TR_FUNCTIONS(vizeru::DetectionProgressText)
};

} // namespace vizeru
