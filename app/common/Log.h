#pragma once

#include <QString>

namespace vizeru {

// The diagnostic log: English lines for developers, never shown to the user.
// Goes through Qt's message handler so tests can capture it.
void logLine(const QString& line);

} // namespace vizeru
