#pragma once

#include <QString>

namespace vizeru {

// The panel's help texts, English or Simplified Chinese, lines joined by line feeds.
enum class AudioHelp
{
    mode,
    chunkLength,
    overlap,
    threshold,
    maxLag,
    sizeFilter,
    sizeTolerance
};
QString audioHelpText(AudioHelp help, bool english);

// A number with no decimals: rounded half upwards (80.0 → "80", 12.5 → "13").
QString wholeNumberText(double value);

} // namespace vizeru
