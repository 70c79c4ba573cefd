#pragma once

#include "tools/ToolRunResult.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <optional>

namespace vizeru {

// How a child's output bytes become text.
enum class OutputText
{
    // Malformed UTF-8 fails the run: for output whose paths or results are parsed.
    strictUtf8,
    // Malformed sequences become U+FFFD: for informational output of which only numbers are
    // read (a decoder's log may carry a tag in Latin-1), so one odd byte does not cost the run.
    lenientUtf8,
};

// Bytes kept of each output stream of one run by default; the rest is read and dropped, so a
// child that prints without end cannot take the memory.
inline constexpr qsizetype kToolOutputLimit = qsizetype(64) << 20;

struct ToolRunOptions
{
    std::optional<std::chrono::milliseconds> timeLimit; // none: no limit
    std::optional<QString> workingDirectory;
    const std::atomic_bool* cancel = nullptr;
    OutputText text = OutputText::strictUtf8;
    qsizetype outputLimit = kToolOutputLimit; // per stream

    ToolRunOptions& limit(std::chrono::milliseconds ms)
    {
        timeLimit = ms;
        return *this;
    }
    ToolRunOptions& lenient()
    {
        text = OutputText::lenientUtf8;
        return *this;
    }
    ToolRunOptions& maxOutput(qsizetype bytes)
    {
        outputLimit = bytes;
        return *this;
    }
};

// Runs a program directly (argument vector, no shell) with the application's environment,
// standard input at end of file, and both output streams read to their ends at the same
// time so that a child filling one pipe never blocks. When the time limit passes first the
// child and everything it started get SIGKILL and the exit code is -1; the output written so
// far is kept. A bare name is looked up with findProgramOnPath. Blocks the calling thread; safe to call from
// many threads at once (each call owns its child and its buffers).
//
// Throws VizeruError when the program cannot be started or prints malformed UTF-8 (unless the
// options ask for lenient text). A set cancel flag ends the run like the time limit (exit code
// -1); engines pass their abandon flag so that closing the window never waits for a long
// extraction. Output past the limit is dropped with a log line (droppedBytes counts it).
ToolRunResult runTool(const QString& executable, const QStringList& arguments, const ToolRunOptions& options);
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
