/*
 * Checks the search for duplicates by sound, in two parts. The AudioPairs tests work on invented
 * file records and compare the planned pairs and the announced amount of work with hand-worked or
 * recounted figures. The AudioRun tests make real clips with ffmpeg, copy the ones a case needs
 * into a harness folder, set them as the scan result and run detection, or call the command line
 * on the folder; then they look at groups, counters, messages and cached fingerprints.
 */
#include "AudioClips.h"
#include "DetectionHarness.h"
#include "TestEnv.h"
#include "audio/AudioFingerprinter.h"
#include "audio/AudioMatchDetail.h"
#include "audio/AudioMatchEngine.h"
#include "tools/ToolLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

using namespace vizeru;
using namespace vizeru::test;

namespace {

constexpr qint64 MB = 1000 * 1000;

// No file is behind the record: planning looks at size and path. Equal names give equal paths,
// which the random test uses to list one file twice.
VideoFile sized(const QString& name, qint64 size)
{
    return makeVideoFile(QStringLiteral("/v/") + name, size, 0);
}

// A pair holds two indices into the list it was made from, so both arguments have to belong
// together.
QList<std::pair<QString, QString>> namesOf(const VideoFileList& videos, const QList<CandidatePair>& pairs)
{
    QList<std::pair<QString, QString>> out;
    for (const CandidatePair& p : pairs)
        out.append({videos[p.first].name, videos[p.second].name});
    return out;
}

// The tolerance is a percentage: 10 lets a 100 MB file reach up to 110 MB.
AppSettings withFilter(double tolerance)
{
    AppSettings s;
    s.audio_size_filter_enabled = true;
    s.audio_size_tolerance = tolerance;
    return s;
}

} // namespace

TEST(AudioPairs, AllPairsInListOrderWithoutTheFilter)
{
    const VideoFileList v = {sized(QStringLiteral("a"), 5), sized(QStringLiteral("b"), 900),
                             sized(QStringLiteral("c"), 1)};
    using P = std::pair<QString, QString>;
    EXPECT_EQ(namesOf(v, candidatePairs(v, AppSettings{})), (QList<P>{{"a", "b"}, {"a", "c"}, {"b", "c"}}));
    // The three numbers are files to fingerprint, pairs to compare and the total of steps. Three
    // files give 3 + 3 = 6. Without a pair nothing is fingerprinted, and the total is the number
    // of files, as the lists of one and of none show below.
    EXPECT_EQ(estimateAudioWork(v, AppSettings{}), (AudioWork{3, 3, 6}));
    EXPECT_TRUE(candidatePairs({v[0]}, AppSettings{}).isEmpty());
    EXPECT_EQ(estimateAudioWork({v[0]}, AppSettings{}), (AudioWork{0, 0, 1}));
    EXPECT_EQ(estimateAudioWork({}, AppSettings{}), (AudioWork{0, 0, 0}));
}

