/*
 * Drives detections through the orchestrator and checks what reaches the page: groups, marks,
 * elapsed time, messages and the results filed for later. A test usually creates files, sets them
 * as the scan list, runs a mode and then reads the outcome and the DetectionState. Results are
 * filed under a key made of mode, model and directory, so a state can switch between keys and get
 * its earlier lists back. A fake engine steps in where a failure, a cache entry or a call count
 * matters. The last two tests destroy the page or the orchestrator in the middle of a run.
 */
#include "DetectionHarness.h"
#include "common/VizeruError.h"
#include "detection/HashMatchEngine.h"
#include "settings/SettingsStorage.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// Bytes read by every thread of this process so far, as the kernel counts them.
qint64 bytesRead()
{
    // Linux only. The rchar figure counts bytes returned by read calls, whether they came from
    // disk or from the page cache, so reading sparse files raises it too.
    QFile io(QStringLiteral("/proc/self/io"));
    EXPECT_TRUE(io.open(QIODevice::ReadOnly));
    // The prefix with its space is 7 characters long, so "rchar: 4096" gives 4096.
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    ADD_FAILURE() << "no rchar line";
    return 0;
}

// Stands in for an engine that does not exist yet: records what it was given, may publish
// and may fail.
class FakeEngine final : public DetectionEngine
{
public:
    // When set, a run leaves one entry in this family's cache folder, which gives the size
    // measurement something to find.
    std::optional<CacheFamily> family;
    bool publishFirst = false;
    std::optional<QString> failWith;
    // Mutable because run() is const, and atomic because the run happens on a thread of the
    // orchestrator while the test reads the count from its own.
    mutable std::atomic<int> runs{0};
    mutable VideoFileList seen;

    std::optional<CacheFamily> cacheFamily() const override { return family; }
    // The order matters: publish, write the cache entry, then throw. A failing run has thus
    // already shown its group and filled its cache, which the tests on failure rely on.
    void run(const EngineRun& run, const VideoFileList& videos) const override
    {
        ++runs;
        seen = videos;
        // The first two files become one group whatever they contain. The list must not be empty,
        // as the size is taken from its first file.
        if (publishFirst)
            run.publish({DuplicateGroup{videos.mid(0, 2), videos[0].size, {}}});
        if (family)
            writeFile(run.cache().familyFolder(*family) + QStringLiteral("/entry.bin"),
                      QByteArray(1234, 'x'));
        if (failWith)
            throw VizeruError(*failWith);
    }
};

} // namespace

// The key decides which stored results a page gets back, so equivalent inputs must give the same
// text and different ones must not.
TEST(ResultKey, ModePackageAndDirectory)
{
    AppSettings settings;
    struct Case
    {
        DuplicateMode mode;
        std::optional<QString> package;
        std::optional<QString> directory;
        QString storedPackage;
        QString key;
    };
    // For clipMatch the given package wins if something is left after trimming, then the stored
    // one, then the built-in default: "   " with " stored " gives clip=stored. The directory is
    // trimmed and normalised, " /a/b/../c/ " becoming /a/c, and a blank one drops the dir part. A
    // package given to hashMatch leaves no trace in the key.
    const Case cases[] = {
        {DuplicateMode::sizeMatch,
         {},
         QStringLiteral("/Users/a/Movies"),
         {},
         QStringLiteral("sizeMatch|dir=/Users/a/Movies")},
        {DuplicateMode::clipMatch,
         {},
         QStringLiteral("/Volumes/Media"),
         QStringLiteral("clip-vit-base-patch32"),
         QStringLiteral("clipMatch|clip=clip-vit-base-patch32|dir=/Volumes/Media")},
        {DuplicateMode::clipMatch, QStringLiteral("  other-model "), QStringLiteral("/m"),
         QStringLiteral("stored"), QStringLiteral("clipMatch|clip=other-model|dir=/m")},
        {DuplicateMode::clipMatch, QStringLiteral("   "), QStringLiteral("/m"), QStringLiteral(" stored "),
         QStringLiteral("clipMatch|clip=stored|dir=/m")},
        {DuplicateMode::clipMatch,
         {},
         {},
         QStringLiteral("  "),
         QStringLiteral("clipMatch|clip=clip-vit-base-patch32")},
        {DuplicateMode::hashMatch,
         QStringLiteral("ignored"),
         QStringLiteral(" /a/b/../c/ "),
         {},
         QStringLiteral("hashMatch|dir=/a/c")},
        {DuplicateMode::audioMatch, {}, QStringLiteral("   "), {}, QStringLiteral("audioMatch")},
        {DuplicateMode::videoTmkPdqf, {}, {}, {}, QStringLiteral("videoTmkPdqf")},
    };
    const MethodsFixture methods;
    for (const Case& c : cases) {
        // The settings object is shared by the cases, so the stored package is set anew each time,
        // even when it is empty.
        settings.clip_package_id = c.storedPackage;
        const DetectionMethod& m = methods.method(c.mode);
        // A method may come without a resultKeyPart function; calling an empty std::function would
        // throw, so its part is simply an empty string.
        const QString part = m.resultKeyPart ? m.resultKeyPart(settings, c.package) : QString();
        EXPECT_EQ(resultKey(c.mode, part, c.directory), c.key);
    }
}

