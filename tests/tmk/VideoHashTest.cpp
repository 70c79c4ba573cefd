// video-hash as the application runs it: the real ffmpeg on the sample videos (checked against
// the reference hashes), and small stand-in ffmpeg scripts for every way a run can fail.

#include "ChildProcess.h"
#include "FrameSequence.h"
#include "Level1.h"
#include "Level2Scorer.h"
#include "TmkFile.h"
#include "TmkTestSupport.h"
#include "VideoHasher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace tmk {
namespace {

const std::string kVideoHash = TMK_VIDEO_HASH;
const std::string kFfmpeg = TMK_FFMPEG;

// Hashes of the sample videos made by our video-hash, shared by the tests of this file.
class OurHashes
{
public:
    // Runs video-hash on the first request for a name and answers later ones from the cache.
    // References stay valid while other names are added, because std::map does not move its
    // elements. A failed run throws before anything is stored, so the next request tries again.
    static const TmkFeatures& of(const std::string& name)
    {
        static test::TempDir dir("tmk-hashes");
        static std::map<std::string, TmkFeatures> cache;
        auto it = cache.find(name);
        if (it == cache.end()) {
            const std::string out = dir.file(name + ".tmk");
            const auto r = test::run({kVideoHash, "-f", kFfmpeg, "-i", test::sampleVideo(name), "-o", out});
            if (r.exitCode != 0)
                throw std::runtime_error("video-hash failed on " + name + ": " + r.err);
            it = cache.emplace(name, readTmkFeatures(out)).first;
        }
        return it->second;
    }
};

class SampleVideo : public testing::TestWithParam<const char*>
{
};

TEST_P(SampleVideo, HashMatchesTheReferenceHash)
{
    const std::string name = GetParam();
    test::TempDir dir;
    const std::string out = dir.file("hash.tmk");
    const auto r = test::run({kVideoHash, "-f", kFfmpeg, "-i", test::sampleVideo(name), "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test::filesIn(dir.path()), std::vector<std::string>{"hash.tmk"}); // no temporary left
    EXPECT_EQ(std::filesystem::file_size(out), kTmkFileSize);

    const TmkFeatures ours = readTmkFeatures(out);
    const TmkFeatures reference = readTmkFeatures(test::sampleHash(name));
    // Frame counts must agree exactly, whereas the features are compared by score, so small
    // differences in decoded pixels are tolerated.
    EXPECT_EQ(ours.summary.frameCount, reference.summary.frameCount);
    EXPECT_TRUE(compatible(ours.summary, reference.summary));
    EXPECT_GE(level1Score(ours.summary, reference.summary), 0.99);
    EXPECT_GE(Level2Scorer().score(ours, reference), 0.99);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SampleVideo,
                         testing::Values("chair-19-sd-bar", "chair-20-sd-bar", "chair-22-sd-grey-bar",
                                         "chair-22-sd-sepia-bar", "chair-22-with-large-logo-bar",
                                         "chair-22-with-small-logo-bar", "chair-orig-22-sd-bar",
                                         "doorknob-hd-no-bar", "pattern-hd-no-bar", "pattern-longer-no-bar",
                                         "pattern-sd-grey-bar", "pattern-sd-with-large-logo-bar",
                                         "pattern-sd-with-small-logo-bar"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in parameter
                             // names, so "chair-19-sd-bar" becomes "chair_19_sd_bar".
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

TEST(VideoHash, OddDimensionsAreSquashedLikeAnyOther)
{
    test::TempDir dir;
    const std::string out = dir.file("odd.tmk");
    const auto r =
        test::run({kVideoHash, "-f", kFfmpeg, "-i", test::sampleVideo("test-padded-dimensions"), "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GT(readTmkSummary(out).frameCount, 0);
}

// A smaller re-encode in another codec is still the same video; other content is not.
TEST(VideoHash, ReencodeMatchesAndOtherContentDoesNot)
{
    test::TempDir dir;
    // The space in the name also shows that the path reaches ffmpeg as one argument.
    const std::string small = dir.file("chair small.avi");
    // A height of -2 lets ffmpeg keep the aspect ratio and choose an even number.
    const auto enc =
        test::run({kFfmpeg, "-nostdin", "-loglevel", "error", "-i", test::sampleVideo("chair-19-sd-bar"),
                   "-vf", "scale=240:-2", "-c:v", "mpeg4", "-q:v", "6", "-an", "-y", small});
    ASSERT_EQ(enc.exitCode, 0) << enc.err;
    const std::string out = dir.file("small.tmk");
    const auto r = test::run({kVideoHash, "-f", kFfmpeg, "-i", small, "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const Level2Scorer scorer;
    const TmkFeatures reencoded = readTmkFeatures(out);
    const TmkFeatures& original = OurHashes::of("chair-19-sd-bar");
    // The bound is lower than the 0.99 used against the reference hashes, since scaling and a
    // lossy codec change the pixels. Other content must stay below 0.7, which leaves a clear gap
    // between the two groups.
    EXPECT_GE(level1Score(original.summary, reencoded.summary), 0.9);
    EXPECT_GE(scorer.score(original, reencoded), 0.9);

    for (const char* other : {"doorknob-hd-no-bar", "pattern-hd-no-bar"})
        EXPECT_LT(scorer.score(original, OurHashes::of(other)), 0.7) << other;
}

// What the stand-in ffmpeg does, and what video-hash must say about it.
struct Failure
{
    const char* name;
    // Besides shell code this may hold "<missing>" or "<not executable>". The test turns these
    // into a path that does not exist and a file without execute permission.
    std::string ffmpegScript;         // empty: the real ffmpeg
    std::string input;                // relative to the test folder unless absolute
    std::string output;               // relative to the test folder
    const char* reason;               // part of the one-line message
    std::string sequence = "out.seq"; // the frame-sequence output, relative to the test folder
};

class VideoHashFailure : public testing::TestWithParam<Failure>
{
};

// The folder is filled first, then listed, then video-hash runs once and the folder is listed
// again. Whatever stage the run fails at, both listings must be equal.
TEST_P(VideoHashFailure, LeavesNoFileAndExplainsInOneLine)
{
    const Failure& f = GetParam();
    test::TempDir dir;
    test::writeText(dir.file("notes.txt"), "this is not a video\n");
    // These folders occupy names that some cases use as output, so the finished file cannot take
    // its place there.
    std::filesystem::create_directory(dir.file("taken.tmk"));
    std::filesystem::create_directory(dir.file("taken.seq"));
    // A short audio-only file.
    if (f.input == "tone.wav") {
        const auto r = test::run({kFfmpeg, "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "sine=duration=0.3", dir.file("tone.wav")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    std::string ffmpeg = kFfmpeg;
    if (f.ffmpegScript == "<missing>") {
        ffmpeg = dir.file("no-such-ffmpeg");
    } else if (f.ffmpegScript == "<not executable>") {
        ffmpeg = dir.file("plain-file");
        // Written with writeText and not writeScript, so the content is a valid script but the
        // execute bit is missing.
        test::writeText(ffmpeg, "#!/bin/sh\nexit 0\n");
    } else if (!f.ffmpegScript.empty()) {
        ffmpeg = dir.file("fake-ffmpeg");
        test::writeScript(ffmpeg, f.ffmpegScript);
    }
    // Taken after every input and script is in place, so a later difference can only come from the
    // run itself.
    const auto before = test::filesIn(dir.path());

    // Absolute paths such as /dev/null are used as they are. An empty input stays empty, and the
    // -i option is then left out of the arguments below.
    const std::string input = f.input.empty() || f.input[0] == '/' ? f.input : dir.file(f.input);
    const std::string output = dir.file(f.output);
    const std::string sequence = dir.file(f.sequence);
    std::vector<std::string> argv = {kVideoHash, "-f", ffmpeg, "-i", input, "-o", output, "-s", sequence};
    if (f.input.empty())
        argv = {kVideoHash, "-f", ffmpeg, "-o", output, "-s", sequence};
    const auto r = test::run(argv);

    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    // This has to come before the line check: for an empty string, find gives npos and size() - 1
    // wraps around to the same value, so the comparison would pass.
    ASSERT_FALSE(r.err.empty());
    // The first line feed must also be the last character, which rules out a second line and a
    // missing line end alike.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err; // exactly one line
    EXPECT_NE(r.err.find(f.reason), std::string::npos) << r.err;
    EXPECT_EQ(test::filesIn(dir.path()), before); // nothing created, no temporary left
}

// With -s the per-second hashes of the same frames go beside the hash, and a second run gives
// the same bytes.
TEST(VideoHash, WritesTheFrameSequenceOfTheSameFrames)
{
    test::TempDir dir;
    std::string first;
    // Two runs on the same video write to different names in one folder, so their bytes can be
    // compared and the folder must end up with four files.
    for (const char* name : {"a", "b"}) {
        const std::string tmkPath = dir.file(std::string(name) + ".tmk");
        const std::string seqPath = dir.file(std::string(name) + ".seq");
        const auto r = test::run({kVideoHash, "-f", kFfmpeg, "-i", test::sampleVideo("chair-19-sd-bar"), "-o",
                                  tmkPath, "-s", seqPath});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const FrameSequence s = readSequence(seqPath);
        EXPECT_EQ(s.frameCount, readTmkSummary(tmkPath).frameCount);
        EXPECT_EQ(s.size(), 19u); // 284 frames: 18 whole seconds and 14 frames
        EXPECT_TRUE(std::all_of(s.quality.begin(), s.quality.end(), [](uint8_t q) { return q > 10; }));
        // The first round stores the bytes and the second is compared with them.
        if (first.empty())
            first = test::readFile(seqPath);
        else
            EXPECT_EQ(test::readFile(seqPath), first);
    }
    EXPECT_EQ(test::filesIn(dir.path()).size(), 4u); // no temporary left
    // Without -s only the hash is written.
    const auto r = test::run(
        {kVideoHash, "-f", kFfmpeg, "-i", test::sampleVideo("doorknob-hd-no-bar"), "-o", dir.file("c.tmk")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The four files from the loop plus c.tmk; a sequence file written without being asked for
    // would make six.
    EXPECT_EQ(test::filesIn(dir.path()).size(), 5u);
}

// One whole frame: 64 x 64 pixels with 3 bytes each are 12288 bytes.
const std::string kFrame = "head -c 12288 /dev/zero";

// Cases that are to fail after decoding send whole frames first, so the frame checks cannot be
// what stops them. In "frames_then_exit_1" the exit status alone condemns otherwise complete
// output. "frame_and_a_half" sends 12288 + 6144 bytes and so ends 6144 bytes into the second
// frame, while "partial_frame" stops after 1000 bytes of the first. Where /dev/null is the input,
// the expected text concerns the output paths, so these must be reported ahead of any trouble with
// the video.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoHashFailure,
    testing::Values(
        Failure{"missing_input", "", "nothing-here.mp4", "out.tmk", "No such file"},
        Failure{"not_a_video", "", "notes.txt", "out.tmk", "ffmpeg failed (exit status"},
        Failure{"audio_only", "", "tone.wav", "out.tmk", "ffmpeg failed (exit status"},
        Failure{"output_folder_missing", "", "/dev/null", "no/such/folder/out.tmk", "cannot create output"},
        Failure{"output_parent_is_a_file", "", "/dev/null", "notes.txt/out.tmk", "cannot create output"},
        Failure{"output_is_a_folder", "for i in 1 2; do " + kFrame + "; done", "v.mp4", "taken.tmk",
                "cannot write"},
        Failure{"ffmpeg_exits_1", "echo 'v.mp4: Invalid data found' >&2; exit 1", "v.mp4", "out.tmk",
                "exit status 1): v.mp4: Invalid data found"},
        Failure{"frames_then_exit_1", kFrame + "; " + kFrame + "; exit 1", "v.mp4", "out.tmk",
                "exit status 1"},
        Failure{"partial_frame", "head -c 1000 /dev/zero", "v.mp4", "out.tmk", "inside a frame"},
        Failure{"frame_and_a_half", kFrame + "; head -c 6144 /dev/zero", "v.mp4", "out.tmk",
                "inside a frame"},
        Failure{"no_frames", "exit 0", "v.mp4", "out.tmk", "no frames"},
        Failure{"ffmpeg_killed", kFrame + "; kill -9 $$", "v.mp4", "out.tmk", "killed by signal 9"},
        Failure{"ffmpeg_missing", "<missing>", "v.mp4", "out.tmk", "cannot start ffmpeg"},
        Failure{"ffmpeg_not_executable", "<not executable>", "v.mp4", "out.tmk", "cannot start ffmpeg"},
        Failure{"input_argument_missing", "exit 0", "", "out.tmk", "missing argument"},
        Failure{"sequence_output_is_a_folder", "for i in 1 2; do " + kFrame + "; done", "v.mp4", "out.tmk",
                "cannot write", "taken.seq"},
        Failure{"sequence_output_folder_missing", "", "/dev/null", "out.tmk", "cannot create output",
                "no/such/folder/out.seq"},
        Failure{"sequence_output_is_the_hash_output", "", "/dev/null", "out.tmk", "must differ", "out.tmk"}),
    [](const auto& info) { return std::string(info.param.name); });

// The exact argument vector of the design, including a name that a shell would split.
TEST(VideoHash, RunsFfmpegWithTheArgumentVectorAndReadsRgbFrames)
{
    test::TempDir dir;
    const std::string ffmpeg = dir.file("fake ffmpeg");
    // The script writes its arguments one per line beside itself, finding the folder through $0,
    // and then sends 36864 bytes, which are three frames of 12288.
    test::writeScript(ffmpeg,
                      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
                      "head -c 36864 /dev/urandom");
    // A shell would split this name at the space and the semicolon and run $(x). It arrives
    // unchanged only if ffmpeg is started directly.
    const std::string video = dir.file("my video; $(x).mp4");
    const std::string out = dir.file("out.tmk");
    const auto r = test::run({kVideoHash, "-f", ffmpeg, "-i", video, "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readTmkSummary(out).frameCount, 3);

    std::vector<std::string> expected = ffmpegArguments(ffmpeg, video);
    expected.erase(expected.begin()); // $0 is not in "$@"
    EXPECT_EQ(test::lines(test::readFile(dir.file("args.txt"))), expected);
    // The comparison above would follow any change made to ffmpegArguments, so the literal list
    // pins the arguments themselves.
    EXPECT_EQ(expected,
              (std::vector<std::string>{"-loglevel", "warning", "-hide_banner", "-stats", "-nostdin", "-i",
                                        video, "-s", "64:64", "-an", "-f", "rawvideo", "-c:v", "rawvideo",
                                        "-pix_fmt", "rgb24", "-r", "15", "pipe:1"}));
}

// Stopped while ffmpeg still runs: the temporary file goes, and so does ffmpeg.
TEST(VideoHash, TerminationRemovesTheTemporaryFileAndStopsFfmpeg)
{
    test::TempDir dir;
    const std::string ffmpeg = dir.file("slow-ffmpeg");
    // exec replaces the shell with sleep under the same process id, so the number in the pid file
    // is that of the process that must disappear. The single frame gives video-hash something to
    // work on, and the open pipe then keeps it waiting for more.
    test::writeScript(ffmpeg, "echo $$ > \"$(dirname \"$0\")/pid\"; " + kFrame + "; exec sleep 30");
    const auto before = test::filesIn(dir.path());
    // test::run returns only after the child has ended, so the process is started directly here to
    // be signalled while it runs.
    ChildProcess hasher(
        {kVideoHash, "-f", ffmpeg, "-i", "v.mp4", "-o", dir.file("out.tmk"), "-s", dir.file("out.seq")});

    // Both waits below share this deadline. Its 20 seconds are shorter than the sleep of 30, so
    // the script ending by itself is not mistaken for having been stopped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The file exists before echo has written into it: wait for the whole line.
    const auto pidWritten = [&] {
        return std::filesystem::exists(dir.file("pid")) && test::readFile(dir.file("pid")).ends_with('\n');
    };
    while (!pidWritten() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(pidWritten());
    const pid_t ffmpegPid = std::stoi(test::readFile(dir.file("pid")));
    // The pid file is not in the first listing and would upset both comparisons that follow.
    std::filesystem::remove(dir.file("pid"));
    // One for the hash and one for the sequence. They are counted, so the test does not depend on
    // their temporary names.
    EXPECT_EQ(test::filesIn(dir.path()).size(), before.size() + 2); // the temporary outputs

    hasher.kill(SIGTERM);
    const int status = hasher.wait();
    // The process must die from the signal itself; cleaning up and then exiting with a code would
    // not satisfy this.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(test::filesIn(dir.path()), before);
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < deadline) {
        // Signal 0 delivers nothing and only asks whether the process exists. An ended process
        // still counts until its parent has collected it, so the check is repeated until the
        // deadline.
        gone = ::kill(ffmpegPid, 0) != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone);
}

} // namespace
} // namespace tmk
