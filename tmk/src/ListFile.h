#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tmk {

// Longest path a list line may hold; longer ones cannot be opened anyway.
inline constexpr std::size_t kMaxListLine = 4096;

// Largest list file read: a million paths of the longest length would not fit, but far more
// lists than any run writes do.
inline constexpr std::size_t kMaxListFileBytes = 256u << 20;

// A list file holds one path per line. Only the line ending is removed, a line feed or a
// carriage return with line feed (lists written on Windows): no trimming, so any name (spaces
// included) survives. An empty line, a NUL byte or an over-long line is an error (TmkError).
// Repeated paths keep their first position.
std::vector<std::string> parseListFile(std::string_view content);

// Only a regular file is read (a FIFO or device is an error at once, never a wait), and at most
// kMaxListFileBytes of it.
std::vector<std::string> readListFile(const std::string& path);

} // namespace tmk
