// The embedding script's output, as the semantic step reads a finished run. Any text gives a
// usable embedding of finite numbers or a failure that says why.

#include "FuzzSupport.h"
#include "semantic/ClipEmbedding.h"

#include <cmath>

using namespace vizeru;
using vizeru::fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const ClipEmbeddingResult r = interpretHelperOutcome(0, text, QString());
    if (r.status == ClipEmbeddingStatus::ok) {
        require(r.usable());
        for (const double v : r.vector)
            require(std::isfinite(v));
    } else {
        require(r.error && !r.error->isEmpty());
        require(r.vector.isEmpty());
    }
    return 0;
}
