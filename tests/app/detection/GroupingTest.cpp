/*
 * Checks how matched pairs of videos turn into duplicate groups, and how groups turn into savings
 * and a default deletion choice. A test puts pairs into a PairMap and hands it to
 * groupMatchedPairs with the videos and two callables: one turns a pair into a detail, the other
 * reads the score that ranks it. The resulting groups are compared by member order, size and the
 * detail kept for each path. Pairs refer to videos by path alone, so both sides must spell paths
 * alike. The last test also builds groups by hand, without any pairs.
 */
#include "audio/AudioMatchDetail.h"
#include "detection/DuplicateGroup.h"
#include "perception/VisualMatchDetail.h"
#include "semantic/SemanticMatchDetail.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace vizeru;

namespace {

// Input for one visual match. The pair types in these tests share the fields pathA and pathB; what
// follows them is free, because only the callables given to groupMatchedPairs read it.
struct VisualPair
{
    QString pathA;
    QString pathB;
    double c1;
    double c2;
};

// The size drives the expected results: it decides the member order and the group's fileSize. The
// name alone, without the folder, is what the table compares later.
VideoFile video(const char* name, qint64 size)
{
    return makeVideoFile(QStringLiteral("/v/") + QString::fromUtf8(name), size, 0);
}

// Must build the same path as video(), since a pair finds its videos by path. With another prefix
// each pair would count as having an unknown path and no group would form.
QString p(const char* name)
{
    return QStringLiteral("/v/") + QString::fromUtf8(name);
}

// Groups with c2 as the score, while c1 is only carried along into the detail. A pair {a, b, 0.99,
// 0.5} therefore ranks below {a, c, 0.5, 0.9}.
DuplicateGroupList groupVisual(const VideoFileList& videos, const QList<VisualPair>& pairs)
{
    PairMap<VisualPair> map;
    for (const VisualPair& pair : pairs)
        map.put(pair);
    return groupMatchedPairs(
        videos, map,
        [](const VisualPair& pair) {
            return VisualMatchDetail{pair.c1, pair.c2};
        },
        [](const VisualMatchDetail& d) { return d.c2; });
}

// What one group must look like. In this table fileSize is the size of the smallest member, so a
// group of 30, 20 and 10 bytes expects 10.
struct ExpectedGroup
{
    QStringList names; // members in order
    qint64 fileSize;
    // Keyed by path name, so a video listed twice has one detail here although it appears twice in
    // names.
    QHash<QString, VisualMatchDetail> details; // by name
};

} // namespace

