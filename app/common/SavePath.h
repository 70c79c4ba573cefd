#pragma once

#include <QString>

namespace vizeru {

// The path a report is saved to: a typed name without an extension gets ".<extension>"
// ("results" → "results.txt"); a name with any extension is kept as typed.
QString withDefaultExtension(const QString& path, const QString& extension);

} // namespace vizeru
