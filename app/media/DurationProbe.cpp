#include "media/DurationProbe.h"

#include "tools/ToolLocator.h"
#include "tools/ToolRunner.h"

#include <chrono>
#include <cmath>

namespace vizeru {

using namespace std::chrono_literals;

std::optional<qint64> probeDurationMs(ToolLocator& tools, const QString& videoPath)
{
    try {
        const auto info = tools.mediaInfoPath();
        if (!info)
            return std::nullopt;
        // Only a number is read, so a stray byte in its messages costs nothing.
        const ToolRunResult r = runTool(
            *info,
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
             QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1:nokey=1"), videoPath},
            ToolRunOptions().limit(15s).lenient());
        if (r.exitCode != 0)
            return std::nullopt;
        bool ok = false;
        const double seconds = r.stdOut.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || !(seconds > 0))
            return std::nullopt;
        return qint64(std::llround(seconds * 1000.0)); // halves away from zero
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace vizeru
