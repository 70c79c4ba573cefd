#pragma once

#include <QByteArray>

namespace vizeru {

// Nesting a stored JSON text may hold. Parsing, copying and writing back a document nested
// far deeper than any we write recurses once per level and can exhaust the stack.
inline constexpr int kMaxJsonDepth = 256;

// Whether the arrays and objects of a JSON text nest at most maxDepth levels (strings and
// their escapes skipped). Says nothing else about validity: the parser still decides that.
bool jsonNestingWithin(const QByteArray& text, int maxDepth = kMaxJsonDepth);

} // namespace vizeru
