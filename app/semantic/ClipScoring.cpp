/*
 * Turns durations and embedding vectors into groups of similar videos. Pairs are first chosen by
 * duration, then scored, capped per file and grouped. Pairs are list positions until
 * scoreCandidates translates them into paths, so the paths, vectors and norms given to it must be
 * parallel to the durations the candidates came from. The functions keep no state between calls.
 */
#include "semantic/ClipScoring.h"

#include "semantic/SemanticMatchDetail.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace vizeru {

QList<std::pair<int, int>> durationCandidates(const QList<std::optional<qint64>>& durationsMs,
                                              double toleranceSec, double tolerancePct)
{
    QList<std::pair<int, int>> out;
    const int n = int(durationsMs.size());
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const auto& a = durationsMs[i];
            const auto& b = durationsMs[j];
            // An unknown length is not a length that fits every other.
            if (!a || !b || *a <= 0 || *b <= 0)
                continue;
            // The percentage is used as a fraction, 0.05 for 5 %. With 2 s and 0.05, lengths of
            // 60000 and 63000 ms get max(2000, 3150) = 3150 ms and pass with a difference of 3000.
            const double tolerance = std::max(toleranceSec * 1000.0, tolerancePct * double(std::max(*a, *b)));
            if (double(std::llabs(*a - *b)) > tolerance)
                continue;
            out.append({i, j});
        }
    }
    return out;
}

double euclideanNorm(const QList<double>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x * x;
    return std::sqrt(sum);
}

double cosineSimilarity(const QList<double>& a, double normA, const QList<double>& b, double normB)
{
    // Written as !(norm > 0) so that a NaN norm is caught too, which norm <= 0 would let through.
    if (a.size() != b.size() || a.isEmpty() || !(normA > 0) || !(normB > 0))
        return 0;
    double dot = 0;
    const double* pa = a.constData();
    const double* pb = b.constData();
    for (qsizetype i = 0, n = a.size(); i < n; ++i)
        dot += pa[i] * pb[i];
    return dot / (normA * normB);
}

PairMap<ClipPair> scoreCandidates(const QList<QString>& paths, const QList<QList<double>>& vectors,
                                  const QList<double>& norms, const QList<std::pair<int, int>>& candidates,
                                  double thresholdPercent, const std::function<bool()>& stop,
                                  const std::function<void()>& onScored)
{
    PairMap<ClipPair> matched;
    // The setting is in percent while the similarity is a cosine: 85 becomes 0.85.
    const double threshold = thresholdPercent / 100.0;
    for (const auto& [i, j] : candidates) {
        if (stop && stop())
            break;
        const double similarity = cosineSimilarity(vectors[i], norms[i], vectors[j], norms[j]);
        // A NaN compares false and so never matches.
        if (similarity >= threshold)
            matched.put(ClipPair{paths[i], paths[j], similarity});
        // Runs for pairs below the threshold as well, so progress counts candidates and not
        // matches.
        if (onScored)
            onScored();
    }
    return matched;
}

PairMap<ClipPair> capMatches(const PairMap<ClipPair>& pairs, int maxPerFile)
{
    if (maxPerFile < 1)
        return pairs;
    QList<ClipPair> sorted = pairs.inOrder();
    // The stable sort keeps pairs of equal similarity in their earlier order, so the cap treats
    // ties the same way each time.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ClipPair& a, const ClipPair& b) { return a.similarity > b.similarity; });
    QHash<QString, int> kept;
    PairMap<ClipPair> out;
    for (const ClipPair& p : sorted) {
        // With a cap of 1 and pairs A-B 0.95, B-C 0.93, C-D 0.90, A-B is kept, B-C is dropped
        // because B is full, and C-D is kept because the dropped pair did not count against C.
        if (kept.value(p.pathA) >= maxPerFile || kept.value(p.pathB) >= maxPerFile)
            continue;
        ++kept[p.pathA];
        ++kept[p.pathB];
        out.put(p);
    }
    return out;
}

DuplicateGroupList groupClipPairs(const VideoFileList& videos, const PairMap<ClipPair>& pairs)
{
    // The first function wraps a pair's similarity as the detail of a match, the second reads the
    // number back from it.
    return groupMatchedPairs(
        videos, pairs, [](const ClipPair& p) { return SemanticMatchDetail{p.similarity}; },
        [](const SemanticMatchDetail& d) { return d.similarity; });
}

} // namespace vizeru
