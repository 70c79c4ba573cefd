/*
 * Compares and measures duplicate groups and builds them from matched pairs. Grouping runs in
 * stages: paths become input positions, usable pairs become edges sorted by score, one pass over
 * the edges forms, extends and merges groups, and a last walk over the input turns group numbers
 * back into file lists. Every link is recorded before that pass starts, so a join can be checked
 * against pairs whose own turn comes later.
 */
#include "detection/DuplicateGroup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace vizeru {

bool sameDetails(const MatchDetails& a, const MatchDetails& b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        // Two null pointers count as equal and a single one as a difference; equals is reached
        // once both are known to be set.
        if (other == b.cend() || !*it != !*other || (*it && !(*it)->equals(**other)))
            return false;
    }
    return true;
}

bool DuplicateGroup::operator==(const DuplicateGroup& other) const
{
    // Details are held by pointer, so a plain == would compare addresses; sameDetails compares
    // what they point to.
    return files == other.files && fileSize == other.fileSize && sameDetails(details, other.details) &&
           facts == other.facts && contentDigest == other.contentDigest;
}

QString pairKey(const QString& a, const QString& b)
{
    // QString's operator< compares UTF-16 code units, which is the ordinal order wanted here.
    return a < b ? a + QStringLiteral("||") + b : b + QStringLiteral("||") + a;
}

qint64 groupTotalSize(const DuplicateGroup& group)
{
    qint64 total = 0;
    for (const VideoFile& f : group.files)
        total += f.size;
    return total;
}

qint64 potentialSavings(const DuplicateGroupList& groups)
{
    qint64 total = 0;
    // Three files with a fileSize of 100 save 200. The floor of zero keeps an empty group from
    // counting as minus one file.
    for (const DuplicateGroup& g : groups)
        total += g.fileSize * std::max<qint64>(0, g.files.size() - 1);
    return total;
}

PathSet defaultDeletionSelection(const DuplicateGroupList& groups)
{
    PathSet selection;
    for (const DuplicateGroup& g : groups)
        for (qsizetype i = 1; i < g.files.size(); ++i)
            selection.insert(g.files[i].path);
    return selection;
}

QList<VideoFileList> pairComponents(const VideoFileList& videos, const QList<ScoredPair>& pairs)
{
    QList<VideoFileList> result;
    if (pairs.isEmpty())
        return result;
    QHash<QString, qsizetype> number;
    number.reserve(videos.size());
    for (qsizetype i = 0; i < videos.size(); ++i)
        number.insert(videos[i].path, i); // a repeated path keeps its later number

    struct Edge
    {
        qsizetype a;
        qsizetype b;
        double score;
    };
    std::vector<Edge> edges;
    edges.reserve(std::size_t(pairs.size()));
    std::unordered_set<std::uint64_t> linked;
    auto linkKey = [](qsizetype a, qsizetype b) {
        // The smaller position fills the upper 32 bits, so (5, 2) and (2, 5) give one key.
        // Positions must fit in 32 bits for keys to stay distinct.
        return (std::uint64_t(std::min(a, b)) << 32) | std::uint64_t(std::max(a, b));
    };
    for (const ScoredPair& p : pairs) {
        const auto ia = number.constFind(p.pathA);
        const auto ib = number.constFind(p.pathB);
        if (ia == number.constEnd() || ib == number.constEnd() || *ia == *ib)
            continue;
        edges.push_back({*ia, *ib, p.score});
        linked.insert(linkKey(*ia, *ib));
    }
    // Best first; a NaN score sorts last.
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) {
        // NaN needs its own clause: without it, NaN would tie with every number and the order
        // would not be the strict weak one that sorting requires.
        return x.score > y.score || (!std::isnan(x.score) && std::isnan(y.score));
    });

    std::vector<qsizetype> groupOf(std::size_t(videos.size()), -1);
    std::vector<std::vector<qsizetype>> members;
    auto matchesAll = [&](qsizetype v, const std::vector<qsizetype>& group) {
        return std::all_of(group.begin(), group.end(),
                           [&](qsizetype m) { return linked.count(linkKey(v, m)) > 0; });
    };
    for (const Edge& e : edges) {
        const qsizetype ga = groupOf[std::size_t(e.a)];
        const qsizetype gb = groupOf[std::size_t(e.b)];
        if (ga < 0 && gb < 0) {
            groupOf[std::size_t(e.a)] = groupOf[std::size_t(e.b)] = qsizetype(members.size());
            members.push_back({e.a, e.b});
        } else if (ga < 0 || gb < 0) {
            const qsizetype loose = ga < 0 ? e.a : e.b;
            const qsizetype target = ga < 0 ? gb : ga;
            // With A-B at 0.9, B-C at 0.8 and A-C at 0.7, the third file joins at the second edge,
            // because A-C is already in linked. Without A-C it is refused here and stays loose
            // unless a later edge finds it a group.
            if (!matchesAll(loose, members[std::size_t(target)]))
                continue;
            groupOf[std::size_t(loose)] = target;
            members[std::size_t(target)].push_back(loose);
        } else if (ga != gb) {
            auto& into = members[std::size_t(ga)];
            auto& from = members[std::size_t(gb)];
            if (!std::all_of(from.begin(), from.end(), [&](qsizetype v) { return matchesAll(v, into); }))
                continue;
            for (qsizetype v : from)
                groupOf[std::size_t(v)] = ga;
            into.insert(into.end(), from.begin(), from.end());
            // The emptied list keeps its place, since erasing it would shift the group numbers
            // stored in groupOf.
            from.clear();
        }
    }

    QHash<qsizetype, qsizetype> componentOfGroup;
    QList<VideoFileList> components;
    for (const VideoFile& v : videos) {
        const auto it = number.constFind(v.path);
        if (it == number.constEnd())
            continue;
        const qsizetype group = groupOf[std::size_t(*it)];
        if (group < 0)
            continue;
        // Components are numbered as the input walk first meets them, not in the score order that
        // created the groups.
        auto slot = componentOfGroup.constFind(group);
        if (slot == componentOfGroup.constEnd()) {
            slot = componentOfGroup.insert(group, components.size());
            components.append(VideoFileList{});
        }
        components[*slot].append(v);
    }
    for (VideoFileList& group : components) {
        if (group.size() < 2)
            continue;
        // The first file is the one proposed for keeping, and groupMatchedPairs takes the last
        // one's size as the smallest, so both rely on this order.
        std::stable_sort(group.begin(), group.end(),
                         [](const VideoFile& a, const VideoFile& b) { return a.size > b.size; });
        result.append(std::move(group));
    }
    return result;
}

namespace detail {

void sortGroupsBySize(DuplicateGroupList& groups)
{
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return a.fileSize > b.fileSize;
    });
}

} // namespace detail

} // namespace vizeru
