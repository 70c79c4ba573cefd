// Similarity grouping without the script: the duration pre-filter, cosine scoring, the cap of
// matches per file and the groups.
#include "semantic/ClipScoring.h"
#include "semantic/SemanticMatchDetail.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vizeru;

namespace {

VideoFile file(const char* name, qint64 size = 100)
{
    return makeVideoFile(QStringLiteral("/v/") + QLatin1String(name), size, 0);
}

} // namespace

TEST(ClipScoringTest, DurationToleranceIsTheLargerOfSecondsAndFraction)
{
    struct Case
    {
        std::optional<qint64> a;
        std::optional<qint64> b;
        bool compared;
    };
    const Case cases[] = {
        {30'000, 37'000, true},    // 7 000 <= max(8 000, 7 400)
        {30'000, 38'001, false},   // 8 001 > max(8 000, 7 600.2)
        {100'000, 125'000, true},  // 25 000 <= 25 000
        {100'000, 126'000, false}, // 26 000 > 25 200
        // An unknown or empty length passes no gate.
        {std::nullopt, 999'999, false},
        {5'000, std::nullopt, false},
        {std::nullopt, std::nullopt, false},
        {0, 0, false},
    };
    for (const Case& c : cases) {
        const auto pairs = durationCandidates({c.a, c.b}, 8.0, 0.2);
        EXPECT_EQ(pairs.size(), c.compared ? 1 : 0) << c.a.value_or(-1) << " " << c.b.value_or(-1);
    }
    // Order: i, then j.
    const auto all = durationCandidates({1, 2, 3}, 8.0, 0.2);
    EXPECT_EQ(all, (QList<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}}));
}

TEST(ClipScoringTest, CosineSimilarityAndTheThreshold)
{
    const QList<double> a{1, 0};
    EXPECT_DOUBLE_EQ(cosineSimilarity(a, 1, {0.6, 0.8}, 1), 0.6);
    EXPECT_EQ(cosineSimilarity(a, 1, {1, 0, 0}, 1), 0); // lengths differ
    EXPECT_EQ(cosineSimilarity({}, 0, {}, 0), 0);       // empty
    EXPECT_EQ(cosineSimilarity(a, 1, {0, 0}, 0), 0);    // zero norm
    EXPECT_EQ(cosineSimilarity(a, -1, {1, 0}, 1), 0);   // negative norm
    EXPECT_DOUBLE_EQ(euclideanNorm({3, 4}), 5);

    const QList<QString> paths{"/a", "/b", "/c", "/d"};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<QList<double>> vectors{{0.85, 0}, {1, 0}, {nan, 0}, {0.8499999, 0}};
    const QList<double> norms{1, 1, 1, 1};
    // Exactly 0.85 against threshold 85 matches; NaN and just below do not.
    const auto matched = scoreCandidates(paths, vectors, norms, {{0, 1}, {1, 2}, {1, 3}}, 85);
    ASSERT_EQ(matched.size(), 1);
    EXPECT_EQ(matched.inOrder()[0].pathA, "/a");
    EXPECT_DOUBLE_EQ(matched.inOrder()[0].similarity, 0.85);

    // A stop before a candidate keeps what matched so far.
    int scored = 0;
    const auto stopped = scoreCandidates(
        paths, vectors, norms, {{0, 1}, {1, 3}, {0, 1}}, 80, [&] { return scored == 2; }, [&] { ++scored; });
    EXPECT_EQ(scored, 2);
    EXPECT_EQ(stopped.size(), 2);
}

TEST(ClipScoringTest, TheCapKeepsTheBestPairsPerFile)
{
    PairMap<ClipPair> pairs;
    pairs.put({"/v/b", "/v/c", 0.97});
    pairs.put({"/v/a", "/v/c", 0.98});
    pairs.put({"/v/a", "/v/b", 0.99});
    const auto one = capMatches(pairs, 1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.inOrder()[0].pathA, "/v/a");
    EXPECT_EQ(one.inOrder()[0].pathB, "/v/b");
    EXPECT_EQ(capMatches(pairs, 2).size(), 3);
    EXPECT_EQ(capMatches(pairs, 0).size(), 3);
    EXPECT_EQ(capMatches(pairs, -5).size(), 3);

    // With cap 1, C is in no group.
    const VideoFileList videos{file("a", 300), file("b", 200), file("c", 100)};
    const DuplicateGroupList groups = groupClipPairs(videos, one);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].files.size(), 2);
}

TEST(ClipScoringTest, AChainNeverJoinsFilesThatDoNotMatch)
{
    // A–B and B–C, not A–C: B stays with C, its best match; A is in no group.
    const VideoFileList videos{file("a", 300), file("b", 200), file("c", 150), file("d", 50)};
    PairMap<ClipPair> pairs;
    pairs.put({"/v/a", "/v/b", 0.9});
    pairs.put({"/v/b", "/v/c", 0.95});
    const DuplicateGroupList groups = groupClipPairs(videos, pairs);
    ASSERT_EQ(groups.size(), 1);
    const DuplicateGroup& g = groups[0];
    EXPECT_EQ(g.files.size(), 2);
    EXPECT_EQ(g.fileSize, 150); // the smallest member
    ASSERT_EQ(g.details.size(), 2);
    EXPECT_FALSE(g.details.contains("/v/a"));
    for (const auto& [path, similarity] : {std::pair{"/v/b", 0.95}, std::pair{"/v/c", 0.95}}) {
        const auto* d = detailAs<SemanticMatchDetail>(g.details, QString::fromLatin1(path));
        ASSERT_TRUE(d) << path << ": a semantic detail, no other kind";
        EXPECT_DOUBLE_EQ(d->similarity, similarity) << path;
    }
}
