#pragma once

#include "scan/VideoFile.h"

#include <QMap>
#include <chrono>
#include <optional>

namespace vizeru {

// The scan the pages show; replaced whole on every change.
struct ScanState
{
    bool isScanning = false;
    std::optional<QString> directory;
    VideoFileList files;             // last completed scan, in the worker's order
    QMap<QString, int> formatCounts; // extension → files
    int filesFound = 0;
    std::optional<std::chrono::microseconds> scanDuration;
    int skippedFolders = 0;  // sub-folders the last scan could not list
    int unreadableFiles = 0; // files of a wanted format it could not examine
    std::optional<QString> error;
};

// Files per extension.
QMap<QString, int> countFormats(const VideoFileList& files);

// Keeps the files below directory, with paths normalised (records rebuilt only where the
// path changes).
VideoFileList finishingFilter(const VideoFileList& files, const QString& directory);

} // namespace vizeru
