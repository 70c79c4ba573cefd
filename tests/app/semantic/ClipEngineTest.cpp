// The clipMatch engine end to end: a package built from the test model, installed from a
// real HTTP server on 127.0.0.1 by the same code as the panel, then detection on clips made
// with ffmpeg, embedded by the real script under the bundled Node runtime.
#include "DetectionHarness.h"
#include "SiteServer.h"
#include "TestEnv.h"

#include "semantic/ClipEmbedder.h"
#include "semantic/ClipMatchEngine.h"
#include "semantic/ModelLibrary.h"
#include "semantic/ModelStore.h"
#include "semantic/SemanticMatchDetail.h"
#include "semantic/SemanticModelState.h"
#include "tools/ToolLocator.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

class ClipEngineTest : public ::testing::Test
{
protected:
    ScopedHome home;
    DetectionHarness h;
    ToolLocator tools{QStringList{binDir()}};
    SemanticServices services = makeSemanticServices(h.cache, tools);
    SiteServer server;

    void SetUp() override
    {
        registerSemanticEngine(h.orchestrator, services);
        const BuiltPackage& built = testPackage();
        server.set(QStringLiteral("/pkg.zip"), {200, "application/zip", built.zip, true, false});
        ModelPackage entry;
        entry.id = QStringLiteral("clip-vit-base-patch32");
        entry.version = QStringLiteral("1.0.0");
        entry.platform = QStringLiteral("linux");
        entry.arch = hostArchitecture();
        entry.downloadUrl = server.base() + QStringLiteral("/pkg.zip");
        entry.sha256 = built.sha256;
        entry.sizeBytes = built.size;
        entry.entryPath = QStringLiteral("lib/clip-video-match.mjs");
        services.store->installPackage(entry);
    }

    VideoFile clip(const QString& name, const QString& source, double seconds, const QStringList& extra = {})
    {
        const QString path = h.videoDir() + QLatin1Char('/') + name;
        makeClip(path, source, seconds, extra);
        return DetectionHarness::recordOf(path);
    }

    QStringList cacheEntries() const
    {
        return QDir(h.cacheRoot() + QStringLiteral("/video_embeddings/clip/v1")).entryList(QDir::Files);
    }
};

} // namespace

TEST_F(ClipEngineTest, AClipAndItsReencodeGroupUnrelatedClipsDoNot)
{
    const VideoFile a = clip(QStringLiteral("a.mp4"), QStringLiteral("testsrc2"), 6);
    const QString reencoded = h.videoDir() + QStringLiteral("/a-small.mkv");
    {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-i", a.path, "-vf", "scale=256:192", "-crf", "36", reencoded});
        ASSERT_TRUE(ffmpeg.waitForFinished(120000));
        ASSERT_EQ(ffmpeg.exitCode(), 0);
    }
    const VideoFile b = clip(QStringLiteral("b.mp4"), QStringLiteral("mandelbrot"), 6);
    const VideoFile c = clip(QStringLiteral("c.mp4"), QStringLiteral("smptehdbars"), 7);
    h.setScan({a, DetectionHarness::recordOf(reencoded), b, c});

    DetectionState state;
    const DetectionOutcome outcome = h.run(state, DuplicateMode::clipMatch);
    ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
    ASSERT_EQ(state.groups->size(), 1);
    const DuplicateGroup& g = state.groups->first();
    EXPECT_EQ(groupPaths(*state.groups).first(), QStringList({a.path, reencoded}));
    const auto* d = detailAs<SemanticMatchDetail>(g.details, a.path);
    ASSERT_TRUE(d);
    EXPECT_GT(d->similarity, 0.95);
    EXPECT_EQ(*state.deletionSelection, PathSet({reencoded}));
    EXPECT_EQ(state.processedCount, state.totalCount);
    // The embedding phase counted every planned frame of the four videos.
    EXPECT_EQ(state.phaseAt(kFramePhase).total, 4 * h.settings.clip_frame_count);
    EXPECT_EQ(state.phaseAt(kFramePhase).done, state.phaseAt(kFramePhase).total);
    EXPECT_EQ(cacheEntries().size(), 4);

    // A second run reads every vector from the cache: no entry is written again.
    const auto stamps = [&] {
        QStringList out;
        const QString folder = h.cacheRoot() + QStringLiteral("/video_embeddings/clip/v1/");
        for (const QString& name : cacheEntries())
            out << name + QLatin1Char('@') +
                       QString::number(QFileInfo(folder + name).lastModified().toMSecsSinceEpoch()) +
                       QLatin1Char('#') +
                       QString::number(QFileInfo(folder + name)
                                           .fileTime(QFileDevice::FileMetadataChangeTime)
                                           .toMSecsSinceEpoch());
        return out;
    };
    const QStringList before = stamps();
    DetectionState again;
    h.run(again, DuplicateMode::clipMatch);
    EXPECT_EQ(groupPaths(*again.groups), groupPaths(*state.groups));
    EXPECT_EQ(stamps(), before);
}

