#pragma once

#include "detection/DetectionMethod.h"
#include "detection/DetectionState.h"
#include "detection/DuplicateGroup.h"

#include <QDate>
#include <QString>
#include <chrono>
#include <optional>

namespace vizeru {

struct DuplicateReportInput
{
    QString modeLabel;      // in the UI language
    QStringList parameters; // the method's parameter lines
    DuplicateGroupList groups;
    std::optional<std::chrono::microseconds> elapsed;
    qint64 unexaminedFiles = 0;       // a line only when above 0
    QList<UnexaminedFile> unexamined; // listed with their reasons after the groups
    // Files examined but not comparable (silence, a steady tone), with the method's wording.
    QString notComparableWording;
    QStringList notComparable;
    // The marks when they are known: each file then says whether it is kept or marked.
    std::optional<PathSet> marked;
    QStringList referenceFolders; // their files read "keep (reference folder)"
};

// The report's lines of a file's facts and modification time (none without facts).
QStringList factsReportLines(const DuplicateGroup& group, const VideoFile& file);

// The method's label in the settings' language and its parameter lines for those settings.
DuplicateReportInput duplicateReportInput(const DetectionMethod& method, const AppSettings& settings);

// The duplicate report: fixed English layout, only the mode label follows the language.
// Every line ends with "\n".
QString duplicateReportText(const DuplicateReportInput& input);

// "Duplicates_Result_YYYY_MM_DD.txt".
QString duplicateReportFileName(const QDate& date);

// Fixed notation with the given decimals and a "." whatever the locale; "NaN" for
// not-a-number.
QString formatFixed(double value, int decimals);
// Shortest text that reads back as the same double, never with an exponent, with at least
// one fractional digit: 5 → "5.0", 2.5 → "2.5".
QString formatPlainDecimal(double value);

} // namespace vizeru