// Counting an empty file as 1 byte gives it a limit above zero: at 10 % that is 1.1 bytes, so it
// pairs with another empty file and with one of 1 byte but not with one of 2. Files of equal size
// stay in list order.
TEST(AudioPairs, SizeToleranceIsMeasuredFromTheSmallerFile)
{
    using P = std::pair<QString, QString>;
    struct Case
    {
        const char* name;
        VideoFileList videos;
        double tolerance;
        QList<P> pairs;
        AudioWork work;
    };
    // Pairs come in ascending order of size, each file looking upward to its own limit, which is
    // included. At 50 %, 70 MB reaches 105 and takes 100 but not 106; 100 MB reaches 150 and takes
    // 106 and 150; 106 MB reaches 159 and takes 150. In the case with 134 MB, 121 MB reaches
    // 133.1, so the largest file has no partner and just three of four are fingerprinted: 3 + 2 =
    // 5.
    const Case cases[] = {
        {"10 %: 110 MB is in",
         {sized("110", 110 * MB), sized("100", 100 * MB)},
         10,
         {{"100", "110"}},
         {2, 1, 3}},
        {"10 %: 111 MB is out", {sized("111", 111 * MB), sized("100", 100 * MB)}, 10, {}, {0, 0, 2}},
        {"the scan stops at the first file out of tolerance",
         {sized("121", 121 * MB), sized("100", 100 * MB), sized("110", 110 * MB), sized("134", 134 * MB)},
         10,
         {{"100", "110"}, {"110", "121"}},
         {3, 2, 5}},
        {"50 %: 70 MB reaches 105 MB, 100 MB reaches 150 MB",
         {sized("150", 150 * MB), sized("70", 70 * MB), sized("106", 106 * MB), sized("100", 100 * MB)},
         50,
         {{"70", "100"}, {"100", "106"}, {"100", "150"}, {"106", "150"}},
         {4, 4, 8}},
        {"a 0-byte file counts as 1 byte",
         {sized("zero", 0), sized("one", 1), sized("two", 2), sized("zero2", 0)},
         10,
         {{"zero", "zero2"}, {"zero", "one"}, {"zero2", "one"}},
         {3, 3, 6}},
        {"two files out of tolerance: nothing to do",
         {sized("small", 10), sized("large", 100)},
         10,
         {},
         {0, 0, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namesOf(c.videos, candidatePairs(c.videos, withFilter(c.tolerance))), c.pairs) << c.name;
        EXPECT_EQ(estimateAudioWork(c.videos, withFilter(c.tolerance)), c.work) << c.name;
    }
}

TEST(AudioPairs, EstimateCountsWhatTheRunWillDo)
{
    // The panel's estimate is counted without listing pairs; it must equal the listed pairs
    // and their distinct videos, also with repeated paths and equal sizes.
    std::mt19937 rng(11);
    // The generator has a fixed seed, so the 200 rounds are the same in each run and a failing
    // round can be repeated.
    for (int round = 0; round < 200; ++round) {
        VideoFileList videos;
        const int count = int(rng() % 40);
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("f%1").arg(rng() % 30); // repeats on purpose
            videos.append(sized(name, qint64(rng() % 4 == 0 ? 0 : rng() % 2000)));
        }
        for (bool filter : {false, true}) {
            AppSettings s;
            s.audio_size_filter_enabled = filter;
            // Runs from 5 to 200 % in steps of 5, so some limits reach past twice the smaller
            // size.
            s.audio_size_tolerance = double(5 * (1 + rng() % 40));
            const QList<CandidatePair> pairs = candidatePairs(videos, s);
            // A set of paths, since a file listed twice is fingerprinted once although it takes
            // part in pairs under both indices.
            QSet<QString> paths;
            for (const CandidatePair& p : pairs)
                paths << videos[p.first].path << videos[p.second].path;
            // With no pairs the total falls back to the length of the list, where a repeated path
            // counts each time it occurs.
            const AudioWork expected = pairs.isEmpty()
                                           ? AudioWork{0, 0, qint64(videos.size())}
                                           : AudioWork{qint64(paths.size()), qint64(pairs.size()),
                                                       qint64(paths.size()) + qint64(pairs.size())};
            ASSERT_EQ(estimateAudioWork(videos, s), expected) << "round " << round << " filter " << filter;
        }
    }
}

namespace {

// Real clips in the harness's video folder, the audio engine registered as the window does.
class AudioRun : public ::testing::Test
{
protected:
    AudioRun()
    {
        fingerprinter = std::make_shared<AudioFingerprinter>(locator, h.cache);
        // Registered before each test with the real tool; a test that wants a different tool
        // registers another engine, which takes the place of this one.
        registerAudioEngine(h.orchestrator, fingerprinter);
    }

    VideoFile clip(const QString& name)
    {
        return DetectionHarness::recordOf(h.videoDir() + QLatin1Char('/') + name);
    }

