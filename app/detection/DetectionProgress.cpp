/*
 * Turns a page's counters into the wording and bar fraction of its progress row. The method's own
 * progress function is asked first; the plain count steps in when there is no method, no such
 * function or no answer from it. Nothing is stored between calls.
 */
#include "detection/DetectionProgress.h"

#include "detection/DetectionMethod.h"
#include "detection/DetectionState.h"

#include <algorithm>

namespace vizeru {

using T = DetectionProgressText;

QString DetectionProgress::clockText(qint64 ms)
{
    // Whole seconds, cut off, with negative times shown as zero: 3723000 ms gives 3723 s and so
    // "1:02:03".
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds / 60) % 60;
    const QLatin1Char zero('0');
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(minutes).arg(seconds % 60, 2, 10, zero);
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, zero).arg(seconds % 60, 2, 10, zero);
}

DetectionProgress DetectionProgress::counted(const DetectionState& s, const char* activity)
{
    DetectionProgress p;
    // Below a total of 1 the fraction stays empty, which also avoids dividing by zero.
    if (s.totalCount >= 1)
        p.fraction = double(s.processedCount) / double(s.totalCount);
    if (s.totalCount < 1)
        p.firstLine = T::tr("Working...");
    else if (activity && *activity)
        p.firstLine = T::text(activity).arg(s.processedCount).arg(s.totalCount);
    else
        p.firstLine = T::tr("%1 of %2").arg(s.processedCount).arg(s.totalCount);
    return p;
}

DetectionProgress DetectionProgress::of(const DetectionState& s, const DetectionMethod* method,
                                        std::optional<qint64> elapsedMs)
{
    if (method && method->progress)
        if (std::optional<DetectionProgress> own = method->progress(s, elapsedMs))
            return *own;
    return counted(s, method ? method->activity : nullptr);
}

} // namespace vizeru
