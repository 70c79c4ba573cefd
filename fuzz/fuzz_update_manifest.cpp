// The update manifest body as the update check reads it. Any body gives an error, nothing, or
// an offer of a version newer than ours.

#include "FuzzSupport.h"
#include "common/VizeruError.h"
#include "update/UpdateInfo.h"

using namespace vizeru;
using vizeru::fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString local = QString::fromLatin1(kAppVersion);
    std::optional<UpdateInfo> offer;
    try {
        offer = updateOffer(fuzz::bytesOf(data, size), local);
    } catch (const VizeruError&) {
        return 0;
    }
    if (!offer)
        return 0;
    require(!offer->version.isEmpty());
    // The version order is strict: an offer is newer than ours, never also older.
    require(isNewerVersion(offer->version, local) && !isNewerVersion(local, offer->version));
    return 0;
}
