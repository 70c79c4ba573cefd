#pragma once

#include "tools/ToolRunResult.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <optional>

namespace vizeru {

// Runs a program directly (argument vector, no shell) with the application's environment,
// standard input at end of file, and both output streams read to their ends at the same
// time so that a child filling one pipe never blocks. When the time limit passes first the
// child and everything it started get SIGKILL and the exit code is -1; the output written so
// far is kept. A bare name is looked up with findProgramOnPath. Blocks the calling thread; safe to call from
// many threads at once (each call owns its child and its buffers).
//
// Throws VizeruError when the program cannot be started or prints malformed UTF-8. A set
// cancel flag ends the run like the time limit (exit code -1); engines pass their abandon
// flag so that closing the window never waits for a long extraction.
ToolRunResult runTool(const QString& executable, const QStringList& arguments,
                      std::chrono::milliseconds timeLimit,
                      const std::optional<QString>& workingDirectory = std::nullopt,
                      const std::atomic_bool* cancel = nullptr);

// The same without a time limit.
ToolRunResult runToolSync(const QString& executable, const QStringList& arguments);

// The absolute path of the first executable regular file of that name in a folder of PATH, as
// a shell's lookup finds it, or nothing. Only absolute PATH entries count: an empty or relative
// one would name whatever folder the process happens to stand in.
std::optional<QString> findProgramOnPath(const QString& name);

} // namespace vizeru
