// The length and video track read from a container's own headers (MP4 family, Matroska). Any
// bytes give an answer within bounds, the same whether they are read from memory or from a file.

#include "FuzzSupport.h"
#include "thumbnails/ContainerDuration.h"

using namespace vizeru;
using vizeru::fuzz::require;

namespace {

QString file;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    file = fuzz::scratchFolder() + QStringLiteral("/video.mp4");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const ContainerFacts facts = parseContainerFacts(bytes);
    if (facts.durationMs)
        require(*facts.durationMs > 0 && *facts.durationMs <= kMaxContainerDurationMs);
    fuzz::writeFile(file, bytes);
    require(readContainerFacts(file) == facts);
    return 0;
}
