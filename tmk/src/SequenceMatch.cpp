#include "SequenceMatch.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tmk {

namespace {

// Candidate seconds of the longer sequence kept per second of the shorter for voting: enough
// for the true one to be among them unless the picture hardly changes, and then every
// alignment agrees anyway.
constexpr std::size_t kCandidatesPerSecond = 8;
// Speeds tried at most; the step keeps the drift over the shorter file within half a second
// until this cap.
constexpr int kMaxSpeeds = 401;
// Alignments counted exactly, the best by votes.
constexpr std::size_t kAlignmentsCounted = 8;

struct Side
{
    const FrameSequence* seq;
    std::vector<FrameHash> hashes; // possibly mirrored
    std::vector<bool> informative;
    int informativeCount = 0;
};

Side sideOf(const FrameSequence& s, int minQuality, bool mirrored)
{
    Side side{&s, mirrored ? s.mirrored : s.hashes, std::vector<bool>(s.size()), 0};
    for (std::size_t k = 0; k < s.size(); ++k) {
        side.informative[k] = s.quality[k] >= minQuality;
        side.informativeCount += side.informative[k];
    }
    return side;
}

struct Count
{
    int agreeing = 0;
    int first = -1; // seconds of the shorter sequence
    int last = -1;
    double distanceSum = 0; // over the agreeing seconds, at the nearest second
};

// Counts the seconds k of s whose picture is found in l at second offset + speed * k (either of
// the two seconds around that time).
Count countAlong(const Side& s, const Side& l, double offset, double speed, int maxDistance)
{
    Count c;
    const auto n = int64_t(l.hashes.size());
    for (std::size_t k = 0; k < s.hashes.size(); ++k) {
        if (!s.informative[k])
            continue;
        const double x = offset + speed * double(k);
        int best = maxDistance + 1;
        for (const int64_t j : {int64_t(std::floor(x)), int64_t(std::ceil(x))})
            if (j >= 0 && j < n && l.informative[std::size_t(j)])
                best = std::min(best, hammingDistance(s.hashes[k], l.hashes[std::size_t(j)]));
        if (best <= maxDistance) {
            ++c.agreeing;
            if (c.first < 0)
                c.first = int(k);
            c.last = int(k);
            c.distanceSum += best;
        }
    }
    return c;
}

// Mean distance of s's seconds in fromCount's stretch against l at the nearest second to
// offset + speed * k; maxDistance + 1 stands in for seconds outside l.
double meanDistance(const Side& s, const Side& l, double offset, double speed, const Count& along)
{
    double sum = 0;
    int n = 0;
    for (int k = along.first; k >= 0 && k <= along.last; ++k) {
        if (!s.informative[std::size_t(k)])
            continue;
        const auto j = int64_t(std::llround(offset + speed * double(k)));
        sum += j >= 0 && j < int64_t(l.hashes.size())
                   ? hammingDistance(s.hashes[std::size_t(k)], l.hashes[std::size_t(j)])
                   : kHashBits / 2;
        ++n;
    }
    return n ? sum / n : kHashBits / 2;
}

struct Alignment
{
    double offset = 0;
    double speed = 1;
    Count count;
};

Alignment bestAlignment(const Side& s, const Side& l, const SequenceMatchOptions& o, double minSpeed,
                        double maxSpeed)
{
    const std::size_t m = s.hashes.size();
    const std::size_t n = l.hashes.size();
    // The seconds of l that look like each second of s, closest first; among equals those
    // nearest the same time, so that a still picture votes for no shift.
    std::vector<std::vector<int>> candidates(m);
    std::vector<std::tuple<int, std::size_t, int>> close;
    for (std::size_t k = 0; k < m; ++k) {
        if (!s.informative[k])
            continue;
        close.clear();
        for (std::size_t j = 0; j < n; ++j)
            if (l.informative[j])
                if (const int d = hammingDistance(s.hashes[k], l.hashes[j]); d <= o.maxDistance)
                    close.emplace_back(d, j > k ? j - k : k - j, int(j));
        const std::size_t keep = std::min(close.size(), kCandidatesPerSecond);
        std::partial_sort(close.begin(), close.begin() + std::ptrdiff_t(keep), close.end());
        for (std::size_t i = 0; i < keep; ++i)
            candidates[k].push_back(std::get<2>(close[i]));
    }

    std::vector<double> speeds{1.0};
    if (maxSpeed > minSpeed) {
        const double step =
            std::max(0.5 / double(std::max<std::size_t>(m, 1)), (maxSpeed - minSpeed) / (kMaxSpeeds - 1));
        for (double r = minSpeed; r <= maxSpeed + 1e-12; r += step)
            if (std::fabs(r - 1.0) > step / 2)
                speeds.push_back(r);
    }

    // Votes for offset j - r k, one bin per second; the best bin per speed.
    struct Vote
    {
        int votes;
        double offset;
        double speed;
    };
    // Same start, same speed is always counted: the common case, and the answer for pictures
    // that hardly change.
    std::vector<Vote> best{{0, 0.0, 1.0}};
    const double shift = double(m) * std::max(maxSpeed, 1.0) + 2;
    std::vector<int> bins(n + std::size_t(2 * shift) + 4);
    for (const double r : speeds) {
        std::fill(bins.begin(), bins.end(), 0);
        int top = 0;
        std::size_t topBin = 0;
        for (std::size_t k = 0; k < m; ++k)
            for (const int j : candidates[k]) {
                const auto bin = std::size_t(std::llround(double(j) - r * double(k) + shift));
                if (++bins[bin] > top) {
                    top = bins[bin];
                    topBin = bin;
                }
            }
        if (top > 0)
            best.push_back({top, double(topBin) - shift, r});
    }
    std::stable_sort(best.begin() + 1, best.end(),
                     [](const Vote& x, const Vote& y) { return x.votes > y.votes; });
    if (best.size() > kAlignmentsCounted + 1)
        best.resize(kAlignmentsCounted + 1);

    Alignment out;
    for (const Vote& v : best) {
        const Count c = countAlong(s, l, v.offset, v.speed, o.maxDistance);
        if (c.agreeing > out.count.agreeing) {
            out.count = c;
            out.offset = v.offset;
            out.speed = v.speed;
        }
    }
    if (out.count.agreeing == 0)
        return out;

    // Each hash averages a whole second, so the distance grows about linearly with the part of
    // a second by which the alignment is off: fit a V through the whole-second neighbours.
    const double here = meanDistance(s, l, out.offset, out.speed, out.count);
    const double before = meanDistance(s, l, out.offset - 1, out.speed, out.count);
    const double after = meanDistance(s, l, out.offset + 1, out.speed, out.count);
    const double slope = std::max(before, after) - here;
    if (slope > 0) {
        const double fraction = std::clamp((before - after) / (2 * slope), -0.5, 0.5);
        const Count refined = countAlong(s, l, out.offset + fraction, out.speed, o.maxDistance);
        if (refined.agreeing >= out.count.agreeing) {
            out.count = refined;
            out.offset += fraction;
        }
    }
    return out;
}

} // namespace

