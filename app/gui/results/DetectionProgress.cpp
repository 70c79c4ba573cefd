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

DetectionProgress DetectionProgress::of(const DetectionState& s)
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
