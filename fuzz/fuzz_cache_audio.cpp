// An entry of the audio-fingerprint cache family. Any file gives nothing or a result whose
// entry, written again, reads back as the same result.

#include "FuzzSupport.h"
#include "audio/AudioFingerprint.h"
#include "cache/AnalysisCache.h"

using namespace vizeru;
using vizeru::fuzz::require;

namespace {

constexpr qint64 kSize = 1000;
constexpr qint64 kMtime = 2000;
QString entry;
QString rewritten;
QString tag;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    entry = fuzz::scratchFolder() + QStringLiteral("/entry.json.gz");
    rewritten = fuzz::scratchFolder() + QStringLiteral("/rewritten.json.gz");
    tag = audioParamsVersion(AudioFingerprintParams{});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::writeFile(entry, fuzz::packedEntry(fuzz::bytesOf(data, size)));
    const std::optional<AudioFingerprintResult> result = readAudioEntry(entry, tag, kSize, kMtime);
    if (!result)
        return 0;
    require(result->cachedParamsVersion == tag);
    require(result->cachedFileSize == kSize && result->cachedFileMtimeMs == kMtime);

    AnalysisCache::writeEntry(rewritten, audioEntryJson(*result, tag, kSize, kMtime));
    const std::optional<AudioFingerprintResult> again = readAudioEntry(rewritten, tag, kSize, kMtime);
    require(again.has_value());
    require(*again == *result);
    return 0;
}
