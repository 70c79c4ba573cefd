// hash-query and hash-query-faiss as the application runs them: list files in, scored pairs out.

#include "Level1.h"
#include "Level2Scorer.h"
#include "SyntheticTmk.h"
#include "TmkFile.h"
#include "TmkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tmk {
namespace {

const std::string kHashQuery = TMK_HASH_QUERY;

// One parsed output line; the paths stay joined because a path may itself contain spaces.
struct Line
{
    double c1 = 0;
    double c2 = 0;
    std::string paths; // "needle haystack"
};

// A score as printed: optional minus, digits, a point and exactly six decimals.
bool scoreText(const std::string& t)
{
    // For "-0.123456" start is 1 and point is 2, leaving 9 - 2 - 1 = 6 decimals. ".123456" fails
    // because no digit precedes the point, and "nan" because it has none.
    const std::size_t start = !t.empty() && t[0] == '-' ? 1 : 0;
    const std::size_t point = t.find('.');
    if (point == std::string::npos || point == start || t.size() - point - 1 != 6)
        return false;
    // A second point is rejected here as a non-digit. The cast is needed because isdigit is
    // undefined for negative char values.
    for (std::size_t i = start; i < t.size(); ++i)
        if (i != point && !std::isdigit(static_cast<unsigned char>(t[i])))
            return false;
    return true;
}

// Every line must have the exact form "c1 c2 needle haystack" with six decimals.
std::vector<Line> parse(const std::string& out)
{
    std::vector<Line> result;
    for (const std::string& l : test::lines(out)) {
        const std::size_t first = l.find(' ');
        // If the first search fails, npos is passed on: npos + 1 wraps to 0 and would start the
        // search again from the beginning.
        const std::size_t second = first == std::string::npos ? first : l.find(' ', first + 1);
        // Only the first two spaces separate fields. A line that ends right after the second one
        // has no paths and is rejected as well.
        if (second == std::string::npos || second + 1 >= l.size() || !scoreText(l.substr(0, first)) ||
            !scoreText(l.substr(first + 1, second - first - 1))) {
            ADD_FAILURE() << "badly formed line: " << l;
            // The failure is recorded and the line left out, so callers that compare counts or
            // paths see it missing too.
            continue;
        }
        result.push_back(
            {std::stod(l.substr(0, first)), std::stod(l.substr(first + 1)), l.substr(second + 1)});
    }
    return result;
}

// Writes one entry per line and returns the path, so that a call can stand directly in an argument
// list.
std::string writeList(const std::string& path, const std::vector<std::string>& entries)
{
    std::string text;
    for (const auto& e : entries)
        text += e + "\n";
    test::writeText(path, text);
    return path;
}

TEST(HashQuery, ReferencePairsAreFoundWithTheirScores)
{
    test::TempDir dir;
    const auto h = [](const char* n) { return test::sampleHash(n); };
    const std::string needles = writeList(dir.file("n.txt"), {h("chair-19-sd-bar"), h("pattern-hd-no-bar")});
    const std::string haystack = writeList(
        dir.file("h.txt"), {h("doorknob-hd-no-bar"), h("pattern-longer-no-bar"), h("chair-20-sd-bar")});
    const auto r = test::run({kHashQuery, "--c1", "0.700000", "--c2", "0.700000", needles, haystack});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = parse(r.out);
    // Two needles and three haystack files make six pairs, of which only these two reach both
    // thresholds. They come in needle order.
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].paths, h("chair-19-sd-bar") + " " + h("chair-20-sd-bar"));
    EXPECT_NEAR(lines[0].c1, 0.989083, 1e-4);
    EXPECT_NEAR(lines[0].c2, 0.991138, 1e-4);
    EXPECT_EQ(lines[1].paths, h("pattern-hd-no-bar") + " " + h("pattern-longer-no-bar"));
    EXPECT_NEAR(lines[1].c1, 0.981078, 1e-4);
    EXPECT_NEAR(lines[1].c2, 0.954990, 1e-4);
}

