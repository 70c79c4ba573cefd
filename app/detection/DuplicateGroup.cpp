#include "detection/DuplicateGroup.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace vizeru {

bool sameDetails(const MatchDetails& a, const MatchDetails& b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || !*it != !*other || (*it && !(*it)->equals(**other)))
            return false;
    }
    return true;
}

bool DuplicateGroup::operator==(const DuplicateGroup& other) const
{
    return files == other.files && fileSize == other.fileSize && sameDetails(details, other.details) &&
           facts == other.facts;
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

namespace {

// Disjoint sets with union by rank and full path compression.
class DisjointSets
{
public:
    explicit DisjointSets(qsizetype n) : m_parent(size_t(n)), m_rank(size_t(n), 0)
    {
        std::iota(m_parent.begin(), m_parent.end(), qsizetype(0));
    }

    qsizetype find(qsizetype x)
    {
        qsizetype root = x;
        while (m_parent[size_t(root)] != root)
            root = m_parent[size_t(root)];
        while (m_parent[size_t(x)] != root) {
            const qsizetype next = m_parent[size_t(x)];
            m_parent[size_t(x)] = root;
            x = next;
        }
        return root;
    }

    void unite(qsizetype a, qsizetype b)
    {
        const qsizetype ra = find(a);
        const qsizetype rb = find(b);
        if (ra == rb)
            return;
        if (m_rank[size_t(ra)] < m_rank[size_t(rb)]) {
            m_parent[size_t(ra)] = rb;
        } else if (m_rank[size_t(ra)] > m_rank[size_t(rb)]) {
            m_parent[size_t(rb)] = ra;
        } else {
            m_parent[size_t(rb)] = ra;
            ++m_rank[size_t(ra)];
        }
    }

private:
    std::vector<qsizetype> m_parent;
    std::vector<int> m_rank;
};

} // namespace

QList<VideoFileList> pairComponents(const VideoFileList& videos,
                                    const QList<std::pair<QString, QString>>& pairs)
{
    QList<VideoFileList> result;
    if (pairs.isEmpty())
        return result;
    QHash<QString, qsizetype> number;
    number.reserve(videos.size());
    for (qsizetype i = 0; i < videos.size(); ++i)
        number.insert(videos[i].path, i); // a repeated path keeps its later number
    DisjointSets sets(videos.size());
    for (const auto& [a, b] : pairs) {
        const auto ia = number.constFind(a);
        const auto ib = number.constFind(b);
        if (ia != number.constEnd() && ib != number.constEnd())
            sets.unite(*ia, *ib);
    }
    QHash<qsizetype, qsizetype> componentOfRoot;
    QList<VideoFileList> components;
    for (const VideoFile& v : videos) {
        const auto it = number.constFind(v.path);
        if (it == number.constEnd())
            continue;
        const qsizetype root = sets.find(*it);
        auto slot = componentOfRoot.constFind(root);
        if (slot == componentOfRoot.constEnd()) {
            slot = componentOfRoot.insert(root, components.size());
            components.append(VideoFileList{});
        }
        components[*slot].append(v);
    }
    for (VideoFileList& members : components) {
        if (members.size() < 2)
            continue;
        std::stable_sort(members.begin(), members.end(),
                         [](const VideoFile& a, const VideoFile& b) { return a.size > b.size; });
        result.append(std::move(members));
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
