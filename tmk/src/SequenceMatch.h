#pragma once

#include "FrameSequence.h"

namespace tmk {

struct SequenceMatchOptions
{
    // Two seconds agree when their hashes differ in at most this many bits (measured on
    // generated copies and unrelated clips: see README.md).
    int maxDistance = 22;
    // Shares of informative seconds that must agree: of the shorter file, and of the longer.
    double shorterShare = 0.7;
    double longerShare = 0.5;
    // Playing speeds of one file against the other that are tried (the duration gate bounds them).
    double minSpeed = 1.0;
    double maxSpeed = 1.0;
    // Seconds whose quality is below this hold too little picture to count either way.
    int minQuality = 2;
    // Also try the mirrored pictures of the second sequence.
    bool tryMirrored = false;
};

// The best straight alignment b(t) = offset + speed * t between the seconds of two sequences.
struct SequenceMatch
{
    bool accepted = false;
    bool mirrored = false;  // found with the second sequence mirrored
    int agreeing = 0;       // seconds that agree along the alignment
    int shorterSeconds = 0; // informative seconds of the shorter sequence
    int longerSeconds = 0;
    double speed = 1.0;
    double offset = 0; // seconds: time in b minus time in a at a's start
    // The agreeing stretch, first to last agreeing second, in each file's own time (seconds).
    double aFrom = 0, aTo = 0;
    double bFrom = 0, bTo = 0;
};

// Aligns a and b in time and counts the seconds that agree in order. Accepted when the agreeing
// seconds are at least shorterShare of the shorter sequence's informative seconds and
// longerShare of the longer's. Sequences without an informative second never match.
SequenceMatch matchSequences(const FrameSequence& a, const FrameSequence& b,
                             const SequenceMatchOptions& options);

} // namespace tmk
