#pragma once

#include "AverageTable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tmk {

struct QueryOptions
{
    double c1 = -1.0; // every pair, as the reference query tool
    double c2 = 0.0;
    bool level1Only = false;
    std::string needles;
    std::string haystack;
};

// Parses "[--c1 X] [--c2 Y] [--level-1-only] NEEDLES HAYSTACK"; nullopt with error set on a
// bad command line (error empty for --help).
std::optional<QueryOptions> parseQueryOptions(int argc, char** argv, std::string& error);

// Level 1: which haystack hashes may reach c1 with each needle.
class CandidateSearch
{
public:
    virtual ~CandidateSearch() = default;
    // Called once the lists are read and before any hash file is opened, with the number of
    // distinct haystack paths. A non-zero result ends the program with that exit code.
    virtual int refuse(std::size_t /*haystackCount*/) { return 0; }
    // Whether the search reads AverageTable::unitFloats().
    virtual bool wantsUnitFloats() const { return false; }
    // The haystack is rows 0 .. haystackRows - 1 of the table, in haystack-list order; needle i
    // is row needleRows[i]. For each needle, haystack rows in ascending order. Extra candidates
    // are harmless (every one is rescored exactly); a missing one is a lost pair.
    virtual std::vector<std::vector<uint32_t>> search(const AverageTable& table,
                                                      const std::vector<uint32_t>& needleRows,
                                                      std::size_t haystackRows, double c1) = 0;
};

// Scores every needle against every haystack hash.
class ExactSearch final : public CandidateSearch
{
public:
    std::vector<std::vector<uint32_t>> search(const AverageTable& table,
                                              const std::vector<uint32_t>& needleRows,
                                              std::size_t haystackRows, double c1) override;
};

// The whole query program: prints "c1 c2 needle haystack" per passing pair (6 decimals) in
// needle-list order then haystack-list order, never a path against itself, and a pair whose two
// files are in both lists only once. Returns the exit code: 0, or 1 for a bad command line, an
// unreadable list or hash file, or hashes made with different parameters.
int runHashQuery(const char* program, int argc, char** argv, CandidateSearch& search);

// Runs fn(0) ... fn(n - 1) on up to `threads` threads (0: one per core).
void parallelFor(std::size_t n, const std::function<void(std::size_t)>& fn, std::size_t threads = 0);

} // namespace tmk