namespace {

// A recording as a screen recorder streams it: WebM written to a pipe, so its header has no
// duration. It opens on a second of black, then shows the source.
void recordToPipe(const QString& path, const QString& source, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.setStandardOutputFile(path);
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v",
                                            "error",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "color=black:size=320x240:rate=25:duration=1",
                                            "-f",
                                            "lavfi",
                                            "-t",
                                            QString::number(seconds - 1),
                                            "-i",
                                            source + QStringLiteral("=size=320x240:rate=25"),
                                            "-filter_complex",
                                            "[0][1]concat=n=2:v=1:a=0",
                                            "-c:v",
                                            "libvpx",
                                            "-b:v",
                                            "300k",
                                            "-f",
                                            "webm",
                                            "pipe:1"});
    ASSERT_TRUE(ffmpeg.waitForFinished(120000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
}

} // namespace

TEST_F(ClipEngineTest, RecordingsWithoutAHeaderDurationAreSampledOverTheirWholeLength)
{
    // The length is found by reading the file through, so the frames are spread over it: two
    // different recordings opening on black stay apart, and one recording meets its MP4 copy.
    const QString first = h.videoDir() + QStringLiteral("/first.webm");
    const QString second = h.videoDir() + QStringLiteral("/second.webm");
    const QString copy = h.videoDir() + QStringLiteral("/first-copy.mp4");
    recordToPipe(first, QStringLiteral("testsrc2"), 6);
    recordToPipe(second, QStringLiteral("mandelbrot"), 6);
    {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-i", first, "-pix_fmt", "yuv420p", copy});
        ASSERT_TRUE(ffmpeg.waitForFinished(120000));
        ASSERT_EQ(ffmpeg.exitCode(), 0);
    }
    h.setScan({DetectionHarness::recordOf(first), DetectionHarness::recordOf(second),
               DetectionHarness::recordOf(copy)});
    DetectionState state;
    const DetectionOutcome outcome = h.run(state, DuplicateMode::clipMatch);
    ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
    QList<QStringList> groups = groupPaths(*state.groups);
    for (QStringList& g : groups)
        g.sort();
    EXPECT_EQ(groups, QList<QStringList>({{copy, first}}));
    // Every vector was stored with its length and all its frames.
    const ClipEmbeddingParams params = ClipEmbeddingParams::from(
        h.settings.clip_frame_count, services.store->listInstalledPackages().first());
    for (const QString& path : {first, second}) {
        const VideoFile v = DetectionHarness::recordOf(path);
        const auto cached = services.embedder->cache().load(v.path, v.size, v.modifiedMs(), params);
        ASSERT_TRUE(cached) << path.toStdString();
        EXPECT_NEAR(double(cached->durationMs.value_or(0)), 6000.0, 100.0) << path.toStdString();
        EXPECT_EQ(cached->framesSampled, h.settings.clip_frame_count) << path.toStdString();
    }
}

