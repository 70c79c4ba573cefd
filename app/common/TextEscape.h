#pragma once

#include <QString>

namespace vizeru {

// A file name or path as a line of a text report shows it: control characters (C0, DEL,
// C1) and the Unicode line and paragraph separators are written as escapes ("\n", "\t",
// "\x1b", "\u2028"), so a name can never start a line of its own in the report.
QString escapeControlCharacters(const QString& text);

} // namespace vizeru
