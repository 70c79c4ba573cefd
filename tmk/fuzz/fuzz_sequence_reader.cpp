// libFuzzer target for the frame-sequence reader and the alignment that reads its result. Any
// input must give a TmkError or a sequence that encodes back to exactly the input bytes and
// aligns with itself completely; never a crash, a sanitizer report or a large allocation.

#include "FrameSequence.h"
#include "SequenceMatch.h"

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
    try {
        const tmk::FrameSequence s = tmk::decodeSequence(std::span<const uint8_t>(data, size));
        const std::vector<uint8_t> again = tmk::encodeSequence(s);
        require(again.size() == size && std::memcmp(again.data(), data, size) == 0);
        // Long inputs would spend the run in the quadratic alignment; the reader is the target.
        if (s.size() <= 512) {
            tmk::SequenceMatchOptions o;
            o.tryMirrored = true;
            const tmk::SequenceMatch m = tmk::matchSequences(s, s, o);
            require(m.agreeing == m.shorterSeconds);
            require(m.shorterSeconds == 0 || m.accepted);
        }
    } catch (const tmk::TmkError&) {
    }
    return 0;
}