TEST_F(ClipEngineTest, TheDurationToleranceKeepsASourceApartFromItsLongerCut)
{
    // One picture source cut at 6 s and at 30 s: alike to the model, unlike in length. The
    // default tolerance (8 s or a fifth of the longer) keeps them apart; a tolerance of 30 s
    // lets them meet, which shows that the lengths alone kept them apart.
    const VideoFile shortCut = clip(QStringLiteral("short.mp4"), QStringLiteral("smptehdbars"), 6);
    const VideoFile longCut = clip(QStringLiteral("long.mp4"), QStringLiteral("smptehdbars"), 30);
    h.setScan({shortCut, longCut});
    struct Case
    {
        double seconds;
        double share;
        bool grouped;
    };
    for (const Case& c : {Case{8.0, 0.2, false}, Case{30.0, 0.2, true}}) {
        SCOPED_TRACE(c.seconds);
        h.settings.clip_duration_tolerance_sec = c.seconds;
        h.settings.clip_duration_tolerance_pct = c.share;
        DetectionState state;
        const DetectionOutcome outcome = h.run(state, DuplicateMode::clipMatch);
        ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
        const QList<QStringList> expected =
            c.grouped ? QList<QStringList>{{longCut.path, shortCut.path}} : QList<QStringList>{};
        EXPECT_EQ(groupPaths(*state.groups), expected);
    }
}

TEST_F(ClipEngineTest, AModelThatIsNotInstalledEndsTheRunWithANotice)
{
    int refreshes = 0;
    services.models->setRefreshRequest([&] { ++refreshes; });
    const VideoFile a = clip(QStringLiteral("a.mp4"), QStringLiteral("testsrc2"), 2);
    h.setScan({a});
    h.settings.clip_package_id = QStringLiteral("  clip-vit-large-patch14 ");
    DetectionState state;
    QStringList messages;
    QObject::connect(&state, &DetectionState::messageShown,
                     [&](const QString& text, int) { messages << text; });
    const DetectionOutcome outcome = h.run(state, DuplicateMode::clipMatch);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(messages,
              QStringList({"Accurate is not installed. Download it in Visual Semantic settings first."}));
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(state.groups->isEmpty());
    EXPECT_TRUE(cacheEntries().isEmpty());

    // The installed one is found on disk and the shared list takes it.
    h.settings.clip_package_id = QStringLiteral(" ");
    h.settings.locale = AppLocale::zh;
    DetectionState installed;
    h.run(installed, DuplicateMode::clipMatch);
    ASSERT_EQ(services.models->installed().size(), 1);
    EXPECT_EQ(services.models->installed().first().id, "clip-vit-base-patch32");
}

