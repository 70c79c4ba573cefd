// An entry of the CLIP embedding cache family as the semantic step reads it back. Any file
// gives nothing or a result that, stored again, loads back the same.

#include "FuzzSupport.h"
#include "cache/AnalysisCache.h"
#include "semantic/ClipEmbedding.h"

#include <cmath>

using namespace vizeru;
using vizeru::fuzz::require;

namespace {

const QString kVideo = QStringLiteral("/videos/a.mp4");
constexpr qint64 kSize = 1000;
constexpr qint64 kMtime = 2000;
AnalysisCache* cache = nullptr;
ClipEmbeddingCache* clips = nullptr;
ClipEmbeddingParams params{8, QStringLiteral("clip-vit-base-patch32@1.0.0|model/clip.onnx")};
QString entry;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    cache = new AnalysisCache(nullptr, fuzz::scratchFolder() + QStringLiteral("/cache"));
    clips = new ClipEmbeddingCache(*cache);
    entry = clips->entryFile(kVideo, kSize, kMtime, params);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::writeFile(entry, fuzz::packedEntry(fuzz::bytesOf(data, size)));
    const std::optional<ClipEmbeddingResult> result = clips->load(kVideo, kSize, kMtime, params);
    if (!result)
        return 0;
    for (const double v : result->vector)
        require(std::isfinite(v));

    clips->store(kVideo, kSize, kMtime, params, *result);
    const std::optional<ClipEmbeddingResult> again = clips->load(kVideo, kSize, kMtime, params);
    require(again.has_value());
    require(*again == *result);
    return 0;
}