    // Every clip of the general cases, made once for the whole suite.
    static void SetUpTestSuite()
    {
        clips = new QTemporaryDir;
        const QString d = clips->path() + QLatin1Char('/');
        // Has to come first: low.mkv, trim.mp4 and dubbed.mp4 are made from this file. Its 30 s
        // also set the scale for the trimmed copy, which keeps 28 s of it.
        makeClip(d + QStringLiteral("orig.mp4"), toneTrackA(30), 30);
        // Lower bitrate, other codec and container.
        ffmpeg({QStringLiteral("-i"), d + QStringLiteral("orig.mp4"), QStringLiteral("-c:v"),
                QStringLiteral("copy"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                QStringLiteral("-b:a"), QStringLiteral("48k"), d + QStringLiteral("low.mkv")});
        // Trimmed by 2 s at the start and re-encoded.
        ffmpeg({QStringLiteral("-ss"), QStringLiteral("2"), QStringLiteral("-i"),
                d + QStringLiteral("orig.mp4"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("96k"),
                d + QStringLiteral("trim.mp4")});
        // The same picture with a replaced soundtrack.
        ffmpeg({QStringLiteral("-i"), d + QStringLiteral("orig.mp4"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"), toneTrackB(30), QStringLiteral("-map"),
                QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-c:v"),
                QStringLiteral("copy"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                QStringLiteral("-shortest"), d + QStringLiteral("dubbed.mp4")});
        makeSilentClip(d + QStringLiteral("silent1.mp4"), 20);
        makeSilentClip(d + QStringLiteral("silent2.mp4"), 25);
        makeVideoOnlyClip(d + QStringLiteral("mute.mp4"), 6);
    }
    // The clips of the low-information cases, made by the one test that needs them.
    static void makeSeriesClips()
    {
        const QString d = clips->path() + QLatin1Char('/');
        makeSilentClip(d + QStringLiteral("silent3.mp4"), 8);
        // Silence but for a click: a fingerprint of nearly one repeated value, not of one only.
        makeClip(d + QStringLiteral("click.mp4"),
                 QStringLiteral("aevalsrc='if(between(t,10,10.05),0.3*sin(2*PI*440*t),0)':s=44100:d=20"), 20);
        // Two videos with the same held tone but different lengths and bitrates; they are to end
        // up as not comparable, not as copies.
        makeClip(d + QStringLiteral("tone1.mp4"), QStringLiteral("sine=frequency=1000:duration=20"), 20);
        makeClip(d + QStringLiteral("tone2.mp4"), QStringLiteral("sine=frequency=1000:duration=12"), 12,
                 QStringLiteral("64k"));
        // A 5 s opening, and two 30 s episodes that start with it and go on differently.
        makeClip(d + QStringLiteral("opening.mp4"), toneTrackB(5), 5);
        // The parts add up to the 30 s of picture, 5 + 25; concatClip does not cut sound that runs
        // longer.
        concatClip(d + QStringLiteral("episode1.mp4"), {toneTrackB(5), toneTrackA(25)}, 30);
        concatClip(d + QStringLiteral("episode2.mp4"), {toneTrackB(5), shiftedTrack(25)}, 30);
        ffmpeg({QStringLiteral("-i"), d + QStringLiteral("episode1.mp4"), QStringLiteral("-c:v"),
                QStringLiteral("copy"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                QStringLiteral("-b:a"), QStringLiteral("48k"), d + QStringLiteral("episode1-low.mkv")});
        // 5 s of different sounds, then 25 s of silence.
        concatClip(d + QStringLiteral("quietA.mp4"), {toneTrackA(5), silence(25)}, 30);
        // Shares 25 of 30 s with quietA.mp4, but that part is silence; only the 5 s at the start
        // tell the two apart.
        concatClip(d + QStringLiteral("quietB.mp4"), {toneTrackB(5), silence(25)}, 30);
        ffmpeg({QStringLiteral("-i"), d + QStringLiteral("quietA.mp4"), QStringLiteral("-c:v"),
                QStringLiteral("copy"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                QStringLiteral("-b:a"), QStringLiteral("48k"), d + QStringLiteral("quietA-low.mkv")});
    }
    static void TearDownTestSuite()
    {
        // Deleting the object removes the folder with the clips from disk, so this has to wait
        // until the last test of the suite is done.
        delete clips;
        clips = nullptr;
    }

    // Copies clips into the video folder (as the scan would find them).
    VideoFileList copy(const QStringList& names)
    {
        VideoFileList out;
        for (const QString& n : names) {
            // QFile::copy does not overwrite, it returns false if the name is taken. A test that
            // copies the same clip twice has to empty the video folder in between.
            EXPECT_TRUE(
                QFile::copy(clips->path() + QLatin1Char('/') + n, h.videoDir() + QLatin1Char('/') + n));
            out.append(clip(n));
        }
        return out;
    }
    QString path(const QString& name) const { return h.videoDir() + QLatin1Char('/') + name; }
    QStringList audioEntries() const
    {
        // A folder that does not exist gives an empty list, so this also works before the first
        // fingerprint is stored.
        return QDir(h.cacheRoot() + QStringLiteral("/audio_fingerprints")).entryList(QDir::Files);
    }

    static inline QTemporaryDir* clips = nullptr;
    DetectionHarness h{2};
    ToolLocator locator{{binDir()}};
    std::shared_ptr<AudioFingerprinter> fingerprinter;
};

} // namespace

TEST_F(AudioRun, FindsReencodesAndTrimsButNotAReplacedSoundtrack)
{
    const VideoFileList files =
        copy({QStringLiteral("orig.mp4"), QStringLiteral("dubbed.mp4"), QStringLiteral("low.mkv"),
              QStringLiteral("mute.mp4"), QStringLiteral("trim.mp4")});
    h.setScan(files);
    DetectionState state;
    const DetectionOutcome outcome = h.run(state, DuplicateMode::audioMatch);
    ASSERT_FALSE(outcome.error.has_value()) << outcome.error->toStdString();

    ASSERT_EQ(state.groups->size(), 1);
    const DuplicateGroup& g = state.groups->first();
    ASSERT_EQ(g.files.size(), 3);
    QStringList members;
    for (const VideoFile& f : g.files)
        members << f.name;
    members.sort();
    EXPECT_EQ(members, QStringList({"low.mkv", "orig.mp4", "trim.mp4"}));
    for (const VideoFile& f : g.files) {
        const auto* d = detailAs<AudioMatchDetail>(g.details, f.path);
        ASSERT_TRUE(d) << f.name.toStdString();
        EXPECT_GE(d->similarityPercent, 90.0) << f.name.toStdString();
        EXPECT_FALSE(d->lowInformation);
    }
    // Progress: 5 fingerprints and 10 comparisons, every one counted.
    EXPECT_EQ(state.phaseAt(kFingerprintPhase).total, 5);
    EXPECT_EQ(state.phaseAt(kFingerprintPhase).done, 5);
    EXPECT_EQ(state.newExtractions, 5);
    EXPECT_EQ(state.cacheHits, 0);
    // Five files without a size filter make 5 * 4 / 2 = 10 pairs. The pairs with the soundless
    // mute.mp4 are counted as done too, or the total of 5 + 10 = 15 would not be reached.
    EXPECT_EQ(state.phaseAt(kComparisonPhase).total, 10);
    EXPECT_EQ(state.phaseAt(kComparisonPhase).done, 10);
    EXPECT_EQ(state.totalCount, 15);
    EXPECT_EQ(state.processedCount, 15);
    // The first file of the group is left out of the selection, so one copy stays; the others are
    // preselected for deletion.
    EXPECT_EQ(*state.deletionSelection, PathSet({g.files[1].path, g.files[2].path}));
    EXPECT_EQ(audioEntries().size(), 5); // the file without sound is cached as well

    // A second run takes every fingerprint from the cache and finds the same group.
    DetectionState again;
    h.run(again, DuplicateMode::audioMatch);
    EXPECT_EQ(again.cacheHits, 5);
    EXPECT_EQ(again.newExtractions, 0);
    EXPECT_EQ(*again.groups, *state.groups);
}

// Material that fooled the plain alignment score, each case a set of clips and what a person
// would call copies. Steady sound (silence, a held tone) agrees with every other steady sound,
// so prints of little information are set aside and steady stretches carry no weight; a shared
// opening or an excerpt covers too little of the longer file.
TEST_F(AudioRun, LowInformationAndPartialOverlapFormNoFalseGroups)
{
    struct Case
    {
        const char* what;
        QStringList clips;
        QList<QStringList> groups; // members, sorted by name
        QStringList notComparable; // sorted by name
    };
    // Where files overlap in part, the lengths explain the outcome. The opening is 5 s of a 30 s
    // episode, about 17 %, while the trimmed copy still holds 28 of 30 s, about 93 %; the checks
    // below ask for at least 80 %. Files listed as not comparable are no failures: their sound is
    // silent, steady or absent, so they are in no group.
    const Case cases[] = {
        {"silent tracks of different videos",
         {"silent1.mp4", "silent2.mp4", "silent3.mp4"},
         {},
         {"silent1.mp4", "silent2.mp4", "silent3.mp4"}},
        {"steady 1 kHz tones, and silence with one click",
         {"tone1.mp4", "tone2.mp4", "click.mp4"},
         {},
         {"click.mp4", "tone1.mp4", "tone2.mp4"}},
        {"a series: the opening alone and two episodes starting with it; a copy of one episode",
         {"opening.mp4", "episode1.mp4", "episode2.mp4", "episode1-low.mkv"},
         {{"episode1-low.mkv", "episode1.mp4"}},
         {}},
        {"mostly silent videos with different sounds; a copy of one",
         {"quietA.mp4", "quietB.mp4", "quietA-low.mkv"},
         {{"quietA-low.mkv", "quietA.mp4"}},
         {}},
        {"a copy trimmed by 2 s still matches; silence beside it changes nothing",
         {"orig.mp4", "trim.mp4", "silent1.mp4"},
         {{"orig.mp4", "trim.mp4"}},
         {"silent1.mp4"}},
        {"a video without a sound track is examined but not comparable by sound",
         {"orig.mp4", "trim.mp4", "mute.mp4"},
         {{"orig.mp4", "trim.mp4"}},
         {"mute.mp4"}},
    };
    makeSeriesClips();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clips such as orig.mp4 and silent1.mp4 return in later cases, and copying onto an
        // existing name fails, so the folder is emptied and made again.
        QDir(h.videoDir()).removeRecursively();
        QDir().mkpath(h.videoDir());
        h.setScan(copy(c.clips));
        DetectionState state;
        const DetectionOutcome outcome = h.run(state, DuplicateMode::audioMatch);
        ASSERT_FALSE(outcome.error.has_value()) << outcome.error->toStdString();
        QList<QStringList> groups;
        for (const DuplicateGroup& g : *state.groups) {
            QStringList names;
            for (const VideoFile& f : g.files)
                names << f.name;
            names.sort();
            groups << names;
            for (const VideoFile& f : g.files) {
                const auto* d = detailAs<AudioMatchDetail>(g.details, f.path);
                ASSERT_TRUE(d) << f.name.toStdString();
                EXPECT_GE(d->similarityPercent, 90.0) << f.name.toStdString();
                EXPECT_GE(d->coveragePercent, 80.0) << f.name.toStdString();
                EXPECT_FALSE(d->lowInformation);
            }
        }
        // Names inside a group are sorted, but the order of groups is compared as it comes; a case
        // that expects two groups would depend on it.
        EXPECT_EQ(groups, c.groups);
        QStringList notComparable;
        for (const QString& path : state.notComparable)
            notComparable << QFileInfo(path).fileName();
        notComparable.sort();
        EXPECT_EQ(notComparable, c.notComparable);
    }
}

TEST_F(AudioRun, NoPairsMeansNoFingerprinting)
{
    // A reference to the harness's settings, not a copy, so that the changes reach the run.
    AppSettings& s = h.settings;
    s.audio_size_filter_enabled = true;
    s.audio_size_tolerance = 5;
    // The two files differ in size by far more than 5 %.
    h.setScan(copy({QStringLiteral("mute.mp4"), QStringLiteral("orig.mp4")}));
    DetectionState state;
    h.run(state, DuplicateMode::audioMatch);
    EXPECT_TRUE(state.groups->isEmpty());
    // Nothing is to be compared, so progress counts the two files themselves, as the estimate {0,
    // 0, 2} does, and ends complete at 2 of 2.
    EXPECT_EQ(state.processedCount, 2);
    EXPECT_EQ(state.totalCount, 2);
    EXPECT_EQ(state.phaseAt(kFingerprintPhase).total, 0);
    EXPECT_TRUE(audioEntries().isEmpty());
}

TEST_F(AudioRun, MissingFingerprinterShowsTheNoticeAndPublishesNothing)
{
    QTemporaryDir emptyTools;
    QTemporaryDir emptyPath;
    // An empty PATH keeps a tool installed on the machine from being found in place of the missing
    // bundled one.
    const ScopedEnv noPath("PATH", emptyPath.path().toUtf8());
    // A second harness, as the fixture's own has an engine with the working tool and a cache of
    // its own.
    DetectionHarness local(2);
    ToolLocator nowhere({emptyTools.path()});
    registerAudioEngine(local.orchestrator, std::make_shared<AudioFingerprinter>(nowhere, local.cache));
    // One-letter contents will do: with no tool found the files are never fingerprinted.
    local.setScan({local.addFile(QStringLiteral("a.mp4"), "a"), local.addFile(QStringLiteral("b.mp4"), "b")});
    DetectionState state;
    QStringList messages;
    QObject::connect(&state, &DetectionState::messageShown, [&](const QString& t, int ms) {
        messages << t;
        EXPECT_EQ(ms, 4000);
    });
    const DetectionOutcome outcome = local.run(state, DuplicateMode::audioMatch);
    // A missing tool is reported through the message signal and is no error of the run, unlike a
    // tool that is found and then prints malformed output, as in the next test.
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Audio analysis error: Audio fingerprint tool not found. "
                                                   "Please ensure it is bundled under tools/audio/linux/%1/.")
                                        .arg(hostArchitecture())});
    EXPECT_TRUE(state.groups->isEmpty());
    EXPECT_EQ(state.phaseAt(kFingerprintPhase).total, 2) << "planned by the orchestrator";
    EXPECT_EQ(state.phaseAt(kFingerprintPhase).done, 0) << "but never started";
    EXPECT_FALSE(QFileInfo::exists(local.cacheRoot() + QStringLiteral("/audio_fingerprints")));
}

TEST_F(AudioRun, AnUnstartableFingerprinterFailsTheRun)
{
    // The health check passes, the extraction prints malformed UTF-8: the run ends with the
    // error, which the orchestrator reports.
    QTemporaryDir tools;
    const QString tool =
        QStringLiteral("%1/tools/audio/linux/%2/audio-fp").arg(tools.path(), hostArchitecture());
    // The version question exits early with a good answer. Otherwise printf writes octal 377, the
    // byte 0xff, which cannot occur in UTF-8, and the script still exits with 0, so the output
    // alone causes the error.
    writeFile(tool, "#!/bin/sh\nif [ \"$1\" = -version ]; then echo 'fake 1'; exit 0; fi\nprintf '\\377'\n");
    QFile(tool).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    DetectionHarness local(2);
    ToolLocator fake({tools.path()});
    registerAudioEngine(local.orchestrator, std::make_shared<AudioFingerprinter>(fake, local.cache));
    // Two files are needed: a single one forms no pair, and then no extraction would be started.
    local.setScan({local.addFile(QStringLiteral("a.mp4"), "a"), local.addFile(QStringLiteral("b.mp4"), "b")});
    DetectionState state;
    const DetectionOutcome outcome = local.run(state, DuplicateMode::audioMatch);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_TRUE(outcome.error->contains(QStringLiteral("not valid UTF-8"))) << outcome.error->toStdString();
}

// A fingerprinter that fails on some files (as on an I/O error): those files are listed with
// the tool's reason and never cached, so the next run with a working tool examines them; a run
// in which every file failed is an error, not "no duplicates".
TEST_F(AudioRun, FilesTheToolFailsOnAreListedNotCachedAndTriedAgain)
{
    // Resolved first, because the wrapper script below needs the path of the program it hands over
    // to.
    const QString real = locator.require(audioFingerprintTool());
    QTemporaryDir tools;
    // A wrapper around the real tool goes here. Its loop leaves the final argument in last, and
    // the case tests it together with the first: a version question goes through, a path with
    // FAILS ends with exit 1 and a reason on stderr, anything else falls through. exec then
    // replaces the shell, so output and exit code are the real tool's.
    const QString tool =
        QStringLiteral("%1/tools/audio/linux/%2/audio-fp").arg(tools.path(), hostArchitecture());
    // The file is the last argument; names with "FAILS" in them fail.
    writeFile(tool,
              QStringLiteral("#!/bin/sh\n"
                             "for a; do last=$a; done\n"
                             "case \"$1:$last\" in\n"
                             "  -version:*) ;;\n"
                             "  *FAILS*) echo 'ERROR: Error reading from file: I/O error' >&2; exit 1;;\n"
                             "esac\n"
                             "exec '%1' \"$@\"\n")
                  .arg(real)
                  .toUtf8());
    QFile(tool).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ToolLocator failing({tools.path()});
    const QString reason = QStringLiteral("ERROR: Error reading from file: I/O error");
    // The new name decides whether the wrapper fails on the clip; the content is a working clip
    // either way.
    auto copyAs = [&](const QString& from, const QString& to) {
        EXPECT_TRUE(QFile::copy(clips->path() + QLatin1Char('/') + from, path(to)));
        return clip(to);
    };

    // One file fails: the others still group, the failed one is listed.
    const VideoFileList files = {copy({QStringLiteral("orig.mp4")}).first(),
                                 copy({QStringLiteral("trim.mp4")}).first(),
                                 copyAs(QStringLiteral("low.mkv"), QStringLiteral("low-FAILS.mkv"))};
    h.setScan(files);
    registerAudioEngine(h.orchestrator, std::make_shared<AudioFingerprinter>(failing, h.cache));
    DetectionState first;
    const DetectionOutcome outcome = h.run(first, DuplicateMode::audioMatch);
    ASSERT_FALSE(outcome.error.has_value()) << outcome.error->toStdString();
    ASSERT_EQ(first.groups->size(), 1);
    // These are orig.mp4 and trim.mp4; the file that failed has the same sound but is missing from
    // the group.
    EXPECT_EQ(first.groups->first().files.size(), 2);
    EXPECT_EQ(first.unexamined, QList<UnexaminedFile>({{path(QStringLiteral("low-FAILS.mkv")), reason}}));
    EXPECT_EQ(first.unexaminedCount, 1);
    EXPECT_EQ(audioEntries().size(), 2) << "the failure is not cached";

    // The same files with a working tool: the failed one is examined now and joins its copies.
    registerAudioEngine(h.orchestrator, std::make_shared<AudioFingerprinter>(locator, h.cache));
    DetectionState second;
    h.run(second, DuplicateMode::audioMatch);
    ASSERT_EQ(second.groups->size(), 1);
    EXPECT_EQ(second.groups->first().files.size(), 3);
    EXPECT_TRUE(second.unexamined.isEmpty());
    // The two good files come from the first run's cache, which both engines share; the new
    // extraction is the file that failed before.
    EXPECT_EQ(second.cacheHits, 2);
    EXPECT_EQ(second.newExtractions, 1);

    // Every file fails: the run is an error that says why.
    h.setScan({copyAs(QStringLiteral("orig.mp4"), QStringLiteral("a-FAILS.mp4")),
               copyAs(QStringLiteral("trim.mp4"), QStringLiteral("b-FAILS.mp4"))});
    registerAudioEngine(h.orchestrator, std::make_shared<AudioFingerprinter>(failing, h.cache));
    DetectionState none;
    const DetectionOutcome failed = h.run(none, DuplicateMode::audioMatch);
    ASSERT_TRUE(failed.error.has_value());
    // The count is followed by the tool's own reason, which was the same for both files.
    EXPECT_EQ(*failed.error, QStringLiteral("None of the 2 files could be examined. ") + reason);
    EXPECT_TRUE(none.groups->isEmpty());
    EXPECT_EQ(none.unexamined.size(), 2);
}

TEST_F(AudioRun, CommandLineJsonDetailsAndFlags)
{
    // The command line uses the user's cache, not the harness's, so the home folder is redirected
    // for this test and its cache entries can be counted from zero.
    ScopedHome home;
    copy({QStringLiteral("orig.mp4"), QStringLiteral("low.mkv"), QStringLiteral("dubbed.mp4"),
          QStringLiteral("silent1.mp4"), QStringLiteral("silent2.mp4")});
    const CliRun r =
        runCli({QStringLiteral("detect"), h.videoDir(), QStringLiteral("--method"), QStringLiteral("audio"),
                QStringLiteral("--formats"), QStringLiteral(".mp4,.mkv"), QStringLiteral("--json"),
                QStringLiteral("--threshold"), QStringLiteral("90")});
    // Stops here on a failed command: parsing its output as JSON could throw and hide the error
    // text.
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const nlohmann::json out = nlohmann::json::parse(r.out.toStdString());
    EXPECT_EQ(out["mode"], "audioMatch");
    ASSERT_EQ(out["groups"].size(), 1u) << "the silent tracks form no group";
    ASSERT_EQ(out["groups"][0]["details"].size(), 2u);
    // Details are keyed by file path, so the key tells which file the numbers belong to.
    for (const auto& [file, d] : out["groups"][0]["details"].items()) {
        EXPECT_FALSE(QString::fromStdString(file).contains(QStringLiteral("silent"))) << file;
        EXPECT_EQ(d["low_information"], false) << file;
        EXPECT_GE(d["similarity_percent"].get<double>(), 90.0) << file;
        EXPECT_GE(d["coverage_percent"].get<double>(), 80.0) << file;
    }
    // The silent tracks are counted and listed, with the reason.
    EXPECT_EQ(out["not_comparable_files"], 2);
    QStringList silent;
    for (const auto& entry : out["not_comparable"]) {
        EXPECT_EQ(entry["reason"], "not comparable by sound");
        silent << QFileInfo(QString::fromStdString(entry["path"].get<std::string>())).fileName();
    }
    silent.sort();
    EXPECT_EQ(silent, QStringList({"silent1.mp4", "silent2.mp4"}));
    // The report says the same.
    const CliRun report =
        runCli({QStringLiteral("detect"), h.videoDir(), QStringLiteral("--method"), QStringLiteral("audio"),
                QStringLiteral("--formats"), QStringLiteral(".mp4,.mkv")});
    ASSERT_EQ(report.code, 0) << report.err.toStdString();
    EXPECT_TRUE(report.out.contains(QStringLiteral("Files not comparable by sound: 2\n")))
        << report.out.toStdString();
    // The last part is just the start of a path: it fits silent1.mp4 and silent2.mp4, so the check
    // holds whichever is listed first.
    EXPECT_TRUE(report.out.contains(
        QStringLiteral("--- Files not comparable by sound (2 files, in no group) ---\n  ") +
        path(QStringLiteral("silent"))))
        << report.out.toStdString();
    EXPECT_TRUE(report.out.contains(QStringLiteral(" | coverage "))) << report.out.toStdString();
    // The fingerprints went to the user's cache with the stored (default) parameters.
    EXPECT_EQ(QDir(home.cacheRoot() + QStringLiteral("/audio_fingerprints")).entryList(QDir::Files).size(),
              5);

    // A threshold above every score: no groups; fast120 selects new cache entries.
    const CliRun strict =
        runCli({QStringLiteral("detect"), h.videoDir(), QStringLiteral("--method=audio"),
                QStringLiteral("--formats"), QStringLiteral(".mp4,.mkv"), QStringLiteral("--json"),
                QStringLiteral("--threshold"), QStringLiteral("99.9"), QStringLiteral("--audio-mode"),
                QStringLiteral("fast120")});
    ASSERT_EQ(strict.code, 0) << strict.err.toStdString();
    const nlohmann::json strictOut = nlohmann::json::parse(strict.out.toStdString());
    EXPECT_EQ(strictOut["groups"].size(), 0u)
        << "the identical silent prints score 100 %, and count for nothing";
    // The five chunked entries stay and fast120 adds five under its own tag: 5 + 5 = 10.
    EXPECT_EQ(QDir(home.cacheRoot() + QStringLiteral("/audio_fingerprints")).entryList(QDir::Files).size(),
              10);
    // A size tolerance that separates every file: nothing to compare.
    const CliRun filtered =
        runCli({QStringLiteral("detect"), h.videoDir(), QStringLiteral("--method"), QStringLiteral("audio"),
                QStringLiteral("--formats"), QStringLiteral(".mp4,.mkv"), QStringLiteral("--json"),
                QStringLiteral("--size-tolerance"), QStringLiteral("0")});
    ASSERT_EQ(filtered.code, 0) << filtered.err.toStdString();
    // With tolerance 0 a file pairs only with files of its own size, so orig.mp4 and its
    // low-bitrate copy, which formed the group above, are no longer compared.
    EXPECT_EQ(nlohmann::json::parse(filtered.out.toStdString())["groups"].size(), 0u);
}
