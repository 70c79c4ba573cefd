#pragma once

#include "detection/DuplicateGroup.h"

#include <QList>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

namespace vizeru {

struct ClipPair
{
    QString pathA;
    QString pathB;
    double similarity = 0;
};

// Index pairs i < j (i, then j) whose durations are within
// max(toleranceSec × 1000, tolerancePct × the longer) ms; a missing or non-positive duration
// passes no gate, so its file is in no pair.
QList<std::pair<int, int>> durationCandidates(const QList<std::optional<qint64>>& durationsMs,
                                              double toleranceSec, double tolerancePct);

double euclideanNorm(const QList<double>& v);
// 0 for different lengths, an empty vector or a norm that is not positive.
double cosineSimilarity(const QList<double>& a, double normA, const QList<double>& b, double normB);

// Scores the candidates in order; stops before a candidate when stop is set. onScored runs
// after each scored candidate.
PairMap<ClipPair> scoreCandidates(const QList<QString>& paths, const QList<QList<double>>& vectors,
                                  const QList<double>& norms, const QList<std::pair<int, int>>& candidates,
                                  double thresholdPercent, const std::function<bool()>& stop = {},
                                  const std::function<void()>& onScored = {});

// Highest similarity first; a pair is kept while both its files have fewer than maxPerFile
// kept pairs. maxPerFile below 1 keeps everything.
PairMap<ClipPair> capMatches(const PairMap<ClipPair>& pairs, int maxPerFile);

DuplicateGroupList groupClipPairs(const VideoFileList& videos, const PairMap<ClipPair>& pairs);

} // namespace vizeru
