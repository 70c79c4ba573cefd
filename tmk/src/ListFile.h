#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tmk {

// Longest path a list line may hold; longer ones cannot be opened anyway.
inline constexpr std::size_t kMaxListLine = 4096;

// A list file holds one path per line. Only the line feed ending a line is removed: no trimming,
// no carriage-return stripping, so any name (spaces included) survives. An empty line, a NUL
// byte or an over-long line is an error (TmkError). Repeated paths keep their first position.
std::vector<std::string> parseListFile(std::string_view content);

std::vector<std::string> readListFile(const std::string& path);

} // namespace tmk
