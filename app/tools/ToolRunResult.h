#pragma once

#include <QString>
#include <QtGlobal>

namespace vizeru {

// The outcome of one child process. Both texts are complete: they were read to their ends.
struct ToolRunResult
{
    qint64 exitCode = 0; // -1: killed at its time limit (or cancelled)
    QString stdOut;
    QString stdErr;
    // Output beyond the run's limit, read and dropped (both streams together).
    qint64 droppedBytes = 0;
};

} // namespace vizeru