// Four synthetic hashes: B is a near copy of A, D a rougher copy of C.
class HashQueryFiles : public testing::Test
{
protected:
    // The generator has a fixed seed and is passed through all four calls, so adding, removing or
    // reordering a draw changes every hash made after it. The noise of 0.1 against 0.6 is meant to
    // make A and B the closer pair, which the threshold test asserts before relying on it.
    void SetUp() override
    {
        std::mt19937_64 rng(17);
        a_ = synthetic::randomFeatures(rng);
        c_ = synthetic::randomFeatures(rng);
        const TmkFeatures b = synthetic::nearCopy(a_, 0.1, rng);
        const TmkFeatures d = synthetic::nearCopy(c_, 0.6, rng);
        synthetic::writeFile(path("A"), a_);
        synthetic::writeFile(path("B"), b);
        synthetic::writeFile(path("C"), c_);
        synthetic::writeFile(path("D"), d);
        const Level2Scorer scorer;
        // Expected scores come from calling the scorers directly, so the tests can compare the
        // program's printed values with them.
        abC1_ = level1Score(a_.summary, b.summary);
        abC2_ = scorer.score(a_, b);
        cdC1_ = level1Score(c_.summary, d.summary);
        cdC2_ = scorer.score(c_, d);
    }

    std::string path(const std::string& name) const { return dir_.file(name + ".tmk"); }
    // junk.tmk and short.tmk cannot be read; other.tmk and slow.tmk were hashed unlike A.
    void writeBadHashes()
    {
        test::writeText(dir_.file("junk.tmk"), "not a hash at all");
        // Only the prefix remains, so the start of the file is intact and the fault lies in its
        // length.
        test::writeText(dir_.file("short.tmk"), test::readFile(path("A")).substr(0, kTmkPrefixSize));
        // This copy and the next keep A's features and change one hashing parameter each, so a
        // refusal can only come from that parameter.
        TmkFeatures other = a_;
        other.summary.periods[0] = 2729;
        synthetic::writeFile(dir_.file("other.tmk"), other);
        TmkFeatures slow = a_;
        slow.summary.framesPerSecond = 4;
        synthetic::writeFile(dir_.file("slow.tmk"), slow);
    }
    std::vector<std::string> paths(const std::vector<std::string>& names) const
    {
        std::vector<std::string> out;
        // A one-letter name means one of the fixture's hashes; a longer one is already a path and
        // passes through unchanged.
        for (const auto& n : names)
            out.push_back(n.size() == 1 ? path(n) : n);
        return out;
    }
    // Both list files are rewritten on each call under the same names, so one call's lists are
    // gone after the next.
    test::RunResult query(const std::vector<std::string>& options, const std::vector<std::string>& needles,
                          const std::vector<std::string>& haystack)
    {
        std::vector<std::string> argv{kHashQuery};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(writeList(dir_.file("needles.txt"), paths(needles)));
        argv.push_back(writeList(dir_.file("haystack.txt"), paths(haystack)));
        return test::run(argv);
    }
    std::string pair(const std::string& n, const std::string& h) const { return path(n) + " " + path(h); }

    test::TempDir dir_;
    TmkFeatures a_, c_;
    double abC1_ = 0, abC2_ = 0, cdC1_ = 0, cdC2_ = 0;
};

