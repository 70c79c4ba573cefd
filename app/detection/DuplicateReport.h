#pragma once

#include "detection/DuplicateGroup.h"
#include "detection/DuplicateMode.h"
#include "settings/AppSettings.h"

#include <QDate>
#include <QString>
#include <chrono>
#include <optional>

namespace vizeru {

// The "Installed package" line of a semantic report: the model label as the page shows it
// and the installed version.
struct InstalledPackageLine
{
    QString label;
    QString version;
};

struct DuplicateReportInput
{
    DuplicateMode mode = DuplicateMode::sizeMatch;
    DuplicateGroupList groups;
    std::optional<std::chrono::microseconds> elapsed;
    AppSettings settings;                                 // parameters; the language of the mode label
    std::optional<InstalledPackageLine> installedPackage; // clipMatch only, when installed
    qint64 unexaminedFiles = 0;                           // a line only when above 0
};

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
