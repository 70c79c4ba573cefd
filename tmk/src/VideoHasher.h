#pragma once

#include "FrameSequence.h"
#include "TmkTypes.h"

#include <functional>
#include <string>
#include <sys/types.h>

namespace tmk {

// The ffmpeg argument vector: 64x64 rgb24 frames at a constant 15 fps on standard output.
std::vector<std::string> ffmpegArguments(const std::string& ffmpeg, const std::string& video);

// Runs ffmpeg on the video and folds its frames into TMK+PDQF features. Decoding and hashing
// overlap: one thread drains the pipe while the caller's thread computes. Throws
// std::runtime_error with a one-line reason when ffmpeg cannot start or fails, when no frame
// arrives, or when the output ends inside a frame. onStart receives the child's pid (for signal
// handlers) and is called with -1 once the child has been reaped. When sequence is given it
// receives the per-second hashes of the same frames.
TmkFeatures hashVideo(const std::string& ffmpeg, const std::string& video,
                      const std::function<void(pid_t)>& onStart = {}, FrameSequence* sequence = nullptr);

} // namespace tmk
