// The model manifest body as the model page reads it, under a JSON or an HTML media type.
// Any body gives an error or packages; those for this machine are a part of them, in order.

#include "FuzzSupport.h"
#include "semantic/ModelManifest.h"

using namespace vizeru;
using vizeru::fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the media type the server claimed.
    if (size == 0)
        return 0;
    const QString mediaType = data[0] & 1 ? QStringLiteral("text/html") : QStringLiteral("application/json");
    ModelManifest manifest;
    try {
        manifest = parseManifestBody(fuzz::bytesOf(data + 1, size - 1), mediaType);
    } catch (const VizeruError&) {
        return 0;
    }
    require(!mediaType.contains(QLatin1String("html")));
    for (const ModelPackage& p : manifest.packages) {
        require(p.sha256 == p.sha256.toLower());
        modelLabel(p.id, &p, nullptr, true);
        modelLabel(p.id, &p, nullptr, false);
        displayPlatform(p.platform);
        displayArchitecture(p.arch);
    }
    const QList<ModelPackage> mine = filterForHost(manifest.packages);
    qsizetype at = 0;
    for (const ModelPackage& p : mine) {
        while (at < manifest.packages.size() && !(manifest.packages[at] == p))
            ++at;
        require(at < manifest.packages.size());
        require(p.platform == QLatin1String(kModelPlatform));
        ++at;
    }
    return 0;
}