SequenceMatch matchSequences(const FrameSequence& a, const FrameSequence& b, const SequenceMatchOptions& o)
{
    SequenceMatch out;
    const bool aShorter = a.size() <= b.size();
    const double minSpeed = std::min(o.minSpeed, 1.0);
    const double maxSpeed = std::max(o.maxSpeed, 1.0);
    // Speeds are of b against a; seen from b they invert.
    const double sMin = aShorter ? minSpeed : 1.0 / maxSpeed;
    const double sMax = aShorter ? maxSpeed : 1.0 / minSpeed;

    Alignment best;
    for (const bool mirrored : {false, true}) {
        if (mirrored && !o.tryMirrored)
            break;
        const Side sa = sideOf(a, o.minQuality, false);
        const Side sb = sideOf(b, o.minQuality, mirrored);
        const Side& s = aShorter ? sa : sb;
        const Side& l = aShorter ? sb : sa;
        const Alignment found = bestAlignment(s, l, o, sMin, sMax);
        if (found.count.agreeing > best.count.agreeing) {
            best = found;
            out.mirrored = mirrored;
        }
        out.shorterSeconds = s.informativeCount;
        out.longerSeconds = l.informativeCount;
    }
    if (best.count.agreeing == 0 || out.shorterSeconds == 0)
        return out;

    out.agreeing = best.count.agreeing;
    const double sFrom = best.count.first;
    const double sTo = best.count.last + 1;
    const double lFrom = best.offset + best.speed * sFrom;
    const double lTo = best.offset + best.speed * sTo;
    const double lLength = aShorter ? double(b.size()) : double(a.size());
    if (aShorter) {
        out.aFrom = sFrom, out.aTo = sTo;
        out.bFrom = std::clamp(lFrom, 0.0, lLength), out.bTo = std::clamp(lTo, 0.0, lLength);
        out.speed = best.speed;
    } else {
        out.bFrom = sFrom, out.bTo = sTo;
        out.aFrom = std::clamp(lFrom, 0.0, lLength), out.aTo = std::clamp(lTo, 0.0, lLength);
        out.speed = 1.0 / best.speed;
    }
    out.offset = (aShorter ? lFrom - sFrom : sFrom - lFrom);
    out.accepted = out.agreeing >= o.shorterShare * out.shorterSeconds &&
                   out.agreeing * best.speed >= o.longerShare * out.longerSeconds;
    return out;
}

} // namespace tmk
