// The query program's output. Any text gives lines with finite scores whose two paths are
// both hash files the run knows, each in the run's own form.

#include "FuzzSupport.h"
#include "perception/TmkMetadata.h"
#include "perception/VisualQuery.h"

#include <cmath>

using namespace vizeru;
using vizeru::fuzz::require;

namespace {

// Hash files of a run, some with spaces in their names (as the program prints them, unquoted).
const QStringList kRunPaths = {QStringLiteral("/h/a.tmk"), QStringLiteral("/h/b c.tmk"),
                               QStringLiteral("/h/d/../e.tmk"), QStringLiteral("/h/x y z.tmk"),
                               QStringLiteral("/h/0.5.tmk")};
QHash<QString, QString> known;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    for (const QString& p : kRunPaths)
        known.insert(absoluteNormalPath(p), p);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QList<QueryLine> lines = parseQueryOutput(text, known);
    qsizetype nonEmpty = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        nonEmpty += line.trimmed().isEmpty() ? 0 : 1;
    require(lines.size() <= nonEmpty);
    for (const QueryLine& line : lines) {
        require(kRunPaths.contains(line.first));
        require(kRunPaths.contains(line.second));
        // Scores order the matches of a video; only real numbers can.
        require(std::isfinite(line.c1) && std::isfinite(line.c2));
    }
    return 0;
}