TEST(Orchestrator, ExaminesOnlyFilesBelowTheScanDirectory)
{
    DetectionHarness h;
    const VideoFile inside = h.addFile(QStringLiteral("in/a.mp4"), "same");
    const VideoFile inside2 = h.addFile(QStringLiteral("in/b.mp4"), "same");
    // Same content as the two inside: if the directory did not filter the list, this file would
    // join their group.
    const VideoFile outside = h.addFile(QStringLiteral("out/c.mp4"), "same");
    // Listed with a ".." segment: normalised before use.
    VideoFile unnormalised = inside2;
    // The folder x is not created here, so the path has to be resolved as text. The group further
    // down shows the plain path of b.
    unnormalised.path = h.videoDir() + QStringLiteral("/in/x/../b.mp4");
    h.setScan({inside, outside, unnormalised}, h.videoDir() + QStringLiteral("/in"));
    DetectionState state;
    h.run(state, DuplicateMode::hashMatch);
    EXPECT_EQ(state.totalCount, 2);
    EXPECT_EQ(groupPaths(*state.groups), (QList<QStringList>{{inside.path, inside2.path}}));
    // Reading a file for its hash leaves a cache entry, so a missing entry shows that the file was
    // skipped before the engine and not merely left out of the result.
    EXPECT_FALSE(QFile::exists(h.hashEntryPath(outside))) << "the file outside was never read";
}

TEST(Orchestrator, SwitchingModesBringsBackTheSameResultObjects)
{
    DetectionHarness h;
    // The contents are all 4 bytes long, but c differs: by hash a and b form a group, by size the
    // three do. The two modes can thus be told apart by their results.
    const VideoFile a = h.addFile(QStringLiteral("a.mp4"), "same");
    const VideoFile b = h.addFile(QStringLiteral("b.mp4"), "same");
    const VideoFile c = h.addFile(QStringLiteral("c.mp4"), "diff");
    h.setScan({a, b, c});
    DetectionState state;
    h.run(state, DuplicateMode::hashMatch);
    ASSERT_EQ(state.groups->size(), 1);
    ASSERT_TRUE(state.elapsed);
    const QString hashKey = h.orchestrator.currentResultKey(state);
    EXPECT_EQ(hashKey, QStringLiteral("hashMatch|dir=") + h.videoDir());
    // Copies the shared pointer, not the list. The comparison after switching back therefore asks
    // for the same object, not for equal content.
    const SharedGroups hashGroups = state.groups;
    const auto hashElapsed = state.elapsed;

    // The page's mode switch: file the current results, show the other mode's.
    state.saveResults(hashKey);
    // The mode is part of the key, so the hash results had to be saved before this line changes
    // it.
    state.mode = DuplicateMode::sizeMatch;
    // Nothing is filed under the size key yet. Restoring it must clear the page, or the hash
    // groups would stand under the wrong mode.
    state.restoreResults(h.orchestrator.currentResultKey(state));
    EXPECT_TRUE(state.groups->isEmpty());
    EXPECT_FALSE(state.elapsed);
    h.run(state, DuplicateMode::sizeMatch);
    EXPECT_EQ(state.groups->size(), 1);
    EXPECT_EQ((*state.groups)[0].files.size(), 3);

    state.saveResults(h.orchestrator.currentResultKey(state));
    state.mode = DuplicateMode::hashMatch;
    state.restoreResults(hashKey);
    EXPECT_EQ(state.groups, hashGroups) << "the very list that was filed";
    EXPECT_EQ(state.elapsed, hashElapsed);
    // The first file of the group is kept, so b is the one marked.
    EXPECT_EQ(*state.deletionSelection, PathSet{b.path});

    // A deletion in the live list shows in the memory too.
    (*state.groups)[0].files.removeLast();
    state.deletionSelection->remove(b.path);
    // The filed list and selection are the objects the page works on. Were they copies, switching
    // modes after a deletion would bring the deleted file back.
    EXPECT_EQ(state.savedGroups.value(hashKey)->at(0).files.size(), 1);
    EXPECT_TRUE(state.savedSelections.value(hashKey)->isEmpty());
}

