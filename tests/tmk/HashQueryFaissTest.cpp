// hash-query-faiss against hash-query on a synthetic collection large enough for its index.

#include "Level1.h"
#include "SyntheticTmk.h"
#include "TmkFile.h"
#include "TmkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>

namespace tmk {
namespace {

const std::string kHashQuery = TMK_HASH_QUERY;
const std::string kHashQueryFaiss = TMK_HASH_QUERY_FAISS;

// 2,000 haystack hashes with random averages and no cluster structure (the hard case for an
// inverted-file index), 160 needles of which 140 are near copies spanning c1 from 0.55 to 1.
class FaissCollection : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<test::TempDir>("tmk-faiss");
        synthetic::QuerySetOptions o;
        o.haystack = 2000;
        o.needles = 160;
        o.planted = 140;
        o.seed = 23;
        o.topics = 1;
        o.shared = 0.0;
        set_ = synthetic::writeQuerySet(dir_->path(), o);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static test::RunResult query(const std::string& program, std::vector<std::string> options)
    {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(set_.needlesList);
        argv.push_back(set_.haystackList);
        return test::run(argv);
    }

    static inline std::unique_ptr<test::TempDir> dir_;
    static inline synthetic::QuerySet set_;
};

TEST_F(FaissCollection, PrintsTheSamePairsAsTheExactQuery)
{
    const auto exact = query(kHashQuery, {"--c1", "0.700000", "--c2", "0.500000"});
    const auto faiss = query(kHashQueryFaiss, {"--c1", "0.700000", "--c2", "0.500000"});
    ASSERT_EQ(exact.exitCode, 0) << exact.err;
    ASSERT_EQ(faiss.exitCode, 0) << faiss.err;
    EXPECT_GE(test::lines(exact.out).size(), 50u);
    EXPECT_EQ(faiss.out, exact.out);
}

TEST_F(FaissCollection, FindsAtLeast99PercentOfTheLevelOnePairs)
{
    for (const char* c1 : {"0.5", "0.7", "0.9"}) {
        SCOPED_TRACE(c1);
        const auto exact = query(kHashQuery, {"--level-1-only", "--c1", c1});
        const auto faiss = query(kHashQueryFaiss, {"--level-1-only", "--c1", c1});
        ASSERT_EQ(exact.exitCode, 0) << exact.err;
        ASSERT_EQ(faiss.exitCode, 0) << faiss.err;
        const auto e = test::lines(exact.out);
        const auto f = test::lines(faiss.out);
        const std::set<std::string> exactSet(e.begin(), e.end());
        ASSERT_GE(exactSet.size(), 30u);
        std::size_t found = 0;
        for (const auto& line : f) {
            EXPECT_TRUE(exactSet.count(line)) << "not an exact pair: " << line;
            found += exactSet.count(line);
        }
        EXPECT_GE(double(found), 0.99 * double(exactSet.size())) << found << " of " << exactSet.size();
    }
}

// FAISS compares in float; the exact rescoring must make its answer the exact one even for a
// pair whose score is the threshold to the last bit (thresholds are inclusive), or one bit
// above it.
TEST_F(FaissCollection, AgreesWithTheExactQueryAtThresholdsOnPairScores)
{
    const auto all = query(kHashQuery, {"--level-1-only", "--c1", "0.5"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    std::vector<std::pair<double, std::string>> pairs; // exact score, "needle haystack"
    for (const auto& line : test::lines(all.out)) {
        const std::size_t first = line.find(' '), second = line.find(' ', first + 1);
        const std::string paths = line.substr(second + 1);
        const std::size_t split = paths.find(' ');
        const double score =
            level1Score(readTmkSummary(paths.substr(0, split)), readTmkSummary(paths.substr(split + 1)));
        char printed[32];
        std::snprintf(printed, sizeof printed, "%.6f", score);
        ASSERT_EQ(line.substr(0, first), printed) << line;
        pairs.emplace_back(score, paths);
    }
    std::sort(pairs.begin(), pairs.end());
    ASSERT_GE(pairs.size(), 30u);
    for (const std::size_t at : {std::size_t(0), pairs.size() / 2, pairs.size() - 3}) {
        const auto& [score, paths] = pairs[at];
        for (const bool above : {false, true}) {
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", above ? std::nextafter(score, 2.0) : score);
            SCOPED_TRACE(text);
            const auto exact = query(kHashQuery, {"--level-1-only", "--c1", text});
            const auto faiss = query(kHashQueryFaiss, {"--level-1-only", "--c1", text});
            ASSERT_EQ(exact.exitCode, 0) << exact.err;
            ASSERT_EQ(faiss.exitCode, 0) << faiss.err;
            EXPECT_EQ(exact.out.find(" " + paths + "\n") != std::string::npos, !above) << paths;
            EXPECT_EQ(faiss.out, exact.out);
        }
    }
}

// The size check comes before any hash file is read, so lists of names that do not exist show
// where the line lies: refused (2) below it, a read error (1) above it.
TEST(HashQueryFaiss, RefusesHaystacksBelowTheIndexMinimum)
{
    test::TempDir dir;
    test::writeText(dir.file("needles.txt"), dir.file("needle.tmk") + "\n");
    struct Case
    {
        std::size_t haystack;
        int exitCode;
    };
    // 39 points per list, floor(sqrt(N)) lists.
    const Case cases[] = {{0, 2},    {1, 2},    {100, 2},  {1442, 2}, {1443, 1},
                          {1444, 2}, {1481, 2}, {1482, 1}, {1521, 1}, {5000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.haystack);
        std::string list;
        for (std::size_t i = 0; i < c.haystack; ++i)
            list += dir.file("hay" + std::to_string(i) + ".tmk") + "\n";
        test::writeText(dir.file("haystack.txt"), list);
        const auto r =
            test::run({kHashQueryFaiss, "--c1", "0.7", dir.file("needles.txt"), dir.file("haystack.txt")});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out, "");
        const bool refused =
            r.err.find("Number of points is below minimum size for faiss.") != std::string::npos;
        EXPECT_EQ(refused, c.exitCode == 2) << r.err;
    }
    // The plain program has no minimum.
    test::writeText(dir.file("haystack.txt"), test::sampleHash("chair-20-sd-bar") + "\n");
    test::writeText(dir.file("needles.txt"), test::sampleHash("chair-19-sd-bar") + "\n");
    const auto plain =
        test::run({kHashQuery, "--c1", "0.7", dir.file("needles.txt"), dir.file("haystack.txt")});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(test::lines(plain.out).size(), 1u);
}

} // namespace
} // namespace tmk
