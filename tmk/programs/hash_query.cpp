// hash-query [--c1 X] [--c2 Y] NEEDLES HAYSTACK
//
// Prints "c1 c2 needle haystack" for every pair of TMK+PDQF hashes that reaches both thresholds.

#include "HashQuery.h"

int main(int argc, char** argv)
{
    tmk::ExactSearch search;
    return tmk::runHashQuery("hash-query", argc, argv, search);
}
