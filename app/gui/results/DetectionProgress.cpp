#include "gui/results/DetectionProgress.h"

#include "detection/DetectionState.h"

#include <algorithm>

namespace vizeru {

namespace {

double clampedRatio(qint64 done, qint64 total)
{
    return std::clamp(double(done) / double(total), 0.0, 1.0);
}

QString countPair(qint64 done, qint64 total, const QString& between)
{
    return QString::number(done) + between + QString::number(total);
}

} // namespace

QString DetectionProgress::clockText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds / 60) % 60;
    const QLatin1Char zero('0');
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(minutes).arg(seconds % 60, 2, 10, zero);
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, zero).arg(seconds % 60, 2, 10, zero);
}

DetectionProgress DetectionProgress::of(const DetectionState& s, std::optional<qint64> elapsedMs)
{
    using T = DetectionProgressText;
    DetectionProgress p;
    const bool audio =
        s.mode == DuplicateMode::audioMatch && (s.fingerprintsTotal > 0 || s.comparisonsTotal > 0);
    if (audio) {
        const bool fp = s.fingerprintsTotal > 0;
        const bool cmp = s.comparisonsTotal > 0;
        if (fp && cmp) {
            p.fraction = s.fingerprintsDone < s.fingerprintsTotal
                             ? clampedRatio(s.fingerprintsDone, s.fingerprintsTotal) / 2
                             : 0.5 + clampedRatio(s.comparisonsDone, s.comparisonsTotal) / 2;
            p.phaseMark = true;
        } else if (fp) {
            p.fraction = clampedRatio(s.fingerprintsDone, s.fingerprintsTotal);
        } else {
            p.fraction = clampedRatio(s.comparisonsDone, s.comparisonsTotal);
        }
        p.audioPieces = true;
        p.fingerprintPiece =
            T::tr("FP %1").arg(countPair(s.fingerprintsDone, s.fingerprintsTotal, QStringLiteral("/")));
        p.separator = T::tr(" | ");
        p.comparisonPiece =
            T::tr("Cmp %1").arg(countPair(s.comparisonsDone, s.comparisonsTotal, QStringLiteral("/")));
        p.firstLine = p.fingerprintPiece + p.separator + p.comparisonPiece;
        if (s.fingerprintsTotal >= 1 && s.fingerprintsDone < s.fingerprintsTotal)
            p.emphasis = Emphasis::fingerprints;
        else if (s.comparisonsTotal >= 1 && s.comparisonsDone < s.comparisonsTotal)
            p.emphasis = Emphasis::comparisons;
        p.secondLineKind = SecondLine::audioCounts;
        p.secondLine = T::tr("Cache %1 • New %2").arg(s.cacheHits).arg(s.newExtractions);
        return p;
    }

    // Semantic embedding: each video takes seconds, so the line counts frames and the time
    // taken keeps moving while a video is on its way.
    if (s.mode == DuplicateMode::clipMatch && s.framesTotal > 0 && s.framesDone < s.framesTotal) {
        p.fraction = clampedRatio(s.framesDone, s.framesTotal);
        p.firstLine = T::tr("Embedding frames %1 of %2").arg(s.framesDone).arg(s.framesTotal);
        if (elapsedMs) {
            p.secondLineKind = SecondLine::elapsed;
            p.secondLine = T::tr("%1 elapsed").arg(clockText(*elapsedMs));
        }
        return p;
    }

    if (s.totalCount >= 1)
        p.fraction = double(s.processedCount) / double(s.totalCount);
    p.firstLine = countPair(s.processedCount, s.totalCount, QStringLiteral(" / "));
    if (s.mode == DuplicateMode::videoTmkPdqf) {
        if (!s.faissAvailable) {
            p.secondLineKind = SecondLine::faissChecking;
            p.secondLine = T::tr("FAISS checking...");
        } else if (*s.faissAvailable) {
            p.secondLineKind = SecondLine::faissOn;
            p.secondLine = T::tr("FAISS On");
        } else {
            p.secondLineKind = SecondLine::faissOff;
            p.secondLine = T::tr("FAISS Off");
        }
    }
    return p;
}

} // namespace vizeru
