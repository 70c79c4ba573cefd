#pragma once

#include <QString>
#include <optional>

namespace vizeru {

class ToolLocator;

// A video's length as the prober (media-info) reads it: the container's duration in whole
// milliseconds (halves away from zero), or nothing when the prober is missing, fails, runs
// past 15 seconds or prints anything but a positive number. Never throws.
std::optional<qint64> probeDurationMs(ToolLocator& tools, const QString& videoPath);

struct MediaFacts;

// Everything the prober says of a file's first video and first sound stream and its length;
// nothing when the prober is missing, fails or runs past 15 seconds. Never throws.
std::optional<MediaFacts> probeMediaFacts(ToolLocator& tools, const QString& videoPath);

} // namespace vizeru
