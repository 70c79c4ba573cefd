// libFuzzer target for the .tmk readers. Any input must give a TmkError or a hash that encodes
// back to exactly the input bytes; never a crash, a sanitizer report or a large allocation.

#include "Level1.h"
#include "Level2Scorer.h"
#include "TmkFile.h"

#include <cmath>
#include <cstring>

namespace {

void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);

    // Level 1 reads only the prefix of a file of the right size.
    try {
        const tmk::TmkSummary s = tmk::decodeTmkSummary(bytes, tmk::kTmkFileSize);
        const std::vector<uint8_t> prefix = tmk::encodeTmkSummary(s);
        require(size >= prefix.size() && std::memcmp(prefix.data(), data, prefix.size()) == 0);
        const double c1 = tmk::level1Score(s, s);
        require(c1 == 0.0 || std::fabs(c1 - 1.0) < 1e-9);
    } catch (const tmk::TmkError&) {
    }

    try {
        const tmk::TmkFeatures f = tmk::decodeTmk(bytes);
        const std::vector<uint8_t> again = tmk::encodeTmk(f);
        require(again.size() == size && std::memcmp(again.data(), data, size) == 0);
        if (f.summary.periods == tmk::kPeriods) {
            static const tmk::Level2Scorer scorer;
            require(std::isfinite(scorer.score(f, f)));
        }
    } catch (const tmk::TmkError&) {
    }
    return 0;
}
