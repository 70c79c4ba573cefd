#pragma once

#include <QString>
#include <optional>

namespace vizeru {

class ToolLocator;

// A video's length as the prober (media-info) reads it: the container's duration in whole
// milliseconds (halves away from zero), or nothing when the prober is missing, fails, runs
// past 15 seconds or prints anything but a positive number. Never throws.
std::optional<qint64> probeDurationMs(ToolLocator& tools, const QString& videoPath);

} // namespace vizeru
