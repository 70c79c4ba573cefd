#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <optional>

namespace vizeru {

class DetectionState;
struct DetectionMethod;

// What the progress row of a running detection shows, derived from the page state and the
// method's own wording of its stages.
struct DetectionProgress
{
    enum class SecondLine
    {
        none,
        note,     // small and muted (counts, time taken)
        checking, // a fact of the run not known yet
        on,       // that fact, yes
        off       // that fact, no
    };

    // Part of the bar to fill, 0–1; none: unknown, the whole bar is filled.
    std::optional<double> fraction;
    // Two stages are planned: a mark separates them at the middle of the bar.
    bool phaseMark = false;

    // A first line made of pieces (one per stage, joined by the separator), one of which may
    // be emphasised; without pieces, firstLine alone.
    QStringList pieces;
    QString separator;
    int emphasised = -1;
    QString firstLine; // the whole first line as plain text

    SecondLine secondLineKind = SecondLine::none;
    QString secondLine;

    // elapsedMs: how long the run has taken, when the page knows. method: the state's mode's
    // descriptor; without one, the plain count.
    static DetectionProgress of(const DetectionState& state, const DetectionMethod* method,
                                std::optional<qint64> elapsedMs = std::nullopt);
    // The counted line: the method's activity with its count ("Hashing files 3 of 4"),
    // "Working..." while the total is unknown.
    static DetectionProgress counted(const DetectionState& state, const char* activity);

    // "0:42", "12:05", "1:02:03".
    static QString clockText(qint64 ms);
};

// Translation context of the progress texts; methods mark theirs with
// QT_TRANSLATE_NOOP("vizeru::DetectionProgressText", …).
class DetectionProgressText
{
    Q_DECLARE_TR_FUNCTIONS(vizeru::DetectionProgressText)
public:
    static QString text(const char* source) { return tr(source); }
};

} // namespace vizeru
