/*
 * Scans the text once with a counter instead of recursing, so deep nesting costs no stack here.
 */
#include "common/JsonDepth.h"

namespace vizeru {

bool jsonNestingWithin(const QByteArray& text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // An escape covers just the next byte, so an escaped quote does not close the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With maxDepth 2, the third "[" of "[[[" returns false.
            if (++depth > maxDepth)
                return false;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace vizeru