TEST(GroupMatchedPairs, TableOfPairSets)
{
    // By size the order is d, e, f, a, b, c, which differs from the alphabet. A result sorted by
    // name instead of size would therefore fail, as in the group expected as d, a, b, c.
    const VideoFile a = video("a", 30), b = video("b", 20), c = video("c", 10), d = video("d", 60),
                    e = video("e", 50), f = video("f", 40);
    const QHash<QString, VisualMatchDetail> allSix{{"a", {0.9, 0.9}}, {"b", {0.9, 0.9}}, {"c", {0.9, 0.9}},
                                                   {"d", {0.9, 0.9}}, {"e", {0.9, 0.9}}, {"f", {0.9, 0.9}}};
    struct Case
    {
        const char* what;
        VideoFileList videos;
        QList<VisualPair> pairs;
        QList<ExpectedGroup> expected;
    };
    // Each member expects the detail of its best pair inside its group. In the c2 case, a has 0.5
    // with b and 0.9 with c and keeps {0.5, 0.9}; b has 0.5 and 0.6 and keeps {0.6, 0.6}. In the
    // partial match case, a and c unite first at 0.99; b matched a at 0.95 but has no pair with c,
    // so it stays out.
    const Case cases[] = {
        {"no pairs, many videos", {a, b, c, d, e}, {}, {}},
        // A 10 s opening matches two episodes that do not match each other: one group would
        // call the episodes copies.
        {"A-B and B-C without A-C never group A with C: B stays with its best match",
         {c, a, b},
         {{p("a"), p("b"), 0.9, 0.8}, {p("c"), p("b"), 0.9, 0.95}},
         {{{"b", "c"}, 10, {{"b", {0.9, 0.95}}, {"c", {0.9, 0.95}}}}}},
        {"the higher c2 wins even against a higher c1",
         {a, b, c},
         {{p("a"), p("b"), 0.99, 0.5}, {p("a"), p("c"), 0.5, 0.9}, {p("b"), p("c"), 0.6, 0.6}},
         {{{"a", "b", "c"}, 10, {{"a", {0.5, 0.9}}, {"b", {0.6, 0.6}}, {"c", {0.5, 0.9}}}}}},
        {"an equal later score does not replace the first (members walked largest first)",
         {c, b, a},
         {{p("a"), p("c"), 0.2, 0.8}, {p("a"), p("b"), 0.1, 0.8}, {p("b"), p("c"), 0.3, 0.8}},
         {{{"a", "b", "c"}, 10, {{"a", {0.1, 0.8}}, {"b", {0.1, 0.8}}, {"c", {0.2, 0.8}}}}}},
        {"pairs with an unknown path are ignored; single videos never form a group",
         {a, b},
         {{p("a"), p("x"), 0.9, 0.9}, {p("y"), p("b"), 0.9, 0.9}},
         {}},
        {"groups are ordered by their smallest member, largest first",
         {c, b, a, e, d},
         {{p("b"), p("c"), 0.9, 0.9}, {p("d"), p("e"), 0.8, 0.8}, {p("a"), p("a"), 1, 1}},
         {{{"d", "e"}, 50, {{"d", {0.8, 0.8}}, {"e", {0.8, 0.8}}}},
          {{"b", "c"}, 10, {{"b", {0.9, 0.9}}, {"c", {0.9, 0.9}}}}}},
        {"a path listed twice is a member twice (its later number is the one united)",
         {a, b, a},
         {{p("a"), p("b"), 0.7, 0.7}},
         {{{"a", "a", "b"}, 20, {{"a", {0.7, 0.7}}, {"b", {0.7, 0.7}}}}}},
        // The two best pairs make two groups first; every cross pair matched, so they merge.
        {"a family that all match one another stays whole, whichever pairs come first",
         {a, b, c, d},
         {{p("a"), p("c"), 0.9, 0.9},
          {p("a"), p("b"), 0.99, 0.99},
          {p("b"), p("d"), 0.9, 0.9},
          {p("c"), p("d"), 0.98, 0.98},
          {p("a"), p("d"), 0.9, 0.9},
          {p("b"), p("c"), 0.9, 0.9}},
         {{{"d", "a", "b", "c"},
           10,
           {{"a", {0.99, 0.99}}, {"b", {0.99, 0.99}}, {"c", {0.98, 0.98}}, {"d", {0.98, 0.98}}}}}},
        {"a file matching members of two groups joins the group of its best match",
         {a, b, d, e, f},
         {{p("d"), p("e"), 0.94, 0.94},
          {p("f"), p("d"), 0.8, 0.8},
          {p("f"), p("e"), 0.8, 0.8},
          {p("a"), p("b"), 0.95, 0.95},
          {p("f"), p("a"), 0.9, 0.9},
          {p("f"), p("b"), 0.9, 0.9}},
         {{{"d", "e"}, 50, {{"d", {0.94, 0.94}}, {"e", {0.94, 0.94}}}},
          {{"f", "a", "b"}, 20, {{"a", {0.95, 0.95}}, {"b", {0.95, 0.95}}, {"f", {0.9, 0.9}}}}}},
        {"a file that matched only part of a group stays out of it",
         {a, b, c},
         {{p("a"), p("b"), 0.95, 0.95}, {p("c"), p("a"), 0.99, 0.99}},
         {{{"a", "c"}, 10, {{"a", {0.99, 0.99}}, {"c", {0.99, 0.99}}}}}},
        {"two groups whose members do not all match stay apart",
         {a, b, c, d},
         {{p("a"), p("b"), 0.99, 0.99}, {p("c"), p("d"), 0.98, 0.98}, {p("b"), p("c"), 0.9, 0.9}},
         {{{"a", "b"}, 20, {{"a", {0.99, 0.99}}, {"b", {0.99, 0.99}}}},
          {{"d", "c"}, 10, {{"c", {0.98, 0.98}}, {"d", {0.98, 0.98}}}}}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        const DuplicateGroupList groups = groupVisual(tc.videos, tc.pairs);
        // Fatal on purpose: the loop below indexes tc.expected by the same g, which would run past
        // its end if more groups came back. A failure here also ends the test, so later cases do
        // not run.
        ASSERT_EQ(groups.size(), tc.expected.size());
        for (qsizetype g = 0; g < groups.size(); ++g) {
            const ExpectedGroup& want = tc.expected[g];
            QStringList names;
            for (const VideoFile& f : groups[g].files)
                names.append(f.name);
            EXPECT_EQ(names, want.names) << "group " << g;
            EXPECT_EQ(groups[g].fileSize, want.fileSize);
            // Together with the lookup of each wanted key below, equal counts prove that there is
            // no detail for a path outside the expected ones.
            EXPECT_EQ(groups[g].details.size(), want.details.size());
            for (auto it = want.details.cbegin(); it != want.details.cend(); ++it) {
                // Details are keyed by full path, so the folder is put back in front of the name.
                // The pointer is null when there is no visual detail, hence the fatal check before
                // it is read.
                const auto* found =
                    detailAs<VisualMatchDetail>(groups[g].details, QStringLiteral("/v/") + it.key());
                ASSERT_TRUE(found) << it.key().toStdString() << ": a visual detail";
                EXPECT_TRUE(found->equals(it.value())) << it.key().toStdString();
            }
        }
    }
}

TEST(GroupMatchedPairs, AudioAndSemanticDetailsFillTheirOwnMaps)
{
    struct AudioPair
    {
        QString pathA;
        QString pathB;
        double similarity;
        bool lowInformation;
    };
    PairMap<AudioPair> audio;
    // The pair names b before a, and the list below holds a before b. Neither order may matter: b
    // comes first in the group because 7 bytes is more than 5.
    audio.put({p("b"), p("a"), 0.876, true});
    const VideoFileList videos{video("a", 5), video("b", 7)};
    const DuplicateGroupList groups = groupMatchedPairs(
        videos, audio,
        [](const AudioPair& pair) {
            // Turns the fraction into a percentage, so 0.876 becomes 87.6. The product may be off
            // in its last bits, which EXPECT_DOUBLE_EQ tolerates.
            return AudioMatchDetail{pair.similarity * 100, pair.lowInformation};
        },
        [](const AudioMatchDetail& d) { return d.similarityPercent; });
    ASSERT_EQ(groups.size(), 1);
    const auto* a = detailAs<AudioMatchDetail>(groups[0].details, p("a"));
    ASSERT_TRUE(a);
    EXPECT_DOUBLE_EQ(a->similarityPercent, 87.6);
    EXPECT_TRUE(a->lowInformation);
    EXPECT_EQ(groups[0].files[0].name, QStringLiteral("b")) << "largest first";

    struct SemanticPair
    {
        QString pathA;
        QString pathB;
        double similarity;
    };
    PairMap<SemanticPair> semantic;
    semantic.put({p("a"), p("b"), 0.91});
    semantic.put({p("b"), p("a"), 0.93}); // same key: the map keeps one pair, the newer value
    EXPECT_EQ(semantic.size(), 1);
    const DuplicateGroupList sem = groupMatchedPairs(
        videos, semantic, [](const SemanticPair& pair) { return SemanticMatchDetail{pair.similarity}; },
        [](const SemanticMatchDetail& d) { return d.similarity; });
    ASSERT_EQ(sem.size(), 1);
    // The score of 0.93 shows that the second put replaced the first pair's value instead of being
    // dropped.
    const auto* b = detailAs<SemanticMatchDetail>(sem[0].details, p("b"));
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->similarity, 0.93);
}

