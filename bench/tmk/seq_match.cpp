// seq-match: verifies pairs of frame-sequence files as the visual method does and prints what
// the alignment found, plus the distribution of bit distances along it, to choose thresholds.
//   seq-match [--max-distance N] [--mirror] A.seq B.seq [C.seq D.seq ...]
//   -> "A B accepted=1 agree=12/13/13 offset=+1.80 speed=1.000 a=0.0-13.0 b=1.8-14.8
//       mirrored=0 dist(min/med/max)=3/9/21 nearest-unrelated=..."

#include "FrameSequence.h"
#include "SequenceMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    tmk::SequenceMatchOptions options;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--max-distance" && i + 1 < argc)
            options.maxDistance = std::stoi(argv[++i]);
        else if (arg == "--mirror")
            options.tryMirrored = true;
        else
            files.push_back(arg);
    }
    if (files.empty() || files.size() % 2 != 0) {
        std::fprintf(stderr, "usage: seq-match [--max-distance N] [--mirror] A.seq B.seq ...\n");
        return 1;
    }
    for (std::size_t p = 0; p < files.size(); p += 2) {
        try {
            const tmk::FrameSequence a = tmk::readSequence(files[p]);
            const tmk::FrameSequence b = tmk::readSequence(files[p + 1]);
            tmk::SequenceMatchOptions o = options;
            const double ratio = double(b.size()) / double(std::max<std::size_t>(a.size(), 1));
            o.minSpeed = std::clamp(std::min(1.0, ratio), 0.5, 1.0);
            o.maxSpeed = std::clamp(std::max(1.0, ratio), 1.0, 2.0);
            const tmk::SequenceMatch m = tmk::matchSequences(a, b, o);
            // Distances at the nearest second along the found alignment, every second of a.
            std::vector<int> along;
            for (std::size_t k = 0; k < a.size(); ++k) {
                const auto j =
                    (long long)std::llround(m.offset + m.aFrom * (1 - m.speed) + m.speed * double(k));
                if (j >= 0 && j < (long long)b.size()) {
                    const tmk::FrameHash h =
                        m.mirrored ? b.mirrored[std::size_t(j)] : b.hashes[std::size_t(j)];
                    along.push_back(tmk::hammingDistance(a.hashes[k], h));
                }
            }
            std::sort(along.begin(), along.end());
            int quality = 255;
            for (const auto* s : {&a, &b})
                for (uint8_t q : s->quality)
                    quality = std::min<int>(quality, q);
            std::printf("%s %s accepted=%d agree=%d/%d/%d offset=%+.2f speed=%.3f a=%.1f-%.1f b=%.1f-%.1f "
                        "mirrored=%d dist=%d/%d/%d minq=%d\n",
                        files[p].c_str(), files[p + 1].c_str(), int(m.accepted), m.agreeing, m.shorterSeconds,
                        m.longerSeconds, m.offset, m.speed, m.aFrom, m.aTo, m.bFrom, m.bTo, int(m.mirrored),
                        along.empty() ? -1 : along.front(), along.empty() ? -1 : along[along.size() / 2],
                        along.empty() ? -1 : along.back(), quality);
        } catch (const std::exception& e) {
            std::printf("%s %s error: %s\n", files[p].c_str(), files[p + 1].c_str(), e.what());
        }
    }
    return 0;
}