TEST_F(ClipEngineTest, ARunAndAChangeOfItsModelExcludeEachOther)
{
    const QString id = QStringLiteral("clip-vit-base-patch32");
    const VideoFile a = clip(QStringLiteral("a.mp4"), QStringLiteral("testsrc2"), 2);
    const VideoFile b = clip(QStringLiteral("b.mp4"), QStringLiteral("testsrc2"), 2);
    h.setScan({a, b});

    // An installation or deletion under way: the run does not start.
    {
        const ModelHold change(*services.models, id, ModelHold::change);
        ASSERT_TRUE(change);
        DetectionState state;
        QStringList messages;
        QObject::connect(&state, &DetectionState::messageShown,
                         [&](const QString& text, int) { messages << text; });
        EXPECT_FALSE(h.run(state, DuplicateMode::clipMatch).error);
        EXPECT_EQ(messages,
                  QStringList({"Fast is being installed or deleted. Start the run again when that has "
                               "finished."}));
        EXPECT_TRUE(state.groups->isEmpty());
        EXPECT_TRUE(cacheEntries().isEmpty());
        EXPECT_FALSE(ModelHold(*services.models, id, ModelHold::change)) << "one change at a time";
    }

    // A run using the model: neither reinstalled nor deleted under it; other models are free.
    ModelLibrary library(services.store, services.models);
    {
        const ModelHold run(*services.models, id, ModelHold::use);
        ASSERT_TRUE(run);
        EXPECT_TRUE(ModelHold(*services.models, id, ModelHold::use)) << "runs share a model";
        ModelPackage entry;
        entry.id = id;
        entry.version = QStringLiteral("1.0.1");
        entry.platform = QStringLiteral("linux");
        entry.arch = hostArchitecture();
        entry.downloadUrl = server.base() + QStringLiteral("/pkg.zip");
        entry.entryPath = QStringLiteral("lib/clip-video-match.mjs");
        const ModelLibrary::Installation refused = library.installModel(id, {entry});
        EXPECT_EQ(refused.error, modelInUseText(id));
        EXPECT_FALSE(refused.record);
        // The same package from a file names its id only once unpacked; it is refused alike.
        const ModelLibrary::Installation fromFile = library.installModelFile(testPackage().zipPath);
        EXPECT_EQ(fromFile.error, modelInUseText(id));
        EXPECT_FALSE(fromFile.record);
        EXPECT_THROW(library.deleteModel(id), ModelInUseError);
        EXPECT_EQ(services.store->listInstalledPackages().size(), 1);
        EXPECT_TRUE(ModelHold(*services.models, QStringLiteral("clip-vit-large-patch14"), ModelHold::change));
    }
    // Once the run is over, the deletion goes ahead.
    EXPECT_TRUE(library.deleteModel(id).isEmpty());
    library.shutdown();
}

// Without the decoder or the script runtime no file can be embedded: the run is an error
// that names the missing program, never "no duplicates".
TEST_F(ClipEngineTest, AMissingProgramFailsTheWholeRun)
{
    struct Case
    {
        const char* what;
        QString keep; // the one program of the tree, as folder/name
        QString reason;
    };
    const Case cases[] = {
        {"no decoder", QStringLiteral("runtime/node-runtime"),
         QStringLiteral("media-proc not found under tools/media/linux/")},
        {"no script runtime", QStringLiteral("media/media-proc"),
         QStringLiteral("Bundled Node runtime not found (tools/runtime/linux/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir bare;
        const QString folder = c.keep.section(QLatin1Char('/'), 0, 0);
        const QString name = c.keep.section(QLatin1Char('/'), 1);
        const QString arch = QStringLiteral("/linux/") + hostArchitecture() + QLatin1Char('/');
        QDir().mkpath(bare.path() + QStringLiteral("/tools/") + folder + arch);
        ASSERT_TRUE(QFile::link(binDir() + QStringLiteral("/tools/") + folder + arch + name,
                                bare.path() + QStringLiteral("/tools/") + folder + arch + name));
        ToolLocator partial{QStringList{bare.path()}};
        DetectionHarness other;
        SemanticServices s = makeSemanticServices(other.cache, partial);
        s.models->setInstalled(services.store->listInstalledPackages());
        registerSemanticEngine(other.orchestrator, s);
        const VideoFile a = other.addFile(QStringLiteral("x.mp4"), "not a video");
        other.setScan({a, other.addFile(QStringLiteral("y.mp4"), "nor this")});
        DetectionState state;
        const DetectionOutcome outcome = other.run(state, DuplicateMode::clipMatch);
        ASSERT_TRUE(outcome.error);
        EXPECT_TRUE(outcome.error->startsWith(QLatin1String("None of the 2 files could be examined. ")))
            << outcome.error->toStdString();
        EXPECT_TRUE(outcome.error->contains(c.reason)) << outcome.error->toStdString();
        EXPECT_EQ(state.unexamined.size(), 2);
        EXPECT_TRUE(state.groups->isEmpty());
    }
}