// The smaller path comes first, joined by "||", so a pair has one key whichever file is named
// first. That is what lets a PairMap recognise a reversed pair.
TEST(DuplicateGroup, PairKeyIsOrdinalAndSymmetric)
{
    EXPECT_EQ(pairKey(QStringLiteral("/b"), QStringLiteral("/a")), QStringLiteral("/a||/b"));
    EXPECT_EQ(pairKey(QStringLiteral("/a"), QStringLiteral("/b")), QStringLiteral("/a||/b"));
    // Ordinal, not locale order: upper case sorts before lower case.
    EXPECT_EQ(pairKey(QStringLiteral("/a"), QStringLiteral("/B")), QStringLiteral("/B||/a"));
}

TEST(DuplicateGroup, SavingsTotalsAndDefaultSelection)
{
    // A similarity group of 10, 20 and 30 bytes saves twice its smallest size.
    struct Pair
    {
        QString pathA;
        QString pathB;
    };
    PairMap<Pair> pairs;
    // All three pairs are needed: without x-z, the files x and z would not match each other and
    // could not share a group.
    pairs.put({p("x"), p("y")});
    pairs.put({p("y"), p("z")});
    pairs.put({p("x"), p("z")});
    const DuplicateGroupList similar = groupMatchedPairs(
        VideoFileList{video("x", 10), video("y", 20), video("z", 30)}, pairs,
        [](const Pair&) { return SemanticMatchDetail{1.0}; },
        [](const SemanticMatchDetail& d) { return d.similarity; });
    ASSERT_EQ(similar.size(), 1);
    // Counted as (3 - 1) * 10 = 20, not the 50 bytes that deleting y and z would really free. The
    // total below is the plain sum of the members.
    EXPECT_EQ(potentialSavings(similar), 20);
    EXPECT_EQ(groupTotalSize(similar[0]), 60);

    DuplicateGroup zero{{video("e1", 0), video("e2", 0)}, 0, {}};
    DuplicateGroup three{{video("k", 7), video("l", 7), video("m", 7)}, 7, {}};
    EXPECT_EQ(potentialSavings({zero}), 0);
    // The zero-byte group adds 1 * 0 and the other adds 2 * 7, which gives 14.
    EXPECT_EQ(potentialSavings({zero, three}), 14);
    EXPECT_EQ(potentialSavings({}), 0);
    // The first file of each group is kept and the rest are selected, also in a group that saves
    // no space.
    EXPECT_EQ(defaultDeletionSelection({zero, three}), (PathSet{p("e2"), p("l"), p("m")}));
}
