// The metadata file kept beside each video hash. Any file gives nothing or a record that,
// written again, reads back the same (the tool commit is read but never written).

#include "FuzzSupport.h"
#include "perception/TmkMetadata.h"

using namespace vizeru;
using vizeru::fuzz::require;

namespace {

QString file;
QString rewritten;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    file = fuzz::scratchFolder() + QStringLiteral("/video.json");
    rewritten = fuzz::scratchFolder() + QStringLiteral("/rewritten.json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::writeFile(file, fuzz::bytesOf(data, size));
    const std::optional<TmkMetadata> metadata = readTmkMetadata(file);
    if (!metadata)
        return 0;
    fuzz::writeFile(rewritten, tmkMetadataJson(*metadata));
    std::optional<TmkMetadata> again = readTmkMetadata(rewritten);
    require(again.has_value());
    again->tmkToolCommit = metadata->tmkToolCommit;
    require(*again == *metadata);
    return 0;
}