TEST_F(HashQueryFiles, PairsFollowListOrderWithoutSelfPairsOrRepeats)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> needles, haystack;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    // In the overlap case, 3 needles times 4 haystack files give 12 combinations. Three are self
    // pairs and three (B A, C A, C B) repeat an earlier pair the other way round, which leaves 6.
    // A pair keeps the direction in which it first came up, so with the needles reversed the
    // output is B A.
    const Case cases[] = {
        {"disjoint lists", {"A", "B"}, {"C", "D"}, {{"A", "C"}, {"A", "D"}, {"B", "C"}, {"B", "D"}}},
        {"haystack order kept", {"A"}, {"D", "B", "C"}, {{"A", "D"}, {"A", "B"}, {"A", "C"}}},
        {"same file both sides", {"A"}, {"A"}, {}},
        {"overlap prints each pair once",
         {"A", "B", "C"},
         {"C", "B", "A", "D"},
         {{"A", "C"}, {"A", "B"}, {"A", "D"}, {"B", "C"}, {"B", "D"}, {"C", "D"}}},
        {"reversed overlap", {"B", "A"}, {"A", "B"}, {{"B", "A"}}},
        {"needle only on one side", {"A", "B"}, {"B"}, {{"A", "B"}}},
        {"repeated lines collapse", {"A", "A", "B"}, {"B", "C", "C"}, {{"A", "B"}, {"A", "C"}, {"B", "C"}}},
        {"empty needle list", {}, {"A", "B"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Thresholds of -1, the lowest the program accepts, keep scores from filtering the pairs,
        // so only the pairing rules are tested.
        const auto r = query({"--c1", "-1", "--c2", "-1"}, c.needles, c.haystack);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> got, expected;
        for (const Line& l : parse(r.out))
            got.push_back(l.paths);
        for (const auto& [n, h] : c.pairs)
            expected.push_back(pair(n, h));
        EXPECT_EQ(got, expected);
    }
}

TEST_F(HashQueryFiles, DefaultThresholdsPrintEveryPair)
{
    const auto r = query({}, {"A"}, {"B", "C", "D"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The default c2 threshold is 0, which only a pair scoring below zero at every offset misses.
    EXPECT_EQ(parse(r.out).size(), 3u) << r.out;
}

TEST_F(HashQueryFiles, BothThresholdsAreInclusiveLowerBounds)
{
    const auto text = [](double v) {
        char buf[32];
        // Nine decimals keep the 1e-7 offsets used below; six would round them away.
        std::snprintf(buf, sizeof buf, "%.9f", v);
        return std::string(buf);
    };
    struct Case
    {
        std::string c1, c2;
        std::vector<std::string> pairs;
    };
    // Thresholds just below the scores of C and D, the weaker pair, let both pairs through.
    // Raising either one 1e-7 above that pair's score drops C D alone, and going above the score
    // of A and B drops everything. One threshold is varied while the other stays at 0, so each is
    // shown to filter on its own.
    const std::vector<Case> cases = {
        {text(cdC1_ - 1e-7), text(cdC2_ - 1e-7), {pair("A", "B"), pair("C", "D")}},
        {text(cdC1_ + 1e-7), "0", {pair("A", "B")}},
        {"0", text(cdC2_ + 1e-7), {pair("A", "B")}},
        {text(abC1_ + 1e-7), "0", {}},
        {"0", text(abC2_ + 1e-7), {}},
    };
    // The table above only holds if C and D are the weaker pair at both levels.
    ASSERT_LT(cdC1_, abC1_);
    ASSERT_LT(cdC2_, abC2_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c1 + " " + c.c2);
        const auto r = query({"--c1", c.c1, "--c2", c.c2}, {"A", "C"}, {"B", "D"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> got;
        for (const Line& l : parse(r.out))
            got.push_back(l.paths);
        EXPECT_EQ(got, c.pairs);
    }
}

TEST_F(HashQueryFiles, PrintsTheScoresOfEachPair)
{
    const auto r = query({"--c1", "0.5", "--c2", "0.5"}, {"A", "C"}, {"B", "D"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = parse(r.out);
    ASSERT_EQ(lines.size(), 2u);
    // Printing six decimals rounds by up to 5e-7; the tolerance adds a little slack for float
    // error.
    EXPECT_NEAR(lines[0].c1, abC1_, 6e-7);
    EXPECT_NEAR(lines[0].c2, abC2_, 6e-7);
    EXPECT_NEAR(lines[1].c1, cdC1_, 6e-7);
    EXPECT_NEAR(lines[1].c2, cdC2_, 6e-7);
}

TEST_F(HashQueryFiles, LevelOneOnlyPrintsTheC2Threshold)
{
    const auto r = query({"--c1", "0.5", "--c2", "0.25", "--level-1-only"}, {"A"}, {"B", "C"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = parse(r.out);
    // C does not reach the c1 threshold of 0.5 against A.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].paths, pair("A", "B"));
    // No second-level score is worked out in this mode, so the column repeats the threshold. 0.25
    // is exact both in binary and in six decimals, which permits an exact comparison.
    EXPECT_EQ(lines[0].c2, 0.25);
}

// Names are used verbatim: relative to the working folder, spaces at either end kept.
TEST_F(HashQueryFiles, PathsWithSpacesAreUsedVerbatim)
{
    const std::string folder = dir_.file("with space");
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(path("A"), folder + "/ lead and trail .tmk");
    std::filesystem::copy_file(path("B"), folder + "/x y.tmk");
    // A decoy: if "x y.tmk" were cut at its space, this file would be opened without an error and
    // the pair would be missing from the output.
    std::filesystem::copy_file(path("C"), folder + "/x");
    writeList(folder + "/needles list.txt", {" lead and trail .tmk"});
    writeList(folder + "/haystack.txt", {"x y.tmk", "x", folder + "/x y.tmk"});
    // The last argument makes the folder the program's working folder, so the relative list name
    // and the relative entries resolve there.
    const auto r = test::run(
        {kHashQuery, "--c1", "0.9", "--c2", "0.9", "needles list.txt", folder + "/haystack.txt"}, folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = parse(r.out);
    // The decoy, a copy of C, stays below 0.9. The other two entries name one file in two
    // spellings and both are printed, because repeats are recognised by the text of the path and
    // not by the file behind it.
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].paths, " lead and trail .tmk x y.tmk");
    EXPECT_EQ(lines[1].paths, " lead and trail .tmk " + folder + "/x y.tmk");
}

void putU32(const std::string& file, std::size_t at, uint32_t v)
{
    // Opening for both reading and writing keeps the existing content; opening for output alone
    // would truncate the file.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(at));
    for (int i = 0; i < 4; ++i)
        f.put(char(uint8_t(v >> (8 * i))));
}

// Full features are read only for files in a pair that passed level 1: damage behind the
// prefix of a file that no needle resembles goes unnoticed until c1 lets it through.
TEST_F(HashQueryFiles, ReadsFullFeaturesOnlyForPairsPassingLevelOne)
{
    std::filesystem::copy_file(path("C"), path("X"));
    // The NaN lands 4096 bytes behind the prefix, so the summary of X still equals that of C and
    // level 1 works as usual.
    putU32(path("X"), kTmkPrefixSize + 4096,
           std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN()));
    // The strict query relies on X staying below its c1 threshold of 0.5.
    ASSERT_LT(level1Score(a_.summary, c_.summary), 0.5);

    const auto strict = query({"--c1", "0.5", "--c2", "0.5"}, {"A"}, {"X", "B"});
    EXPECT_EQ(strict.exitCode, 0) << strict.err;
    EXPECT_EQ(parse(strict.out).size(), 1u);

    // Here X passes level 1, but this mode needs only the summaries, so the damage still goes
    // unnoticed.
    const auto levelOne = query({"--c1", "-1", "--level-1-only"}, {"A"}, {"X", "B"});
    EXPECT_EQ(levelOne.exitCode, 0) << levelOne.err;
    EXPECT_EQ(parse(levelOne.out).size(), 2u);

    // Now X goes on to level 2 and its features are read. The good pair A B is not printed either:
    // a failing run leaves standard output empty.
    const auto loose = query({"--c1", "-1"}, {"A"}, {"X", "B"});
    EXPECT_EQ(loose.exitCode, 1);
    EXPECT_EQ(loose.out, "");
    EXPECT_NE(loose.err.find(path("X")), std::string::npos) << loose.err;
}

TEST_F(HashQueryFiles, ListsWithCrlfEndingsReadLikePlainOnes)
{
    const auto plain = query({"--c1", "-1", "--c2", "-1"}, {"A", "C"}, {"B", "D"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // Two empty outputs would compare equal and prove nothing.
    ASSERT_FALSE(plain.out.empty());
    // writeList adds the line feed, so each entry ends in CR LF.
    const auto crlf = test::run({kHashQuery, "--c1", "-1", "--c2", "-1",
                                 writeList(dir_.file("n-crlf.txt"), {path("A") + "\r", path("C") + "\r"}),
                                 writeList(dir_.file("h-crlf.txt"), {path("B") + "\r", path("D") + "\r"})});
    EXPECT_EQ(crlf.exitCode, 0) << crlf.err;
    EXPECT_EQ(crlf.out, plain.out);
}

TEST_F(HashQueryFiles, BadInputsExitWithOne)
{
    writeBadHashes();
    writeList(dir_.file("empty-line.txt"), {path("A"), "", path("B")});
    // This carriage return is not at the end of the line, so it must stay in the name, and the
    // message must show it.
    writeList(dir_.file("cr.txt"), {path("A") + "\rx"});
    writeList(dir_.file("good.txt"), {path("A")});
    writeList(dir_.file("good2.txt"), {path("B")});
    ASSERT_EQ(::mkfifo(dir_.file("fifo").c_str(), 0600), 0);
    // The link leads to a device that never reaches an end, so reading it whole would not finish.
    // The check has to look at the target and not at the link.
    ASSERT_EQ(::symlink("/dev/zero", dir_.file("zero.tmk").c_str()), 0);

    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::string message; // part of standard error
    };
    const std::string good = dir_.file("good.txt"), good2 = dir_.file("good2.txt");
    // Each call needs its own file name: the whole table is built before the first case runs, so a
    // shared name would leave every case with the last entry written.
    const auto list = [&](const char* name, const std::string& entry) {
        return writeList(dir_.file(name), {entry});
    };
    // Thresholds are checked for range as well as for form. NaN needs a case of its own because it
    // compares false with both limits, so a test for "below -1 or above 1" would let it through.
    // The two "immiscible" cases put the odd hash once in the haystack and once among the needles,
    // since either side can disagree with the other.
    const Case cases[] = {
        {"needle list missing", {dir_.file("none.txt"), good2}, dir_.file("none.txt")},
        {"haystack list missing", {good, dir_.file("none.txt")}, dir_.file("none.txt")},
        {"list is a folder", {dir_.path(), good2}, dir_.path()},
        {"hash missing", {good, list("l1.txt", dir_.file("gone.tmk"))}, dir_.file("gone.tmk")},
        {"hash is junk", {list("l2.txt", dir_.file("junk.tmk")), good2}, dir_.file("junk.tmk")},
        {"hash is cut short", {good, list("l3.txt", dir_.file("short.tmk"))}, dir_.file("short.tmk")},
        {"other periods", {good, list("l4.txt", dir_.file("other.tmk"))}, "immiscible provenances"},
        {"other frame rate", {list("l5.txt", dir_.file("slow.tmk")), good2}, "immiscible provenances"},
        {"empty line", {dir_.file("empty-line.txt"), good2}, "line 2: empty path"},
        {"carriage return inside a name is part of it", {dir_.file("cr.txt"), good2}, path("A") + "\rx"},
        {"unknown option", {"--c3", "1", good, good2}, "unknown option --c3"},
        {"threshold not a number", {"--c1", "high", good, good2}, "--c1 needs a number"},
        {"threshold missing", {good, good2, "--c2"}, "--c2 needs a number"},
        {"threshold NaN", {"--c1", "nan", good, good2}, "--c1 needs a number from -1 to 1"},
        {"threshold infinite", {"--c2", "inf", good, good2}, "--c2 needs a number from -1 to 1"},
        {"threshold above 1", {"--c1", "1.5", good, good2}, "--c1 needs a number from -1 to 1"},
        {"threshold below -1", {"--c2", "-2", good, good2}, "--c2 needs a number from -1 to 1"},
        {"needle list is a FIFO", {dir_.file("fifo"), good2}, "not a regular file"},
        {"hash is a FIFO", {list("l6.txt", dir_.file("fifo")), good2}, "not a regular file"},
        {"hash links to /dev/zero", {good, list("l7.txt", dir_.file("zero.tmk"))}, "not a regular file"},
        {"one list only", {good}, "expected two list files"},
        {"three lists", {good, good2, good}, "expected two list files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv{kHashQuery};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = test::run(argv);
        EXPECT_EQ(r.exitCode, 1);
        // Nothing may reach standard output on failure, or a caller could take partial results for
        // an answer.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// Files are read in parallel, yet the message never depends on which reader finished first: an
// unreadable file outranks a mismatched one, and among equals the first in list order (needles
// then haystack) is named. Forty good hashes around the bad ones keep every reader busy, and put
// them in one folder, which the programs open once and read the files from by name: a failure
// there reads like the full path's.
TEST_F(HashQueryFiles, AmongSeveralBadFilesTheFirstInListOrderIsNamed)
{
    writeBadHashes();
    std::vector<std::string> good;
    const std::string bytesOfC = test::readFile(path("C"));
    for (int i = 0; i < 40; ++i) {
        good.push_back(dir_.file("good" + std::to_string(i) + ".tmk"));
        test::writeText(good.back(), bytesOfC);
    }
    // Good hashes, then the given ones, then good hashes again.
    const auto among = [&](std::vector<std::string> names) {
        std::vector<std::string> out(good.begin(), good.begin() + 20);
        for (const auto& n : names)
            out.push_back(n.find('/') == std::string::npos ? dir_.file(n + ".tmk") : n);
        out.insert(out.end(), good.begin() + 20, good.end());
        return out;
    };
    const std::string mismatch = "immiscible provenances: ";

    struct Case
    {
        const char* name;
        std::vector<std::string> needles, haystack;
        std::string message;  // part of standard error
        std::string notNamed; // a bad file the message must not name
    };
    // The first file in list order sets the parameters that the others must match. That is good[0]
    // in the "slow" and "other" case, so slow.tmk is the first mismatch. When other.tmk itself
    // comes first, the roles turn round and good[0] is named as the odd one. In the outranking
    // case other.tmk stands among the needles, ahead of junk.tmk in the haystack, yet the
    // unreadable file wins.
    const Case cases[] = {
        {"two unreadable needles",
         among({"junk", "short"}),
         {path("B")},
         dir_.file("junk.tmk") + ": ",
         dir_.file("short.tmk")},
        {"needle before haystack",
         {path("A"), dir_.file("short.tmk")},
         among({"junk"}),
         dir_.file("short.tmk") + ": file size",
         dir_.file("junk.tmk")},
        {"unreadable outranks an earlier mismatch", among({"other"}), among({"junk"}),
         dir_.file("junk.tmk") + ": file size", "immiscible"},
        {"first file unreadable",
         {dir_.file("junk.tmk")},
         among({"short"}),
         dir_.file("junk.tmk") + ": ",
         dir_.file("short.tmk")},
        {"first mismatch named",
         among({"slow", "other"}),
         {path("B")},
         mismatch + dir_.file("slow.tmk") + " was not hashed like " + good[0],
         dir_.file("other.tmk")},
        {"missing file among many in one folder",
         among({"gone"}),
         {path("B")},
         dir_.file("gone.tmk") + ": cannot open: No such file or directory",
         "immiscible"},
        {"folder that is a file",
         {path("A")},
         {path("A") + "/1.tmk", path("A") + "/2.tmk", path("A") + "/3.tmk", path("A") + "/4.tmk"},
         path("A") + "/1.tmk: cannot open: Not a directory",
         "2.tmk"},
        {"first file sets the parameters",
         {dir_.file("other.tmk")},
         among({}),
         mismatch + good[0] + " was not hashed like " + dir_.file("other.tmk"),
         "good1.tmk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order in which readers finish can differ from run to run, so each case is run three
        // times.
        for (int repeat = 0; repeat < 3; ++repeat) {
            const auto r = query({"--c1", "0.5"}, c.needles, c.haystack);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            // Naming the right file is not enough; the message must also leave out the one that
            // would show a wrong choice.
            EXPECT_EQ(r.err.find(c.notNamed), std::string::npos) << r.err;
        }
    }
}

// The level-1 scores of a mid-sized query, haystack spanning several blocks and needles partly
// inside it, against each pair scored on its own from the summaries.
TEST(HashQuery, LevelOneMatchesEveryPairScoredOnItsOwn)
{
    test::TempDir dir;
    std::mt19937_64 rng(5);
    std::vector<std::string> files;
    std::vector<TmkSummary> summaries;
    for (int i = 0; i < 110; ++i) {
        files.push_back(dir.file("h" + std::to_string(i) + ".tmk"));
        // Few shared directions, so that many pairs score near the threshold and above it.
        summaries.push_back(synthetic::randomSummary(rng, 1.0, uint64_t(i % 3)));
        synthetic::writeSummaryFile(files.back(), summaries.back());
    }
    // Haystack: 100 files (three full blocks of 32 and a partial one). Needles: 15 files from
    // inside the haystack in another order, and 10 that are only needles.
    std::vector<std::size_t> hay, needles;
    for (std::size_t i = 0; i < 100; ++i)
        hay.push_back(i);
    // Gives 96, 90, and so on down to 12: all inside the haystack and in descending order,
    // opposite to the haystack's own.
    for (std::size_t i = 0; i < 15; ++i)
        needles.push_back(96 - 6 * i);
    for (std::size_t i = 100; i < 110; ++i)
        needles.push_back(i);
    std::vector<std::string> needlePaths, hayPaths;
    for (std::size_t n : needles)
        needlePaths.push_back(files[n]);
    for (std::size_t h : hay)
        hayPaths.push_back(files[h]);
    const std::string c1 = "0.400000";
    const auto r =
        test::run({kHashQuery, "--level-1-only", "--c1", c1, writeList(dir.file("n.txt"), needlePaths),
                   writeList(dir.file("h.txt"), hayPaths)});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::string expected;
    std::set<std::pair<std::size_t, std::size_t>> considered;
    std::size_t count = 0;
    for (std::size_t n : needles) {
        for (std::size_t h : hay) {
            // Skips a file paired with itself and a pair already met with the roles swapped. The
            // 25 * 100 combinations lose 15 self pairs and 15 * 14 / 2 = 105 repeats, which leaves
            // 2380.
            if (n == h || considered.count({h, n}))
                continue;
            // Recorded before the score is checked, so the swapped pair is skipped whether or not
            // this one is printed.
            considered.insert({n, h});
            const double score = level1Score(summaries[n], summaries[h]);
            if (score < 0.4)
                continue;
            char line[64];
            // The second column is the c2 threshold, left at its default of 0. The paths are
            // appended outside the buffer because their length is not bounded by it.
            std::snprintf(line, sizeof line, "%.6f 0.000000 ", score);
            expected += line + files[n] + " " + files[h] + "\n";
            ++count;
        }
    }
    // Of the 2380 pairs some must pass and some must fail; these limits keep the threshold from
    // becoming meaningless if the synthetic data changes.
    ASSERT_GE(count, 200u);
    ASSERT_LE(count, 2000u);
    // Comparing the whole text checks the order, the rounding and the absence of extra lines at
    // once.
    EXPECT_EQ(r.out, expected);
}

} // namespace
} // namespace tmk
