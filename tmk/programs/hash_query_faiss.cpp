// hash-query-faiss [--c1 X] [--c2 Y] NEEDLES HAYSTACK
//
// hash-query with level 1 answered by a FAISS index. A haystack too small to train the index
// ends with exit code 2 and "below minimum size for faiss", so callers can fall back to
// hash-query.

#include "FaissSearch.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    tmk::FaissSearch search;
    // Measurement hook: a fixed number of probed lists.
    if (const char* probes = std::getenv("TMK_FAISS_NPROBE"))
        search.setProbes(std::size_t(std::strtoul(probes, nullptr, 10)));
    return tmk::runHashQuery("hash-query-faiss", argc, argv, search);
}
