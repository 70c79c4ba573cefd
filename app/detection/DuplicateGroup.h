#pragma once

#include "detection/DuplicateMode.h"
#include "detection/MatchDetail.h"
#include "media/MediaFacts.h"
#include "scan/VideoFile.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace vizeru {

// Files judged to be copies of one another. files[0] is the one proposed for keeping.
struct DuplicateGroup
{
    VideoFileList files;
    qint64 fileSize = 0; // the representative size (common, first member's, or smallest)
    // Per member path, the method's detail of its best direct match (similarity methods only).
    MatchDetails details;
    // Per member path, the video's facts once they were read (after the run that found it).
    QHash<QString, MediaFacts> facts = {};
    // The SHA-256 (hex) every member's bytes have, for a method that compares whole contents.
    QString contentDigest = {};

    bool operator==(const DuplicateGroup& other) const;
};

using DuplicateGroupList = QList<DuplicateGroup>;
using PathSet = QSet<QString>;

// The page shares these lists with its result memory: a file deleted from the live list is
// gone from the remembered one too, so they are held by pointer.
using SharedGroups = std::shared_ptr<DuplicateGroupList>;
using SharedSelection = std::shared_ptr<PathSet>;

// The two paths joined by "||", the ordinally smaller one first.
QString pairKey(const QString& a, const QString& b);

qint64 groupTotalSize(const DuplicateGroup& group);
// fileSize × (members − 1), summed over the groups.
qint64 potentialSavings(const DuplicateGroupList& groups);
// Every member after the first of every group.
PathSet defaultDeletionSelection(const DuplicateGroupList& groups);

// Matched pairs of a similarity engine, keyed by pairKey, iterated in insertion order.
// Pair needs the members pathA and pathB.
template <typename Pair> class PairMap
{
public:
    const Pair* find(const QString& key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_pairs[*it];
    }
    // A new key goes to the end; an existing key keeps its place and takes the new value.
    void put(const QString& key, Pair pair)
    {
        if (const auto it = m_index.constFind(key); it != m_index.constEnd()) {
            m_pairs[*it] = std::move(pair);
            return;
        }
        m_index.insert(key, m_pairs.size());
        m_pairs.append(std::move(pair));
    }
    void put(Pair pair)
    {
        const QString key = pairKey(pair.pathA, pair.pathB);
        put(key, std::move(pair));
    }
    qsizetype size() const { return m_pairs.size(); }
    bool isEmpty() const { return m_pairs.isEmpty(); }
    const QList<Pair>& inOrder() const { return m_pairs; }

private:
    QList<Pair> m_pairs;
    QHash<QString, qsizetype> m_index;
};

// A matched pair of two videos and the score by which their method ranks it.
struct ScoredPair
{
    QString pathA;
    QString pathB;
    double score = 0;
};

// The groups the pairs form over the videos (numbered by input position, the later position
// winning for a repeated path). Every two members of a group matched each other: a chain A–B,
// B–C without A–C never joins A and C, since the middle file alone cannot show that the ends
// are copies. Pairs are taken best score first (ties in the given order): two files without a
// group form one; a file joins a group when it matched every member; two groups merge when
// every member of one matched every member of the other, so a family of copies that all match
// one another always ends whole, and a file that matches members of two groups joins the one
// of its best match that accepts it. Groups of at least two, each sorted largest file first,
// in the order their first member appears in the input.
QList<VideoFileList> pairComponents(const VideoFileList& videos, const QList<ScoredPair>& pairs);

namespace detail {
void sortGroupsBySize(DuplicateGroupList& groups);
} // namespace detail

// Turns a similarity engine's matched pairs into groups (pairComponents: members all match
// one another), fileSize = the smallest member, each member's detail from its best direct pair (the first
// strictly best score), groups largest fileSize first.
template <typename Pair, typename DetailOf, typename ScoreOf>
DuplicateGroupList groupMatchedPairs(const VideoFileList& videos, const PairMap<Pair>& pairs,
                                     DetailOf detailOf, ScoreOf scoreOf)
{
    using Detail = std::decay_t<decltype(detailOf(std::declval<const Pair&>()))>;
    DuplicateGroupList groups;
    if (pairs.isEmpty())
        return groups;
    QList<ScoredPair> edges;
    edges.reserve(pairs.size());
    for (const Pair& p : pairs.inOrder())
        edges.append({p.pathA, p.pathB, double(scoreOf(detailOf(p)))});
    for (VideoFileList& members : pairComponents(videos, edges)) {
        DuplicateGroup group;
        group.fileSize = members.last().size;
        MatchDetails details;
        for (const VideoFile& m : members) {
            std::optional<Detail> best;
            double bestScore = 0;
            for (const VideoFile& o : members) {
                if (o.path == m.path)
                    continue;
                const Pair* pair = pairs.find(pairKey(m.path, o.path));
                if (!pair)
                    continue;
                Detail d = detailOf(*pair);
                const double score = scoreOf(d);
                if (!best || score > bestScore) {
                    best = d;
                    bestScore = score;
                }
            }
            if (best)
                details.insert(m.path, std::make_shared<const Detail>(std::move(*best)));
        }
        group.files = std::move(members);
        group.details = std::move(details);
        groups.append(std::move(group));
    }
    detail::sortGroupsBySize(groups);
    return groups;
}

} // namespace vizeru
