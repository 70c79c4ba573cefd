/*
 * Turns a detection's state into what its progress row shows: how much of the bar to fill, a first
 * line and sometimes a second one. The cases are tried in order and the first that applies
 * returns: audio matching with planned work, clip matching while frames are still being embedded,
 * then a plain count of processed files. Nothing is kept between calls, so a result depends only
 * on the state and the elapsed time passed in.
 */
#include "gui/results/DetectionProgress.h"

#include "detection/DetectionState.h"

#include <algorithm>

namespace vizeru {

namespace {

using T = DetectionProgressText;

// Callers check that total is above zero first, since 0 of 0 would give NaN. A count past its
// total still gives 1.0.
double clampedRatio(qint64 done, qint64 total)
{
    return std::clamp(double(done) / double(total), 0.0, 1.0);
}

// What the run is doing, in words, with its count; the one place these words are made.
QString countedActivity(DuplicateMode mode, qint64 done, qint64 total)
{
    if (total < 1)
        return T::tr("Working...");
    switch (mode) {
    case DuplicateMode::sizeMatch:
        return T::tr("Comparing sizes %1 of %2").arg(done).arg(total);
    case DuplicateMode::hashMatch:
        return T::tr("Hashing files %1 of %2").arg(done).arg(total);
    case DuplicateMode::audioMatch:
        return T::tr("Reading audio %1 of %2").arg(done).arg(total);
    case DuplicateMode::videoTmkPdqf:
        // Every video hashed: the query program compares them now.
        if (done >= total)
            return T::tr("Comparing videos");
        return T::tr("Hashing videos %1 of %2").arg(done).arg(total);
    case DuplicateMode::clipMatch:
        return T::tr("Analysing videos %1 of %2").arg(done).arg(total);
    }
    return T::tr("%1 of %2").arg(done).arg(total);
}

} // namespace

QString DetectionProgress::clockText(qint64 ms)
{
    // Whole seconds only, and a negative time counts as 0. For 3723000 ms this is 3723 s: 1 hour,
    // 62 % 60 = 2 minutes and 3 seconds, so "1:02:03".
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
    DetectionProgress p;
    const bool audio =
        s.mode == DuplicateMode::audioMatch && (s.fingerprintsTotal > 0 || s.comparisonsTotal > 0);
    if (audio) {
        const bool fp = s.fingerprintsTotal > 0;
        const bool cmp = s.comparisonsTotal > 0;
        if (fp && cmp) {
            // Each phase gets half of the bar. With 30 of 40 fingerprints the bar stands at 0.375;
            // once all 40 are done, 5 of 20 pairs give 0.5 + 0.125 = 0.625.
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
        p.fingerprintPiece = T::tr("Fingerprints %1 of %2").arg(s.fingerprintsDone).arg(s.fingerprintsTotal);
        p.separator = T::tr(" · ");
        p.comparisonPiece = T::tr("comparing %1 of %2 pairs").arg(s.comparisonsDone).arg(s.comparisonsTotal);
        p.firstLine = p.fingerprintPiece + p.separator + p.comparisonPiece;
        // Comparisons are emphasised only when no fingerprint is outstanding; when both counts are
        // complete, neither piece is.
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
        // Once the last frame is done this branch no longer applies, and the line goes back to
        // counting videos.
        p.fraction = clampedRatio(s.framesDone, s.framesTotal);
        p.firstLine = T::tr("Embedding frames %1 of %2").arg(s.framesDone).arg(s.framesTotal);
        if (elapsedMs) {
            p.secondLineKind = SecondLine::elapsed;
            p.secondLine = T::tr("%1 elapsed").arg(clockText(*elapsedMs));
        }
        return p;
    }

    // Without a total the fraction stays empty, which the bar draws as completely filled. The
    // ratio is not clamped here; DetectionProgressBar::filledPart() limits it for painting.
    if (s.totalCount >= 1)
        p.fraction = double(s.processedCount) / double(s.totalCount);
    p.firstLine = countedActivity(s.mode, s.processedCount, s.totalCount);
    // The index is named only while the query program runs, after every video is hashed.
    const bool querying = s.totalCount >= 1 && s.processedCount >= s.totalCount;
    if (s.mode == DuplicateMode::videoTmkPdqf && querying) {
        // An empty faissAvailable means the answer is not known yet, so it has to be tested before
        // the value is read.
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
