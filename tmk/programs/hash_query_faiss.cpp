// hash-query-faiss [--c1 X] [--c2 Y] NEEDLES HAYSTACK
//
// hash-query with level 1 answered by a FAISS index. A haystack below the index's minimum size
// ends with exit code 2 and "below minimum size for faiss", so callers can fall back to
// hash-query.

#include "FaissSearch.h"

int main(int argc, char** argv)
{
    tmk::FaissSearch search;
    return tmk::runHashQuery("hash-query-faiss", argc, argv, search);
}
