#pragma once

#include "scan/VideoFile.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <variant>

namespace vizeru {

// Messages from the worker, in this order: progress (every 50 accepted files), then exactly
// one result or one error.
struct EnumerationProgress
{
    int count;
};
struct EnumerationResult
{
    VideoFileList files;
    int skippedFolders = 0;  // sub-folders that could not be listed (each logged)
    int unreadableFiles = 0; // wanted files left out: metadata unreadable, or a name not UTF-8
};
struct EnumerationError
{
    QString text;
};
using EnumerationMessage = std::variant<EnumerationProgress, EnumerationResult, EnumerationError>;

// Called on one of the walk's threads for each message, never for two at once; must be cheap.
using EnumerationSink = std::function<void(EnumerationMessage&&)>;

constexpr int kProgressInterval = 50;

// How the walk spreads over threads. The defaults suit every caller; tests narrow them to
// reach the paths a small tree would not take.
struct WalkLimits
{
    int threads = 0;       // listing threads, the calling one included; 0: one per processor
    int heldFolders = 256; // folder handles kept open so that sub-folders open relative to them
    int niceness = 0;      // added to every listing thread's niceness, the calling one's for good
};

// The walk itself, run on the worker thread: lists root recursively without following
// symbolic links, keeps regular files whose lower-cased extension is requested, and counts
// (and logs) what it leaves out: sub-folders it cannot list, files whose metadata cannot be
// read or whose name is not valid UTF-8. Only a root that cannot be listed is an error.
// Folders are listed on several threads at once; the result is nevertheless in the order of
// a depth-first walk that takes each folder's entries in listing order and walks a
// sub-folder where it is met. sink may be called from any of the walk's threads, one call at
// a time, progress counts rising. cancel (optional) ends the walk early with an error; only
// shutdown uses it.
void runEnumerationWorker(const QString& root, const QStringList& extensions, const EnumerationSink& sink,
                          const std::atomic_bool* cancel = nullptr, const WalkLimits& limits = {});

// Blocking call for threads that may wait (CLI, engine threads): runs the worker on its own
// thread and returns its list in the worker's order. onProgress runs on the calling thread.
// Throws VizeruError with the worker's error text.
VideoFileList enumerate(const QString& root, const QStringList& extensions,
                        const std::function<void(int)>& onProgress = {});

} // namespace vizeru
