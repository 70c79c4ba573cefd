#pragma once

#include "TmkTypes.h"

#include <span>
#include <string>

namespace tmk {

// Little-endian layout: 32-byte header ("TMK1" "FVEC" "PDQF", fps, P, m, d, frame count), the P
// periods, the m weights, the d-float average, then the cosine and the sine blocks.
inline constexpr std::size_t kTmkHeaderSize = 32;
inline constexpr std::size_t kTmkPrefixSize =
    kTmkHeaderSize + 4 * (kPeriodCount + kWeightCount + kFeatureDim); // 1,200: all that level 1 needs
inline constexpr std::size_t kTmkFileSize = kTmkPrefixSize + 8 * kTrigFeatureCount; // 263,344

std::vector<uint8_t> encodeTmk(const TmkFeatures& features);
// Just the prefix (kTmkPrefixSize bytes).
std::vector<uint8_t> encodeTmkSummary(const TmkSummary& summary);

// Decoders validate everything they read and allocate only the fixed sizes above, so a hostile
// file costs no more than a good one. fileSize is the size of the whole file the bytes come from.
TmkSummary decodeTmkSummary(std::span<const uint8_t> bytes, std::size_t fileSize);
TmkFeatures decodeTmk(std::span<const uint8_t> bytes);

// Reads only the prefix (with read-ahead switched off, so a cold cache fetches one page).
TmkSummary readTmkSummary(const std::string& path);
// The same for a path relative to an open folder (openat); AT_FDCWD for the working folder.
TmkSummary readTmkSummaryAt(int folder, const char* path);
TmkFeatures readTmkFeatures(const std::string& path);

// Writes the whole encoding to an open file descriptor; throws TmkError on a short or failed write.
void writeTmk(int fd, const TmkFeatures& features);

} // namespace tmk