TEST(Orchestrator, DifferentScanDirectoriesKeepDifferentResults)
{
    DetectionHarness h;
    const VideoFile a = h.addFile(QStringLiteral("one/a.mp4"), "same");
    const VideoFile b = h.addFile(QStringLiteral("one/b.mp4"), "same");
    h.setScan({a, b}, h.videoDir() + QStringLiteral("/one"));
    DetectionState state;
    h.run(state, DuplicateMode::hashMatch);
    const QString keyOne = h.orchestrator.currentResultKey(state);
    // The directory need not exist, since no run follows; only the key built from it matters.
    h.setScan({}, h.videoDir() + QStringLiteral("/two"));
    const QString keyTwo = h.orchestrator.currentResultKey(state);
    EXPECT_NE(keyOne, keyTwo);
    state.restoreResults(keyTwo);
    EXPECT_TRUE(state.groups->isEmpty());
    state.restoreResults(keyOne);
    EXPECT_EQ(state.groups->size(), 1);
}

// A failure leaves no elapsed time, but groups published before it stay visible and are filed, so
// they survive a mode switch.
TEST(Orchestrator, EngineFailureShowsTheErrorAndFilesWhatWasPublished)
{
    DetectionHarness h;
    auto engine = std::make_shared<FakeEngine>();
    engine->publishFirst = true;
    engine->failWith = QStringLiteral("tool exploded");
    h.orchestrator.registerEngine(DuplicateMode::clipMatch, engine);
    // The contents differ, so the one group expected below can only be the one the fake engine
    // published.
    h.setScan({h.addFile(QStringLiteral("a.mp4"), "1"), h.addFile(QStringLiteral("b.mp4"), "2")});
    DetectionState state;
    QStringList messages;
    QObject::connect(&state, &DetectionState::messageShown,
                     [&](const QString& text, int) { messages << text; });
    const DetectionOutcome outcome = h.run(state, DuplicateMode::clipMatch);
    EXPECT_EQ(outcome.error, QStringLiteral("tool exploded"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error: tool exploded")});
    EXPECT_EQ(state.groups->size(), 1) << "the results stay as the engine left them";
    EXPECT_FALSE(state.elapsed);
    EXPECT_FALSE(state.isDetecting);
    const QString key = h.orchestrator.currentResultKey(state);
    // Neither the settings nor the page names a model, so the default stands in the key. Its end
    // is the temporary folder, hence the check of the start alone.
    EXPECT_TRUE(key.startsWith(QStringLiteral("clipMatch|clip=clip-vit-base-patch32|dir=")));
    EXPECT_EQ(state.savedGroups.value(key), state.groups);
    EXPECT_FALSE(state.savedElapsed.value(key));
}

TEST(Orchestrator, SimilarityRunsRefreshTheirCacheFigures)
{
    ScopedHome home;
    SettingsStorage storage;
    storage.initialise();
    DetectionHarness h;
    // The page's whole-cache figure comes from the settings folder; the harness cache is elsewhere.
    AnalysisCache cache(&storage);
    ScanController scan;
    // Built by hand instead of using the harness's own, because it has to measure the cache that
    // belongs to the storage above; the harness merely supplies the file.
    DetectionOrchestrator orchestrator(
        scan, [] { return AppSettings{}; }, cache, 2);
    auto engine = std::make_shared<FakeEngine>();
    engine->family = CacheFamily::audioFingerprints;
    // The entry is written before the throw, so the cache has grown although the run failed, and
    // the figures have to follow.
    engine->failWith = QStringLiteral("fails, figures still refreshed");
    orchestrator.registerEngine(DuplicateMode::audioMatch, engine);
    ScanState s;
    s.directory = h.videoDir();
    s.files = {h.addFile(QStringLiteral("a.mp4"), "1")};
    scan.setState(s);
    DetectionState state;
    state.mode = DuplicateMode::audioMatch;
    QList<QList<qint64>> measured;
    QObject::connect(&orchestrator, &DetectionOrchestrator::cacheMeasured,
                     [&](CacheFamily family, qint64 familyBytes, qint64 wholeBytes) {
                         // The family is turned into a number so that a signal becomes a plain
                         // list, and one comparison checks both the values and that it was sent
                         // exactly once.
                         measured.append({qint64(family), familyBytes, wholeBytes});
                     });
    bool done = false;
    orchestrator.startDetection(state, false, [&](const DetectionOutcome&) { done = true; });
    // The wait processes events, which the finishing callback needs in order to arrive on this
    // thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    EXPECT_EQ(state.cacheFigures.family(CacheFamily::audioFingerprints), 1234);
    // The whole cache may hold more than this one entry, so only a lower bound is certain, while
    // the family's own figure is exact.
    EXPECT_GE(state.cacheFigures.whole, 1234);
    EXPECT_EQ(state.cacheFigures.family(CacheFamily::tmkPdqf), 0);
    // The same figures go out for the header, so nobody walks the cache again.
    EXPECT_EQ(measured, (QList<QList<qint64>>{
                            {qint64(CacheFamily::audioFingerprints), 1234, state.cacheFigures.whole}}));
}

TEST(Orchestrator, AModeWithoutEngineFailsClearly)
{
    DetectionHarness h;
    h.setScan({h.addFile(QStringLiteral("a.mp4"), "1")});
    DetectionState state;
    QStringList messages;
    QObject::connect(&state, &DetectionState::messageShown,
                     [&](const QString& text, int) { messages << text; });
    // No engine is registered for this mode. The run must still end with an error and reset
    // isDetecting, or the page would stay busy for good.
    const DetectionOutcome outcome = h.run(state, DuplicateMode::videoTmkPdqf);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error: Visual Perception Match is not available yet")});
    EXPECT_TRUE(outcome.error);
    EXPECT_FALSE(state.isDetecting);
}

TEST(Orchestrator, NoFilesEndsIdleWithTheKeyMarked)
{
    DetectionHarness h;
    // Takes the place of the hash engine so that its calls can be counted: an empty list must not
    // reach an engine at all.
    auto engine = std::make_shared<FakeEngine>();
    h.orchestrator.registerEngine(DuplicateMode::hashMatch, engine);
    // Only a file outside the directory: nothing is left to examine.
    h.setScan({makeVideoFile(QStringLiteral("/elsewhere/a.mp4"), 1, 0)});
    DetectionState state;
    const DetectionOutcome outcome = h.run(state, DuplicateMode::hashMatch);
    EXPECT_FALSE(outcome.engineRan);
    EXPECT_EQ(engine->runs.load(), 0);
    EXPECT_FALSE(state.isDetecting);
    const QString key = h.orchestrator.currentResultKey(state);
    // The key is marked as completed but no groups are filed, so the two records have to be read
    // separately: a completed key does not promise a stored list.
    EXPECT_TRUE(state.completedKeys.value(key));
    EXPECT_FALSE(state.savedGroups.contains(key));
}

TEST(Orchestrator, RescanFailuresEndIdleWithTheirMessages)
{
    // Every refusal and its text is the scan controller's table; the page sees one refused at
    // once and one refused by the scan's thread.
    struct Case
    {
        const char* what;
        std::function<void(DetectionHarness&)> prepare;
        QString message;
    };
    const Case cases[] = {
        {"deleted directory",
         [](DetectionHarness& h) { h.setScan({}, h.videoDir() + QStringLiteral("/deleted")); },
         QStringLiteral("Error scanning: Directory does not exist")},
        {"no formats",
         [](DetectionHarness& h) {
             h.settings.selected_formats.clear();
             h.setScan({});
         },
         QStringLiteral("No formats selected.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new harness for each case, because preparing one changes the settings and the scan.
        DetectionHarness h;
        c.prepare(h);
        DetectionState state;
        QStringList messages;
        QObject::connect(&state, &DetectionState::messageShown,
                         [&](const QString& text, int) { messages << text; });
        // The last argument asks for a rescan before the detection. When that is refused, the
        // engine must not start with the old list.
        const DetectionOutcome outcome = h.run(state, DuplicateMode::hashMatch, true);
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_FALSE(outcome.engineRan);
        EXPECT_FALSE(state.isDetecting);
        EXPECT_TRUE(state.savedGroups.isEmpty()) << "nothing filed";
        EXPECT_FALSE(state.elapsed);
    }
}

TEST(Orchestrator, RescanListsTheFilesAgainFromTheSettings)
{
    DetectionHarness h;
    h.setScan({}); // the scan list is empty: only the rescan can find the files
    // The upper-case ending must match its selected format, and b below lies in a subfolder: the
    // rescan ignores case and walks down the tree.
    const VideoFile a = h.addFile(QStringLiteral("a.MP4"), "same");
    const VideoFile b = h.addFile(QStringLiteral("sub/b.mkv"), "same");
    h.addFile(QStringLiteral("c.avi"), "same"); // not a selected format
    DetectionState state;
    const DetectionOutcome outcome = h.run(state, DuplicateMode::hashMatch, true);
    EXPECT_TRUE(outcome.engineRan);
    ASSERT_EQ(state.groups->size(), 1);
    // Sorted because the test does not depend on the order in which the scan lists the files.
    QStringList paths = groupPaths(*state.groups)[0];
    paths.sort();
    EXPECT_EQ(paths, (QStringList{a.path, b.path}));
    EXPECT_EQ(h.scan.state().files.size(), 2) << "the scan state was replaced";
}

TEST(Orchestrator, ClosingThePageDuringTheRunDropsItsUpdates)
{
    DetectionHarness h(2);
    VideoFileList files;
    for (int i = 0; i < 4; ++i)
        files.append(h.addSparseFile(QStringLiteral("s%1.mp4").arg(i), qint64(256) << 20));
    // Four sparse files of 256 MiB take almost no disk space but 1 GiB of reading, enough for the
    // run to be still going when the page is deleted.
    h.setScan(files);
    // On the heap so that it can be deleted in the middle of the run. The callback further down
    // captures local variables and not the state, so it stays valid afterwards.
    auto* state = new DetectionState;
    state->mode = DuplicateMode::hashMatch;
    bool done = false;
    DetectionOutcome outcome;
    h.orchestrator.startDetection(*state, false, [&](const DetectionOutcome& o) {
        outcome = o;
        done = true;
    });
    // The run counts as active as soon as it is started, before an event has been processed.
    EXPECT_EQ(h.orchestrator.activeRuns(), 1);
    delete state; // the page closes at once; the run goes on without it
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    EXPECT_TRUE(outcome.engineRan);
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.elapsed);
    EXPECT_EQ(h.hashEntries().size(), 4) << "the run went on to its end";
    // The updates meant for the deleted page are counted as dropped, which shows that they did
    // come up and were not delivered to a dead object.
    EXPECT_GT(h.orchestrator.droppedUpdates(), 0);
    EXPECT_EQ(h.orchestrator.activeRuns(), 0) << "its thread was joined";
}

TEST(Orchestrator, DestroyingTheOwnerMidRunAbandonsAndJoins)
{
    // The cast comes before the shift because 16 GiB, 17179869184 bytes, does not fit a 32-bit
    // int. Four such files make sure that the run cannot finish by itself during the test.
    const qint64 fileSize = qint64(16) << 30;
    DetectionHarness h;
    VideoFileList files;
    for (int i = 0; i < 4; ++i)
        files.append(h.addSparseFile(QStringLiteral("s%1.mp4").arg(i), fileSize));
    h.setScan(files);
    // Held by a pointer so that the test can destroy it at a chosen moment. The scan and the cache
    // belong to the harness and outlive it.
    auto orchestrator = std::make_unique<DetectionOrchestrator>(
        h.scan, [] { return AppSettings{}; }, h.cache, 2);
    orchestrator->registerEngine(DuplicateMode::hashMatch, std::make_shared<HashMatchEngine>());
    DetectionState state;
    state.mode = DuplicateMode::hashMatch;
    bool done = false;
    // The counter covers the whole process since its start, so later readings make sense only as a
    // difference from this one.
    const qint64 before = bytesRead();
    orchestrator->startDetection(state, false, [&](const DetectionOutcome&) { done = true; });
    // The edges are 4 × 128 KiB: past 64 MiB, whole files are being read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bytesRead() - before > (qint64(64) << 20); }, 120000));
    // Application exit in the middle of 64 GiB of hashing: the digests in flight give up, the
    // queued ones are skipped, and the destructor returns once the thread is joined.
    orchestrator.reset();
    // Gives a callback that was queued before the destruction its chance to run; without this,
    // done would be false whether or not one was left behind.
    QCoreApplication::processEvents();
    // The bound is the size of a single file: had either digest in flight run to its end, the
    // count would have passed 16 GiB.
    EXPECT_LT(bytesRead() - before, fileSize) << "the two files in flight were not read to their end";
    EXPECT_FALSE(done) << "nothing runs on behalf of a destroyed owner";
    EXPECT_TRUE(state.isDetecting) << "and the page is not touched";
    EXPECT_TRUE(h.hashEntries().isEmpty()) << "no digest was finished or cached";
}
