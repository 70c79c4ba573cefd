/*
 * Tests the visual method at three levels: hashVideo, which turns one video into a stored hash
 * with metadata; queryMatches, which hands lists of hashes to a query program and filters its
 * answer; and the whole detection run, which leads from a scan to published groups. The programs
 * are real child processes started from a ToolTree, either the built ones or shell scripts that
 * print fixed scores or fail on purpose. Run counts show what was reused or skipped, and they add
 * up over the life of a tree, so tests compare them with an earlier count.
 */
#include "perception/VisualEngine.h"
#include "DetectionHarness.h"
#include "TestEnv.h"
#include "ToolTree.h"
#include "common/VizeruError.h"
#include "perception/TmkHasher.h"
#include "perception/VisualMatchDetail.h"
#include "perception/VisualQuery.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <utime.h>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace vizeru {
namespace {

using test::DetectionHarness;
using test::readFile;
using test::ToolTree;
using test::writeFile;

const QString kSamples = QStringLiteral(VIZERU_FIXTURES_DIR "/tmk-samples/videos");

// Gives bare names in name order. A folder that does not exist also gives an empty list, so the
// checks for leftovers pass both when the folder was emptied and when it was never made.
QStringList filesIn(const QString& folder, const QString& pattern = QStringLiteral("*"))
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

// A hasher standing in for video-hash: writes a small output file named after the video,
// so that a scripted query program can tell the videos apart.
const QByteArray kQuickHasher = R"(#!/bin/sh
# -f DECODER -i VIDEO -o OUT
printf '%s' "$4" > "$6"
)";

// A query program that pairs every needle with every other haystack line at fixed scores.
QByteArray pairingQuery(const char* scores)
{
    // The thresholds in $2 and $4 are ignored, so any filtering a test sees happens after the
    // program. With three videos in both lists it prints six lines, as each pair comes up once
    // from either side; only a line paired with itself is left out.
    return QByteArray(R"(#!/bin/sh
# --c1 X --c2 Y NEEDLES HAYSTACK
while IFS= read -r n; do
  while IFS= read -r h; do
    [ "$n" = "$h" ] || echo ")") +
           scores + R"( $n $h"
  done < "$6"
done < "$5"
)";
}

class VisualHarness : public DetectionHarness
{
public:
    explicit VisualHarness(std::shared_ptr<ToolTree> t) : DetectionHarness(4), tools(std::move(t))
    {
        // The parameter was moved from in the initializer list, so the member has to be passed
        // here. The engine and the test then share one tree, and runsOf sees the runs the engine
        // makes.
        registerVisualEngine(orchestrator, tools);
    }

    // Files with distinct content in the video folder, made the scan.
    VideoFileList addVideos(int count)
    {
        VideoFileList files;
        // The sizes are 100, 101, 102 bytes and so on, so no two files have the same content. They
        // are not playable videos, so a test using them needs a scripted hasher.
        for (int i = 0; i < count; ++i)
            files << addFile(QStringLiteral("v%1.mp4").arg(i), QByteArray(100 + i, 'x'));
        setScan(files);
        return files;
    }

    // Both folders are spelled out here, so a change of the cache layout makes the tests fail
    // until these paths follow.
    QString hashFolder() const { return cacheRoot() + QStringLiteral("/video_hashes/tmk_pdqf/v1"); }
    QString scratchFolder() const { return cacheRoot() + QStringLiteral("/tmp/tmk_pdqf"); }

    std::shared_ptr<ToolTree> tools;
};

std::shared_ptr<ToolTree> builtTools()
{
    return std::make_shared<ToolTree>();
}

// --- The real programs on the sample clips --------------------------------------------------

TEST(VisualEngineSamples, GroupsTheChairAndPatternClipsAndReusesEveryHash)
{
    VisualHarness h(builtTools());
    VideoFileList files;
    for (const QString& name : filesIn(kSamples, QStringLiteral("*.mp4")))
        files << DetectionHarness::recordOf(kSamples + QLatin1Char('/') + name);
    ASSERT_GE(files.size(), 13);
    h.setScan(files, kSamples);

    DetectionState first;
    const DetectionOutcome outcome = h.run(first, DuplicateMode::videoTmkPdqf);
    ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
    // One run per clip: no clip is hashed twice and none is skipped.
    EXPECT_EQ(h.tools->runsOf(QStringLiteral("video-hash")), files.size());
    EXPECT_EQ(first.processedCount, files.size());
    EXPECT_EQ(first.totalCount, files.size());

    // Each family of clips in one group of its own; doorknob in none. The variants with a
    // large logo over the picture score c1 0.43 to 0.57 against their family in the reference
    // hashes too, below the default threshold of 0.70, so they stay out.
    auto groupOf = [&](const QString& prefix) -> const DuplicateGroup* {
        // The pointer returned refers into the groups held by first, so it must not be used once
        // that state gets new groups. The second run below has a state of its own.
        for (const DuplicateGroup& g : *first.groups)
            for (const VideoFile& f : g.files)
                if (f.name.startsWith(prefix))
                    return &g;
        return nullptr;
    };
    const DuplicateGroup* chairs = groupOf(QStringLiteral("chair-19"));
    const DuplicateGroup* patterns = groupOf(QStringLiteral("pattern-hd"));
    ASSERT_TRUE(chairs && patterns);
    EXPECT_NE(chairs, patterns);
    EXPECT_EQ(first.groups->size(), 2);
    // Comparing contains with the expected answer checks both directions: a clip missing from its
    // family's group fails, and so does a stranger inside it.
    for (const VideoFile& f : files) {
        SCOPED_TRACE(f.name.toStdString());
        const bool largeLogo = f.name.contains(QStringLiteral("large-logo"));
        EXPECT_EQ(chairs->files.contains(f), f.name.startsWith(QStringLiteral("chair-")) && !largeLogo);
        EXPECT_EQ(patterns->files.contains(f), f.name.startsWith(QStringLiteral("pattern-")) && !largeLogo);
    }
    // Six and four make ten grouped clips, so of the 13 or more in the scan at least three must
    // have stayed out.
    EXPECT_EQ(chairs->files.size(), 6);
    EXPECT_EQ(patterns->files.size(), 4);
    for (const DuplicateGroup* g : {chairs, patterns}) {
        for (const VideoFile& f : g->files) {
            SCOPED_TRACE(f.name.toStdString());
            const auto* d = detailAs<VisualMatchDetail>(g->details, f.path);
            ASSERT_TRUE(d);
            EXPECT_GE(d->c2, 0.7);
            EXPECT_GE(d->c1, 0.7);
        }
    }
    EXPECT_EQ(*first.deletionSelection, defaultDeletionSelection(*first.groups));

    // A hash and a metadata file per clip, with the duration and the decoder's version.
    EXPECT_EQ(filesIn(h.hashFolder(), QStringLiteral("*.tmk")).size(), files.size());
    EXPECT_EQ(filesIn(h.hashFolder(), QStringLiteral("*.seq")).size(), files.size());
    const QStringList metadata = filesIn(h.hashFolder(), QStringLiteral("*.json"));
    ASSERT_EQ(metadata.size(), files.size());
    for (const QString& name : metadata) {
        const auto m = readTmkMetadata(h.hashFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(m);
        // The key is worked out again from the path, size and modification time stored inside the
        // file, so a metadata file saved under another video's name would be noticed.
        EXPECT_EQ(name, tmkHashKey(m->originalPath, m->size, m->mtimeMs) + QStringLiteral(".json"));
        EXPECT_TRUE(m->durationMs && *m->durationMs > 0) << m->originalPath.toStdString();
        EXPECT_TRUE(m->ffmpegVersion && m->ffmpegVersion->startsWith(QStringLiteral("ffmpeg version")));
    }
    EXPECT_TRUE(filesIn(h.scratchFolder()).isEmpty());

    // The second run hashes nothing and finds the same groups.
    DetectionState second;
    ASSERT_FALSE(h.run(second, DuplicateMode::videoTmkPdqf).error);
    // The count goes on from the first run with the same tree, so an unchanged total means that
    // the second run started the hasher zero times.
    EXPECT_EQ(h.tools->runsOf(QStringLiteral("video-hash")), files.size());
    EXPECT_EQ(*second.groups, *first.groups);
}

// Two cuts of one recording, the second starting 1.8 s later: each file's detail tells the
// stretch in its own time and the other file's offset from its side.
TEST(VisualEngineSamples, EachFileIsToldWhereItsFramesAgreeFromItsOwnSide)
{
    VisualHarness h(builtTools());
    VideoFileList files;
    for (const char* name : {"chair-19-sd-bar.mp4", "chair-20-sd-bar.mp4"})
        files << DetectionHarness::recordOf(kSamples + QLatin1Char('/') + QLatin1String(name));
    h.setScan(files, kSamples);
    DetectionState state;
    ASSERT_FALSE(h.run(state, DuplicateMode::videoTmkPdqf).error);
    ASSERT_EQ(state.groups->size(), 1);
    const MatchDetails& details = state.groups->first().details;
    const auto* first = detailAs<VisualMatchDetail>(details, files[0].path);
    const auto* second = detailAs<VisualMatchDetail>(details, files[1].path);
    ASSERT_TRUE(first && second && first->agreement && second->agreement);
    // The offset is added to a file's own time to get the time in the other file. The first agrees
    // from 0.0 to 19.0 s, and with +1.8 s that is 1.8 to 20.8 s in the second, whose own offset is
    // therefore -1.8 s.
    EXPECT_NEAR(first->agreement->offsetSec, 1.8, 0.3);
    EXPECT_NEAR(second->agreement->offsetSec, -1.8, 0.3);
    EXPECT_NEAR(first->agreement->fromSec, 0.0, 0.5);
    EXPECT_NEAR(first->agreement->toSec, 19.0, 0.5);
    EXPECT_NEAR(second->agreement->fromSec, 1.8, 0.5);
    EXPECT_NEAR(second->agreement->toSec, 20.8, 0.5);
    EXPECT_FALSE(first->agreement->mirrored || second->agreement->mirrored);
    EXPECT_TRUE(first->reportLine().contains(QStringLiteral("frames agree over 0:00–0:19, offset +1.8 s")))
        << first->reportLine().toStdString();
}

TEST(VisualEngineSamples, DamagedCacheEntriesNeverFailARun)
{
    VisualHarness h(builtTools());
    VideoFileList files;
    for (const char* name : {"chair-19-sd-bar.mp4", "chair-20-sd-bar.mp4", "chair-22-sd-grey-bar.mp4"})
        files << DetectionHarness::recordOf(kSamples + QLatin1Char('/') + QLatin1String(name));
    h.setScan(files, kSamples);
    // Collects the names over all groups and sorts them, so two runs compare equal whatever the
    // order of their groups or files.
    auto members = [](const DetectionState& s) {
        QStringList names;
        for (const DuplicateGroup& g : *s.groups)
            for (const VideoFile& f : g.files)
                names << f.name;
        names.sort();
        return names;
    };
    auto tmkOf = [&](const VideoFile& v) {
        // Has to give the same key as the engine, or the damage below would go into a new file
        // that no run reads.
        return h.hashFolder() + QLatin1Char('/') + tmkHashKey(v.path, v.size, v.modifiedMs()) +
               QStringLiteral(".tmk");
    };
    DetectionState first;
    ASSERT_FALSE(h.run(first, DuplicateMode::videoTmkPdqf).error);
    ASSERT_EQ(members(first).size(), 3);

    struct Case
    {
        const char* what;
        int file;
        std::function<void(QByteArray&)> damage;
        int hashedAgain;       // in the run after the damage
        qsizetype groupedThen; // members of the groups of that run
    };
    const Case cases[] = {
        // Caught when the hash is reused: made again at once.
        {"a hash file cut short", 0, [](QByteArray& b) { b.truncate(1000); }, 1, 3},
        // Whole in length and header, unreadable to the query program (a NaN in the average):
        // the query drops it and runs again; the next run makes it again.
        {"a hash file with a damaged body", 1, [](QByteArray& b) { b.replace(180, 4, "\xff\xff\xff\xff"); },
         0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString tmk = tmkOf(files[c.file]);
        QByteArray bytes = readFile(tmk);
        c.damage(bytes);
        writeFile(tmk, bytes);
        // Taken after the damage and before the run, so the difference is what this one run hashed
        // again: 1 for the short file, 0 for the damaged body, whose video is left out and leaves
        // a group of two.
        const int before = h.tools->runsOf(QStringLiteral("video-hash"));
        DetectionState damaged;
        const DetectionOutcome outcome = h.run(damaged, DuplicateMode::videoTmkPdqf);
        ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
        EXPECT_EQ(h.tools->runsOf(QStringLiteral("video-hash")), before + c.hashedAgain);
        EXPECT_EQ(members(damaged).size(), c.groupedThen);
        // This run must bring back all three members whichever way the damage was found. It also
        // leaves three good hashes behind, which is the state the next case starts from.
        DetectionState after;
        ASSERT_FALSE(h.run(after, DuplicateMode::videoTmkPdqf).error);
        EXPECT_EQ(members(after), members(first));
        EXPECT_TRUE(isWholeTmkFile(tmk));
    }
}

// --- hashVideo -------------------------------------------------------------------------------

class HashVideo : public testing::Test
{
protected:
    HashVideo() : cache(nullptr, cacheDir.path()) {}

    TmkPdqfHashResult hash(ToolTree& tools, const VideoFile& v,
                           std::chrono::milliseconds limit = std::chrono::seconds(120))
    {
        // Size and modification time come from the record, so after a change to the video the
        // caller has to make a new record to have the change noticed.
        return hashVideo(tools, cache, v.path, v.size, v.modifiedMs(), limit);
    }
    QString hashFolder() const { return cacheDir.path() + QStringLiteral("/video_hashes/tmk_pdqf/v1"); }
    QString scratchFolder() const { return cacheDir.path() + QStringLiteral("/tmp/tmk_pdqf"); }

    // A copy of a short sample clip that the test may touch.
    VideoFile clip()
    {
        // The space in the name is on purpose: each test that hashes this clip also shows that
        // such a video path reaches the hasher in one piece.
        const QString path = videos.path() + QStringLiteral("/door knob.mp4");
        // QFile::copy refuses to overwrite, so a second call within one test must use the copy
        // that is already there.
        if (!QFileInfo::exists(path)) {
            EXPECT_TRUE(QFile::copy(kSamples + QStringLiteral("/doorknob-hd-no-bar.mp4"), path));
        }
        return DetectionHarness::recordOf(path);
    }

    // Has to be declared before the cache: members are built in the order of their declaration,
    // and the cache takes this folder's path in its constructor.
    QTemporaryDir cacheDir;
    QTemporaryDir videos;
    AnalysisCache cache;
};

TEST_F(HashVideo, StoresHashAndMetadataThenReusesThemUntilTheVideoChanges)
{
    ToolTree tools;
    const VideoFile v = clip();
    const TmkPdqfHashResult made = hash(tools, v);
    ASSERT_EQ(made.status, TmkPdqfHashStatus::ok);
    const QString key = tmkHashKey(v.path, v.size, v.modifiedMs());
    EXPECT_EQ(made.tmkPath, hashFolder() + QLatin1Char('/') + key + QStringLiteral(".tmk"));
    // The hash file has a fixed length, and the damage tests rely on that.
    EXPECT_EQ(QFileInfo(made.tmkPath).size(), 263344);
    ASSERT_TRUE(made.metadata);
    EXPECT_EQ(made.metadata->originalPath, v.path);
    EXPECT_EQ(made.metadata->size, v.size);
    EXPECT_EQ(made.metadata->mtimeMs, v.modifiedMs());
    // What the call returned must equal what a later run will read back from the disk.
    EXPECT_EQ(readTmkMetadata(hashFolder() + QLatin1Char('/') + key + QStringLiteral(".json")),
              made.metadata);
    EXPECT_EQ(tools.runsOf(QStringLiteral("video-hash")), 1);
    EXPECT_TRUE(filesIn(scratchFolder()).isEmpty());

    // Unchanged: no program runs at all.
    const int before = tools.runsOf(QStringLiteral("video-hash"));
    const TmkPdqfHashResult reused = hash(tools, v);
    EXPECT_EQ(reused.status, TmkPdqfHashStatus::ok);
    EXPECT_EQ(reused.metadata, made.metadata);
    EXPECT_EQ(tools.runsOf(QStringLiteral("video-hash")), before);

    // A metadata file whose size is a real number no longer counts.
    const QString metadataFile = hashFolder() + QLatin1Char('/') + key + QStringLiteral(".json");
    QByteArray json = readFile(metadataFile);
    // Relies on compact JSON without a space after the colon. If the text were not found, the file
    // would stay valid, nothing would be hashed again and the count two lines below would fail.
    json.replace("\"size\":" + QByteArray::number(v.size), "\"size\":" + QByteArray::number(v.size) + ".0");
    writeFile(metadataFile, json);
    EXPECT_EQ(hash(tools, v).status, TmkPdqfHashStatus::ok);
    EXPECT_EQ(tools.runsOf(QStringLiteral("video-hash")), before + 1);

    // A hash file gone missing is made again too.
    QFile::remove(made.tmkPath);
    // The metadata file alone is not enough: with the hash gone the video is hashed a second time
    // after the reuse, which gives before + 2.
    EXPECT_EQ(hash(tools, v).status, TmkPdqfHashStatus::ok);
    EXPECT_EQ(tools.runsOf(QStringLiteral("video-hash")), before + 2);

    // Touched: a second pair of files under a new key; the first pair stays.
    struct utimbuf times
    {
        1'600'000'000, 1'600'000'000
    };
    // The time is given in whole seconds, for access and for modification. The size stays the
    // same, so the modification time alone must lead to the new key.
    ASSERT_EQ(::utime(QFile::encodeName(v.path).constData(), &times), 0);
    // The old record still carries the old time and would find the first pair of files again.
    const VideoFile touched = DetectionHarness::recordOf(v.path);
    const TmkPdqfHashResult again = hash(tools, touched);
    EXPECT_EQ(again.status, TmkPdqfHashStatus::ok);
    EXPECT_NE(again.tmkPath, made.tmkPath);
    EXPECT_EQ(filesIn(hashFolder(), QStringLiteral("*.tmk")).size(), 2);
    EXPECT_EQ(filesIn(hashFolder(), QStringLiteral("*.json")).size(), 2);
    EXPECT_TRUE(filesIn(scratchFolder()).isEmpty());
}

TEST_F(HashVideo, ADamagedHashFileIsMadeAgainInsteadOfReused)
{
    ToolTree tools;
    const VideoFile v = clip();
    const TmkPdqfHashResult made = hash(tools, v);
    ASSERT_EQ(made.status, TmkPdqfHashStatus::ok);
    ASSERT_TRUE(isWholeTmkFile(made.tmkPath));
    const QByteArray whole = readFile(made.tmkPath);
    struct Case
    {
        const char* what;
        QByteArray content;
    };
    // The cases tell two checks apart. The first and the last have a wrong length, 1000 and 263345
    // bytes instead of 263344; the middle one has the right length and can only be caught by its
    // content.
    const Case cases[] = {
        {"cut short by a full disk", whole.left(1000)},
        {"the right length with a foreign header", QByteArray(whole.size(), '\0')},
        {"one byte too long", whole + '\0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round overwrites the good file that the round before left, so the cases do not
        // depend on one another.
        writeFile(made.tmkPath, c.content);
        EXPECT_FALSE(isWholeTmkFile(made.tmkPath));
        const int before = tools.runsOf(QStringLiteral("video-hash"));
        const TmkPdqfHashResult again = hash(tools, v);
        EXPECT_EQ(again.status, TmkPdqfHashStatus::ok);
        EXPECT_EQ(tools.runsOf(QStringLiteral("video-hash")), before + 1);
        EXPECT_EQ(readFile(again.tmkPath).size(), whole.size());
        EXPECT_TRUE(isWholeTmkFile(again.tmkPath));
    }
}

TEST_F(HashVideo, TheTimeLimitGrowsWithTheVideosLength)
{
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    // The limit is the larger of the setting and twice the video's length. A minute gives 120 s,
    // just the setting, and 7,200,000 ms gives 2 x 7200 = 14400 s. An unknown length and a length
    // of zero both leave the setting as it is.
    EXPECT_EQ(hashTimeLimit(seconds(120), std::nullopt), seconds(120));
    EXPECT_EQ(hashTimeLimit(seconds(120), 0), seconds(120));
    EXPECT_EQ(hashTimeLimit(seconds(120), 60'000), seconds(120)) << "the setting is a floor";
    EXPECT_EQ(hashTimeLimit(seconds(120), 7'200'000), seconds(14400)) << "a two-hour film";

    // A hasher slower than the setting but within the clip's share (8 s for 4 s) finishes.
    ToolTree tools;
    // The script takes the place of the tree's link, so it has to call the built program by its
    // real path; through the tree it would call itself. Quoting "$@" keeps the space in the clip's
    // name, and exec puts the program in the shell's own process, where a kill at the limit
    // reaches it.
    tools.addScript(QStringLiteral("video-hash"),
                    QStringLiteral("#!/bin/sh\nsleep 2\nexec '%1' \"$@\"\n")
                        .arg(QFileInfo(test::binDir() + QStringLiteral("/tools/hash/linux/") +
                                       hostArchitecture() + QStringLiteral("/video-hash"))
                                 .canonicalFilePath())
                        .toUtf8());
    // With a flat limit of 1 s the sleep of 2 s would already end in a failure. The prober is
    // still in the tree, so the clip's length is known and the limit can grow.
    const TmkPdqfHashResult r = hash(tools, clip(), seconds(1));
    EXPECT_EQ(r.status, TmkPdqfHashStatus::ok);
}

TEST_F(HashVideo, ADecoderPathWithASpaceReachesTheHasherAsItsAlias)
{
    ToolTree tools(QStringLiteral("Vizeru Tools"));
    ASSERT_TRUE(tools.decoderPath().contains(QLatin1Char(' ')));
    // The hasher keeps the decoder path it was given, then hashes with the real program.
    const QString seen = tools.scratch() + QStringLiteral("/decoder");
    // The decoder is the second argument, after -f. It is written down before the real hasher
    // starts, so the test can look at the path even if hashing then fails.
    tools.addScript(QStringLiteral("video-hash"),
                    QStringLiteral("#!/bin/sh\nprintf '%s' \"$2\" > '%1'\nexec '%2' \"$@\"\n")
                        .arg(seen, QFileInfo(test::binDir() + QStringLiteral("/tools/hash/linux/") +
                                             hostArchitecture() + QStringLiteral("/video-hash"))
                                       .canonicalFilePath())
                        .toUtf8());
    const TmkPdqfHashResult r = hash(tools, clip());
    EXPECT_EQ(r.status, TmkPdqfHashStatus::ok);
    const QString decoder = QString::fromUtf8(readFile(seen));
    EXPECT_FALSE(decoder.contains(QLatin1Char(' '))) << decoder.toStdString();
    // symLinkTarget follows a single link, so the alias must point at the entry in this tree,
    // which is itself a link, and not straight at the system's decoder.
    EXPECT_EQ(QFileInfo(decoder).symLinkTarget(), tools.decoderPath());
}

TEST_F(HashVideo, WithoutTheProberTheMetadataHasNoDuration)
{
    ToolTree tools;
    // Has to come before the first hash, because hiding a program works only until the tools are
    // first used.
    tools.hide(QStringLiteral("media-info"));
    const TmkPdqfHashResult r = hash(tools, clip());
    ASSERT_EQ(r.status, TmkPdqfHashStatus::ok);
    ASSERT_TRUE(r.metadata);
    EXPECT_FALSE(r.metadata->durationMs);
    const QString key = tmkHashKey(r.videoPath, r.metadata->size, r.metadata->mtimeMs);
    // An unknown duration is left out of the JSON altogether; a key with a null value would fail
    // here.
    EXPECT_FALSE(
        readFile(hashFolder() + QLatin1Char('/') + key + QStringLiteral(".json")).contains("duration_ms"));
}

TEST_F(HashVideo, HasherFailuresLeaveNoFileBehind)
{
    struct Case
    {
        const char* name;
        QByteArray script;
        std::chrono::milliseconds limit;
    };
    // An exit code of 0 is no proof of a hash: an empty or absent output is a failure too. In the
    // last case the limit of 1 s grows to about 8 s, as the prober knows the clip's length, which
    // is still far below the sleep of 30 s.
    const Case cases[] = {
        {"exit 0 with an empty output", "#!/bin/sh\n: > \"$6\"\nexit 0\n", std::chrono::seconds(30)},
        {"exit 0 without any output", "#!/bin/sh\nexit 0\n", std::chrono::seconds(30)},
        {"exit 1 after a partial output", "#!/bin/sh\nprintf partial > \"$6\"\nexit 1\n",
         std::chrono::seconds(30)},
        {"killed at the time limit", "#!/bin/sh\nprintf partial > \"$6\"\nexec sleep 30\n",
         std::chrono::seconds(1)},
    };
    const VideoFile v = clip();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case starts the count at zero, so the 1 expected below also says
        // that a failed hasher is not tried a second time.
        ToolTree tools;
        tools.addScript(QStringLiteral("video-hash"), c.script);
        const TmkPdqfHashResult r = hash(tools, v, c.limit);
        EXPECT_EQ(r.status, TmkPdqfHashStatus::failed);
        EXPECT_FALSE(r.metadata);
        EXPECT_EQ(tools.runsOf(QStringLiteral("video-hash")), 1);
        // Partial output must be gone from the scratch folder and must not have reached the hash
        // folder, where a later run could take it for a finished hash.
        EXPECT_TRUE(filesIn(scratchFolder()).isEmpty());
        EXPECT_TRUE(filesIn(hashFolder()).isEmpty());
    }
}

TEST_F(HashVideo, MissingToolsAreNamedInOrder)
{
    struct Case
    {
        QStringList hidden;
        const char* message;
    };
    // The last case hides media-proc first, yet the message names video-hash first: the order is
    // that of the check, not that of the hiding.
    const Case cases[] = {
        {{QStringLiteral("video-hash")}, "Missing video-hash. Please bundle them under tools/."},
        {{QStringLiteral("media-proc")}, "Missing media-proc. Please bundle them under tools/."},
        {{QStringLiteral("media-proc"), QStringLiteral("video-hash")},
         "Missing video-hash, media-proc. Please bundle them under tools/."},
    };
    const VideoFile v = clip();
    for (const Case& c : cases) {
        ToolTree tools;
        for (const QString& name : c.hidden)
            tools.hide(name);
        // A missing program is thrown as an error, unlike a hasher that runs and fails, which only
        // gives its video the status failed. ADD_FAILURE does not stop the test, so the remaining
        // cases still run.
        try {
            hash(tools, v);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const VizeruError& e) {
            EXPECT_EQ(e.message(), QLatin1String(c.message));
        }
    }
}

// --- queryMatches with scripted query programs ------------------------------------------------

class QueryMatches : public testing::Test
{
protected:
    QueryMatches() : cache(nullptr, cacheDir.path()) {}

    // Describes a finished hash without making any file. That is enough as long as the scripted
    // programs only print paths; a test that looks at the files has to write them itself.
    TmkPdqfHashResult hashOf(const QString& name, std::optional<qint64> durationMs)
    {
        TmkPdqfHashResult h;
        h.videoPath = QStringLiteral("/videos/") + name + QStringLiteral(".mp4");
        h.tmkPath =
            cacheDir.path() + QStringLiteral("/video_hashes/tmk_pdqf/v1/") + name + QStringLiteral(".tmk");
        h.status = TmkPdqfHashStatus::ok;
        TmkMetadata m;
        m.durationMs = durationMs;
        h.metadata = m;
        return h;
    }
    // A query program that prints fixed text (tmk paths written as %name%).
    void scriptQuery(const QString& name, const QString& output, int exitCode = 0, const QString& err = {})
    {
        QString text = output;
        // Turns %a100% into the full hash path of a100, the same one hashOf gives, since answers
        // are matched to the videos of the run by that path.
        static const QRegularExpression ref(QStringLiteral("%([^%]+)%"));
        // The search goes over the untouched output while the replacing is done in text, so the
        // longer paths cannot shift the matches. One replace changes all uses of a name, and a
        // later match of that name finds nothing left to do.
        for (auto it = ref.globalMatch(output); it.hasNext();) {
            const auto m = it.next();
            text.replace(m.captured(0), hashOf(m.captured(1), std::nullopt).tmkPath);
        }
        const QString outFile = tools.scratch() + QLatin1Char('/') + name + QStringLiteral(".out");
        writeFile(outFile, text.toUtf8());
        // The output goes through a file and needs no shell quoting. The error text is a printf
        // format inside single quotes, so \\n in a test's string becomes a line break, and a
        // percent sign or a single quote in it would break the script.
        tools.addScript(name, QStringLiteral("#!/bin/sh\ncat '%1'\nprintf '%2' >&2\nexit %3\n")
                                  .arg(outFile, err)
                                  .arg(exitCode)
                                  .toUtf8());
    }
    QList<VisualMatch> query(const QList<TmkPdqfHashResult>& hashes, const VisualQueryOptions& options = {})
    {
        // The callback collects each report of whether FAISS was used, so a test can check both
        // the value and how often it was told.
        return queryMatches(tools, cache, hashes, options, [this](bool b) { faissStates << b; });
    }
    QStringList scratchFiles() { return filesIn(cacheDir.path() + QStringLiteral("/tmp/tmk_pdqf")); }

    QTemporaryDir cacheDir;
    AnalysisCache cache;
    ToolTree tools;
    QList<bool> faissStates;
};

VisualMatch visual(const char* a, const char* b, double c1, double c2)
{
    // The last field stays empty, as the scripted lines carry no more than two scores and two
    // paths.
    return {QStringLiteral("/videos/%1.mp4").arg(QLatin1String(a)),
            QStringLiteral("/videos/%1.mp4").arg(QLatin1String(b)), c1, c2, std::nullopt};
}

TEST_F(QueryMatches, FiltersByDurationKeepsTheBestScorePerPairAndSkipsUnknownFiles)
{
    tools.hide(QStringLiteral("hash-query-faiss"));
    scriptQuery(QStringLiteral("hash-query"),
                QStringLiteral("0.90 0.80 %a100% %b119%\n"  // 19 s apart: kept
                               "0.95 0.90 %b119% %a100%\n"  // same pair, better
                               "0.99 0.70 %a100% %b119%\n"  // same pair, worse c2
                               "0.99 0.99 %c10% %d20%\n"    // 10 s apart: dropped
                               "0.75 0.72 %c10% %e%\n"      // no duration: kept
                               "1.00 1.00 %e% %e%\n"        // itself
                               "0.99 0.99 %e% %stranger%\n" // not in the run
                               "Query 1 name: %e%\n"));
    // The tolerance has to grow with the length: 100 s and 119 s pass at 19 s apart, while 10 s
    // and 20 s fail at 10 s apart. For the pair of a100 and b119, c2 decides which line is kept:
    // 0.90 beats 0.80, and the third line loses with 0.70 despite its higher c1 of 0.99.
    const QList<TmkPdqfHashResult> hashes{
        hashOf(QStringLiteral("a100"), 100'000), hashOf(QStringLiteral("b119"), 119'000),
        hashOf(QStringLiteral("c10"), 10'000), hashOf(QStringLiteral("d20"), 20'000),
        hashOf(QStringLiteral("e"), std::nullopt)};
    // The replaced pair keeps its place; its first video is the better line's first.
    EXPECT_EQ(query(hashes),
              (QList<VisualMatch>{visual("b119", "a100", 0.95, 0.90), visual("c10", "e", 0.75, 0.72)}));
    EXPECT_EQ(faissStates, QList<bool>{false});
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST_F(QueryMatches, MaxMatchesPerVideoKeepsEachFirstVideosBest)
{
    tools.hide(QStringLiteral("hash-query-faiss"));
    // With a limit of one, a keeps c at 0.95 over b at 0.80, and b keeps c at 0.85. The video c
    // then appears twice, because the limit counts a video only where it stands first in a pair.
    scriptQuery(QStringLiteral("hash-query"),
                QStringLiteral("0.9 0.80 %a% %b%\n0.9 0.95 %a% %c%\n0.9 0.85 %b% %c%\n"));
    const QList<TmkPdqfHashResult> hashes{hashOf(QStringLiteral("a"), {}), hashOf(QStringLiteral("b"), {}),
                                          hashOf(QStringLiteral("c"), {})};
    VisualQueryOptions one;
    one.maxPerVideo = 1;
    EXPECT_EQ(query(hashes, one),
              (QList<VisualMatch>{visual("a", "c", 0.9, 0.95), visual("b", "c", 0.9, 0.85)}));
    VisualQueryOptions unlimited;
    // Zero means no limit, not no matches, so all three lines come back.
    unlimited.maxPerVideo = 0;
    EXPECT_EQ(query(hashes, unlimited).size(), 3);
}

TEST_F(QueryMatches, BatchesOf200NeedlesAgainstADurationFilteredHaystack)
{
    // The program keeps a copy of its arguments and lists, and prints nothing.
    const QString seen = tools.scratch() + QStringLiteral("/seen");
    QDir().mkpath(seen);
    tools.hide(QStringLiteral("hash-query-faiss"));
    // Each run numbers its files by how many are already there, then adds four: the first run uses
    // 0, the second 4, the third 8. This works only while the runs follow one another, as two at
    // once could read the same count.
    tools.addScript(QStringLiteral("hash-query"),
                    QStringLiteral("#!/bin/sh\n"
                                   "n=$(ls '%1' | wc -l)\n"
                                   "echo \"$1 $2 $3 $4\" > '%1'/args$n\n"
                                   "cp \"$5\" '%1'/needles$n\n"
                                   "cp \"$6\" '%1'/haystack$n\n"
                                   "echo \"$(basename \"$5\") $(basename \"$6\")\" > '%1'/names$n\n")
                        .arg(seen)
                        .toUtf8());
    // 450 videos: the first 200 last 10 s, the next 200 last 100 s, the last 50 last 1000 s.
    QList<TmkPdqfHashResult> hashes;
    // The durations change exactly where a new batch starts, at 200 and 400. Each haystack
    // therefore holds the same videos as its needles, and one of another length in it would show
    // up at once.
    for (int i = 0; i < 450; ++i)
        hashes << hashOf(QStringLiteral("v%1").arg(i), i < 200 ? 10'000 : i < 400 ? 100'000 : 1'000'000);
    VisualQueryOptions options;
    options.c1 = 0.8;
    options.c2 = 0.755;
    EXPECT_TRUE(query(hashes, options).isEmpty());

    auto lines = [&](const QString& file) {
        return QString::fromUtf8(readFile(seen + QLatin1Char('/') + file))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    auto paths = [&](int from, int to) {
        QStringList out;
        for (int i = from; i < to; ++i)
            out << hashes[i].tmkPath;
        return out;
    };
    // Three runs one after another, each needle list with its batch of the hashes in order;
    // every haystack holds only the videos of its batch's duration.
    const int batchStarts[] = {0, 200, 400};
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const int start = batchStarts[run];
        const int end = std::min(start + 200, 450);
        // Thresholds are passed with six decimals, so 0.755 arrives as 0.755000 and is not rounded
        // to 0.76.
        EXPECT_EQ(lines(QStringLiteral("args%1").arg(run * 4)),
                  QStringList{QStringLiteral("--c1 0.800000 --c2 0.755000")});
        EXPECT_EQ(lines(QStringLiteral("needles%1").arg(run * 4)), paths(start, end));
        EXPECT_EQ(lines(QStringLiteral("haystack%1").arg(run * 4)), paths(start, end));
        const QString names = lines(QStringLiteral("names%1").arg(run * 4)).value(0);
        // Both list names end in the index of the batch's first needle: 0, 200 or 400. Batches of
        // one query therefore never share a file name.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^needles_\\d+_%1\\.txt haystack_\\d+_%1\\.txt$").arg(start))
                .match(names)
                .hasMatch())
            << names.toStdString();
    }
    // Three runs with four files each; a fourth run would leave 16.
    EXPECT_EQ(filesIn(seen).size(), 12);
    EXPECT_EQ(tools.runsOf(QStringLiteral("hash-query")), 3);
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST_F(QueryMatches, FaissTooSmallFallsBackToThePlainProgramWithTheSameLists)
{
    const QList<TmkPdqfHashResult> hashes{hashOf(QStringLiteral("a"), {}), hashOf(QStringLiteral("b"), {})};
    // The two messages differ in letter case and in the text around the phrase, so the phrase has
    // to be found inside the message without regard to case.
    for (const char* message :
         {"Number of points is below minimum size for faiss.", "BELOW MINIMUM SIZE FOR FAISS"}) {
        SCOPED_TRACE(message);
        faissStates.clear();
        scriptQuery(QStringLiteral("hash-query-faiss"), {}, 2, QLatin1String(message));
        scriptQuery(QStringLiteral("hash-query"), QStringLiteral("0.9 0.9 %a% %b%\n"));
        EXPECT_EQ(query(hashes), QList<VisualMatch>{visual("a", "b", 0.9, 0.9)});
        // A single report, for the program whose answer counts; the failed FAISS attempt is not
        // reported before it.
        EXPECT_EQ(faissStates, QList<bool>{false});
    }
    EXPECT_EQ(tools.runsOf(QStringLiteral("hash-query-faiss")), 2);
    EXPECT_EQ(tools.runsOf(QStringLiteral("hash-query")), 2);

    // Any other FAISS failure is the run's failure.
    scriptQuery(QStringLiteral("hash-query-faiss"), {}, 1, QStringLiteral("index exploded"));
    EXPECT_THROW(query(hashes), VizeruError);

    // A FAISS answer is used as it is, and reported once.
    faissStates.clear();
    // The two programs answer differently from here on, 0.8 for b and a against 0.9 for a and b,
    // so the result itself shows which one was used.
    scriptQuery(QStringLiteral("hash-query-faiss"), QStringLiteral("0.8 0.8 %b% %a%\n"));
    EXPECT_EQ(query(hashes), QList<VisualMatch>{visual("b", "a", 0.8, 0.8)});
    EXPECT_EQ(faissStates, QList<bool>{true});

    // Not preferred: the plain program even though FAISS is there.
    faissStates.clear();
    VisualQueryOptions plain;
    plain.preferFaiss = false;
    // The count is kept because the tree has already run FAISS several times; it must not grow by
    // the query below.
    const int faissRuns = tools.runsOf(QStringLiteral("hash-query-faiss"));
    EXPECT_EQ(query(hashes, plain), QList<VisualMatch>{visual("a", "b", 0.9, 0.9)});
    EXPECT_EQ(tools.runsOf(QStringLiteral("hash-query-faiss")), faissRuns);
    EXPECT_EQ(faissStates, QList<bool>{false});
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST_F(QueryMatches, AFailedOrTimedOutBatchEndsTheRunAndRemovesItsLists)
{
    tools.hide(QStringLiteral("hash-query-faiss"));
    const QList<TmkPdqfHashResult> hashes{hashOf(QStringLiteral("a"), {}), hashOf(QStringLiteral("b"), {})};
    // The program prints a valid match before it exits with 3. The match must not be used, as the
    // output of a failed program may be incomplete.
    scriptQuery(QStringLiteral("hash-query"), QStringLiteral("0.9 0.9 %a% %b%\n"), 3,
                QStringLiteral("  boom\\n"));
    try {
        query(hashes);
        ADD_FAILURE() << "no error";
    } catch (const VizeruError& e) {
        // The blanks and the line break around boom are trimmed, and the exit code is part of the
        // text the user gets.
        EXPECT_EQ(e.message(), QStringLiteral("tmk-query failed (exit 3): boom"));
    }
    EXPECT_TRUE(scratchFiles().isEmpty());

    // The message goes out before the hang, so the test can tell that error output written before
    // the kill is kept. A killed program has no exit code of its own and is reported as -1.
    tools.addScript(QStringLiteral("hash-query"), "#!/bin/sh\necho started >&2\nexec sleep 30\n");
    VisualQueryOptions quick;
    quick.timeLimit = std::chrono::seconds(1);
    try {
        query(hashes, quick);
        ADD_FAILURE() << "no error";
    } catch (const VizeruError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("tmk-query failed (exit -1): started"));
    }
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST_F(QueryMatches, AHashFileTheProgramCannotReadIsDroppedAndTheQueryRunsAgain)
{
    tools.hide(QStringLiteral("hash-query-faiss"));
    const QList<TmkPdqfHashResult> hashes{hashOf(QStringLiteral("a"), {}), hashOf(QStringLiteral("bad"), {}),
                                          hashOf(QStringLiteral("c"), {})};
    // Real files are needed here, as the test checks which of them get deleted. Cutting four
    // characters takes off .tmk, which gives the name of the metadata file next to it.
    for (const TmkPdqfHashResult& h : hashes) {
        writeFile(h.tmkPath, "tmk");
        writeFile(h.tmkPath.chopped(4) + QStringLiteral(".json"), "{}");
    }
    // Fails, naming the file as listed, while the bad hash is among the needles.
    const QString bad = hashes[1].tmkPath;
    // grep compares whole lines as plain text, so only the exact path of the bad hash makes the
    // script fail. Once that path is off the needle list, the same script succeeds with a and c.
    tools.addScript(QStringLiteral("hash-query"),
                    QStringLiteral("#!/bin/sh\n"
                                   "if grep -qxF '%1' \"$5\"; then\n"
                                   "  echo \"hash-query: %1: file size 1000, expected 263344\" >&2; exit 1\n"
                                   "fi\n"
                                   "echo \"0.9 0.9 %2 %3\"\n")
                        .arg(bad, hashes[0].tmkPath, hashes[2].tmkPath)
                        .toUtf8());
    QStringList damaged;
    VisualQueryOptions options;
    options.onDamaged = [&](const TmkPdqfHashResult& h) { damaged << h.videoPath; };
    EXPECT_EQ(query(hashes, options), QList<VisualMatch>{visual("a", "c", 0.9, 0.9)});
    // The caller is told once and about the named file only; the other two hashes keep their files
    // and stay in the query.
    EXPECT_EQ(damaged, QStringList{hashes[1].videoPath});
    // One run that fails on the bad hash and one without it.
    EXPECT_EQ(tools.runsOf(QStringLiteral("hash-query")), 2);
    EXPECT_FALSE(QFile::exists(bad)) << "deleted, so the next run hashes the video again";
    EXPECT_FALSE(QFile::exists(bad.chopped(4) + QStringLiteral(".json")));
    EXPECT_TRUE(QFile::exists(hashes[0].tmkPath));
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST_F(QueryMatches, FewerThanTwoUsableHashesRunNothing)
{
    // Only hashes with the status ok count, so a list of two with one failure is the same as a
    // list of one: no pair is possible, no program starts and no FAISS state is reported.
    TmkPdqfHashResult failed = hashOf(QStringLiteral("b"), {});
    failed.status = TmkPdqfHashStatus::failed;
    EXPECT_TRUE(query({hashOf(QStringLiteral("a"), {}), failed}).isEmpty());
    EXPECT_TRUE(query({}).isEmpty());
    EXPECT_EQ(tools.runsOf(QStringLiteral("hash-query")) + tools.runsOf(QStringLiteral("hash-query-faiss")),
              0);
    EXPECT_TRUE(faissStates.isEmpty());
}

// --- The engine with scripted programs ----------------------------------------------------------

std::shared_ptr<ToolTree> scriptedTools(const char* scores)
{
    // Only the hash programs are replaced; the decoder and the prober stay linked to the system's.
    // FAISS is hidden because it would otherwise be the real program, and it could not read the
    // text files the quick hasher writes.
    auto tools = builtTools();
    tools->addScript(QStringLiteral("video-hash"), kQuickHasher);
    tools->hide(QStringLiteral("hash-query-faiss"));
    tools->addScript(QStringLiteral("hash-query"), pairingQuery(scores));
    return tools;
}

TEST(VisualEngine, PairsBelowTheC2ThresholdAreDropped)
{
    struct Case
    {
        const char* scores;
        double c2Threshold;
        int groups;
        double c2;
    };
    // The scores 0.65, 0.70 and 0.65 meet thresholds of 0.70, 0.70 and 0.60. A c2 equal to the
    // threshold is kept, and the third case shows that the setting decides and not a fixed 0.70.
    const Case cases[] = {{"0.9 0.65", 0.70, 0, 0}, {"0.9 0.70", 0.70, 1, 0.70}, {"0.9 0.65", 0.60, 1, 0.65}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scores);
        VisualHarness h(scriptedTools(c.scores));
        h.settings.tmk_c2_threshold = c.c2Threshold;
        const VideoFileList files = h.addVideos(3);
        DetectionState state;
        ASSERT_FALSE(h.run(state, DuplicateMode::videoTmkPdqf).error);
        ASSERT_EQ(state.groups->size(), c.groups);
        if (c.groups) {
            // The script links each video with the two others, so the pairs join into one group of
            // three and not into three groups of two.
            EXPECT_EQ(state.groups->first().files.size(), 3);
            const auto* d = detailAs<VisualMatchDetail>(state.groups->first().details, files[0].path);
            ASSERT_TRUE(d);
            EXPECT_TRUE(d->equals(VisualMatchDetail{0.9, c.c2})) << d->c1 << " " << d->c2;
        }
        EXPECT_EQ(state.processedCount, 3);
        // False and not empty: a query did run, with the plain program.
        EXPECT_EQ(state.indexAvailable, std::optional<bool>(false));
    }
}

TEST(VisualEngine, FewerThanTwoHashedVideosPublishNothingAndQueryNothing)
{
    auto tools = scriptedTools("0.9 0.9");
    // Only the video whose name ends in 0 gets a hash.
    tools->addScript(QStringLiteral("video-hash"),
                     "#!/bin/sh\ncase \"$4\" in *0.mp4) printf x > \"$6\";; esac\n");
    VisualHarness h(tools);
    const VideoFileList files = h.addVideos(3);
    DetectionState state;
    ASSERT_FALSE(h.run(state, DuplicateMode::videoTmkPdqf).error);
    EXPECT_TRUE(state.groups->isEmpty());
    // Videos without a hash still count as processed, so the progress reaches its total of 3.
    EXPECT_EQ(state.processedCount, 3);
    EXPECT_EQ(state.totalCount, 3);
    EXPECT_EQ(tools->runsOf(QStringLiteral("video-hash")), 3);
    EXPECT_EQ(tools->runsOf(QStringLiteral("hash-query")), 0);
    // The two that got no hash are listed, in list order, with what happened.
    ASSERT_EQ(state.unexamined.size(), 2);
    // The hasher left with code 0 but wrote nothing, so the reason gives the code and adds that
    // the hash is missing.
    EXPECT_EQ(state.unexamined[0].reason, QStringLiteral("video-hash failed (exit 0) with no hash"));
    EXPECT_EQ(state.unexamined[0].path, files[1].path);
    // No query ran, so the value may be unset or false; only a claim that FAISS was used would be
    // wrong.
    EXPECT_FALSE(state.indexAvailable.has_value() && *state.indexAvailable);
    EXPECT_TRUE(filesIn(h.scratchFolder()).isEmpty());
}

TEST(VisualEngine, NoticesInsteadOfARun)
{
    struct Case
    {
        const char* name;
        bool enabled;
        QStringList hidden;
        AppLocale locale;
        QString message;
    };
    // The notice for the switched off mode follows the locale, while the text about a missing
    // program stays in English even under the Chinese one.
    const Case cases[] = {
        {"switched off",
         false,
         {},
         AppLocale::en,
         QStringLiteral("Visual perception mode is disabled in settings.")},
        {"switched off, Chinese", false, {}, AppLocale::zh, QStringLiteral("视觉感知模式已在设置中禁用。")},
        {"no hasher",
         true,
         {QStringLiteral("video-hash")},
         AppLocale::zh,
         QStringLiteral("Visual perception error: Missing video-hash. Please bundle them under tools/.")},
        {"no query program",
         true,
         {QStringLiteral("hash-query"), QStringLiteral("hash-query-faiss")},
         AppLocale::en,
         QStringLiteral("Visual perception error: hash-query not found under tools/hash/linux/%1.")
             .arg(hostArchitecture())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, because a program can only be hidden before the tools are
        // first used.
        auto tools = scriptedTools("0.9 0.9");
        for (const QString& name : c.hidden)
            tools->hide(name);
        VisualHarness h(tools);
        h.settings.tmk_pdqf_enabled = c.enabled;
        h.settings.locale = c.locale;
        h.addVideos(2);
        DetectionState state;
        QStringList messages;
        QObject::connect(&state, &DetectionState::messageShown, [&](const QString& text, int durationMs) {
            messages << text;
            EXPECT_EQ(durationMs, 4000);
        });
        const DetectionOutcome outcome = h.run(state, DuplicateMode::videoTmkPdqf);
        // These cases are told by a message and do not count as a failed run, so the outcome
        // carries no error.
        EXPECT_FALSE(outcome.error);
        // Joining the texts also checks their number: a second message would add a bar and the
        // comparison would fail.
        EXPECT_EQ(messages.join(QLatin1Char('|')).toStdString(), c.message.toStdString());
        // The checks come before the hashing, so a missing query program is told at once and not
        // after all the videos have been hashed.
        EXPECT_EQ(tools->runsOf(QStringLiteral("video-hash")), 0);
        EXPECT_TRUE(state.groups->isEmpty());
    }
}

TEST(VisualEngine, AFailingQueryEndsTheRunWithItsErrorAndPublishesNothing)
{
    auto tools = scriptedTools("0.9 0.9");
    // Hashing works here and only the query fails, so the run already has its hashes when the
    // error arrives.
    tools->addScript(QStringLiteral("hash-query"), "#!/bin/sh\necho 'cannot read hash' >&2\nexit 1\n");
    VisualHarness h(tools);
    h.addVideos(2);
    DetectionState state;
    const DetectionOutcome outcome = h.run(state, DuplicateMode::videoTmkPdqf);
    ASSERT_TRUE(outcome.error);
    // The program's own text is passed on without its line break, behind the exit code.
    EXPECT_EQ(*outcome.error, QStringLiteral("tmk-query failed (exit 1): cannot read hash"));
    EXPECT_TRUE(state.groups->isEmpty());
    EXPECT_TRUE(filesIn(h.scratchFolder()).isEmpty());
}

TEST(VisualEngine, AHasherThatTimesOutLeavesItsVideoOut)
{
    auto tools = scriptedTools("0.9 0.9");
    // The video whose name ends in 2 hangs.
    tools->addScript(QStringLiteral("video-hash"),
                     "#!/bin/sh\ncase \"$4\" in *2.mp4) exec sleep 30;; esac\nprintf '%s' \"$4\" > \"$6\"\n");
    VisualHarness h(tools);
    // The files are not real videos, so no length is known that could raise the limit, and it
    // stays at 1 s, as the reason below says.
    h.settings.tmk_hash_timeout_sec = 1;
    const VideoFileList files = h.addVideos(3);
    DetectionState state;
    ASSERT_FALSE(h.run(state, DuplicateMode::videoTmkPdqf).error);
    ASSERT_EQ(state.groups->size(), 1);
    // The two other videos are still compared and grouped: one timeout costs its own video and not
    // the run.
    EXPECT_EQ(state.groups->first().files.size(), 2);
    EXPECT_FALSE(state.groups->first().files.contains(files[2]));
    EXPECT_EQ(state.unexamined,
              QList<UnexaminedFile>(
                  {{files[2].path, QStringLiteral("video-hash stopped at its time limit of 1 s")}}));
    EXPECT_TRUE(filesIn(h.scratchFolder()).isEmpty());
}

TEST(VisualEngine, WhenNoVideoCanBeHashedTheRunFailsWithTheReason)
{
    auto tools = scriptedTools("0.9 0.9");
    tools->addScript(QStringLiteral("video-hash"),
                     "#!/bin/sh\necho 'video-hash: ffmpeg failed (exit status 1): I/O error' >&2\nexit 1\n");
    VisualHarness h(tools);
    const VideoFileList files = h.addVideos(2);
    DetectionState state;
    const DetectionOutcome outcome = h.run(state, DuplicateMode::videoTmkPdqf);
    ASSERT_TRUE(outcome.error);
    // With no hash at all an empty result would look like a scan without duplicates, so the run
    // ends in an error that gives the hasher's own words as the reason.
    EXPECT_EQ(*outcome.error, QStringLiteral("None of the 2 files could be examined. video-hash: ffmpeg "
                                             "failed (exit status 1): I/O error"));
    EXPECT_TRUE(state.groups->isEmpty());
    // Both videos are still listed one by one, although the run as a whole failed.
    EXPECT_EQ(state.unexamined.size(), 2);
    EXPECT_EQ(tools->runsOf(QStringLiteral("hash-query")), 0);
}

TEST(VisualEngine, AStopDuringHashingPublishesNothing)
{
    auto tools = scriptedTools("0.9 0.9");
    // Each hash takes a second, so the stop raised right after the start reaches the run
    // while its first videos are still being hashed.
    tools->addScript(QStringLiteral("video-hash"), "#!/bin/sh\nsleep 1\nprintf '%s' \"$4\" > \"$6\"\n");
    VisualHarness h(tools);
    h.addVideos(6);
    DetectionState state;
    // The run is started without the harness's run method, which takes the mode as an argument, so
    // it has to be set here.
    state.mode = DuplicateMode::videoTmkPdqf;
    bool finished = false;
    QEventLoop loop;
    // The callback holds references to finished and loop, so the test must not return before it
    // has been called.
    h.orchestrator.startDetection(state, false, [&](const DetectionOutcome&) {
        finished = true;
        loop.quit();
    });
    // Raised before the event loop gets going, so the stop is in place while the first hashes are
    // still sleeping.
    state.requestStop();
    // If the callback has already come, quit was called on a loop that was not running and has no
    // effect; starting the loop then would wait for ever.
    if (!finished)
        loop.exec();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(state.groups->isEmpty());
    // Queued videos are skipped: at most the ones already started ran.
    EXPECT_LE(tools->runsOf(QStringLiteral("video-hash")), 2);
    // The hashes that did finish are not queried after a stop.
    EXPECT_EQ(tools->runsOf(QStringLiteral("hash-query")), 0);
}

} // namespace
} // namespace vizeru
