// "Not Duplicates": which later groups a remembered decision hides, how the decisions file
// survives a restart and damage, and the decisions applied by the orchestrator and the command
// line to real files.
#include "detection/NotDuplicates.h"
#include "DetectionHarness.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// Takes milliseconds and hands makeVideoFile microseconds, so 1001 becomes 1'001'000. The
// decisions store milliseconds, so a change of one here is the smallest difference they can see.
VideoFile video(const QString& path, qint64 size, qint64 modifiedMs)
{
    return makeVideoFile(path, size, modifiedMs * 1000);
}

// fileSize comes from the first file, or is 0 for an empty list; the other files may differ in
// size, as groups found by audio do. Leaving out the digest gives a group from a method that has
// none.
DuplicateGroup group(const VideoFileList& files, const QString& digest = {})
{
    DuplicateGroup g;
    g.files = files;
    g.fileSize = files.isEmpty() ? 0 : files.first().size;
    g.contentDigest = digest;
    return g;
}

// Digests have the 64 characters of a SHA-256 in hex, because a stored digest of another form
// makes the whole decisions file count as damaged, as the "xyz" case below shows.
const QString kDigestA = QString(64, QLatin1Char('a'));
const QString kDigestB = QString(64, QLatin1Char('b'));

} // namespace

// A later group is hidden when each pair of its files stands together in some decision. Decisions
// {a,b}, {b,c} and {a,c} therefore hide {a,b,c}, while {a,b} and {b,c} alone leave the pair a,c
// undecided and the group visible.
TEST(NotDuplicates, WhichLaterGroupsADecisionHides)
{
    const VideoFile a = video("/v/a.mp4", 100, 1000);
    const VideoFile b = video("/v/b.mp4", 200, 2000);
    const VideoFile c = video("/v/c.mp4", 300, 3000);
    // Size 100 and time 1000 are those of a under another path: a file is recognised by its facts,
    // not by where it lies.
    const VideoFile aRenamed = video("/v/other/a-renamed.mp4", 100, 1000);
    // One millisecond on the same path is enough to make it another file, so the old decision no
    // longer speaks for it.
    const VideoFile aWritten = video("/v/a.mp4", 100, 1001); // written to since
    // Without digests d could pass for a. The case that uses it gives the two groups different
    // digests, which must then outweigh the equal size and time.
    const VideoFile d = video("/v/d.mp4", 100, 1000);        // same size and time as a
    struct Case
    {
        const char* name;
        // Decisions saved one after the other before the later group is looked up; an empty list
        // leaves the store without a file.
        QList<DuplicateGroup> dismissed;
        DuplicateGroup later;
        bool hidden;
    };
    // The order of files within a group does not matter: the first case dismisses {a,b} and asks
    // about {b,a}. Digests are compared when both sides have one; if either lacks it, size and
    // time decide.
    const Case cases[] = {
        {"the same group again", {group({a, b})}, group({b, a}), true},
        {"a file renamed since", {group({a, b})}, group({aRenamed, b}), true},
        {"a file written to since", {group({a, b})}, group({aWritten, b}), false},
        {"a third file joins", {group({a, b})}, group({a, b, c}), false},
        {"a part of a dismissed group", {group({a, b, c})}, group({a, c}), true},
        {"every pair from decisions of their own",
         {group({a, b}), group({b, c}), group({a, c})},
         group({a, b, c}),
         true},
        {"one pair never dismissed", {group({a, b}), group({b, c})}, group({a, b, c}), false},
        // A hash group's digest is part of what its files are known by; a method without one
        // (size, audio) still meets the same files.
        {"dismissed by hash, found by size", {group({a, b}, kDigestA)}, group({a, b}), true},
        {"dismissed by size, found by hash", {group({a, b})}, group({a, b}, kDigestA), true},
        {"same size and time, other bytes", {group({a, b}, kDigestA)}, group({d, b}, kDigestB), false},
        {"no decision at all", {}, group({a, b}), false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        // The case name becomes the file name, so names must differ and hold no slash; a shared
        // file would carry the decisions of one case into the next.
        NotDuplicateStore store(dir.filePath(QStringLiteral("%1.json").arg(QString::fromLatin1(c.name))));
        // dismiss returns an error text or nothing, so false here means the decision reached the
        // disk.
        for (const DuplicateGroup& g : c.dismissed)
            EXPECT_FALSE(store.dismiss(g, DuplicateMode::hashMatch, 0)) << c.name;
        EXPECT_EQ(store.covers(c.later), c.hidden) << c.name;
    }
}

TEST(NotDuplicates, DecisionsSurviveARestartAndForgettingIsStoredToo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("not_duplicates.json"));
    // The path has a space, and 1700000000123 ms neither fits 32 bits nor ends on a whole second,
    // so a store that cut or rounded the time would fail the comparison after reopening.
    const DuplicateGroup first =
        group({video("/v/a b.mp4", 10, 1700000000123), video("/v/b.mp4", 20, 5)}, kDigestA);
    const DuplicateGroup second = group({video("/v/c.mp4", 30, 7), video("/v/d.mp4", 40, 8)});
    {
        // This store is gone at the end of the block, so what the next one knows can come from the
        // file alone.
        NotDuplicateStore store(path);
        EXPECT_TRUE(store.isEmpty()) << "no file yet";
        ASSERT_FALSE(store.dismiss(first, DuplicateMode::hashMatch, 1766000000000));
        ASSERT_FALSE(store.dismiss(second, DuplicateMode::audioMatch, 1766000000001));
        // A decision is about pairs, and one file makes none. The call reports no error but stores
        // nothing, which is why the count stays at 2.
        EXPECT_FALSE(store.dismiss(group({video("/v/e.mp4", 1, 1)}), DuplicateMode::sizeMatch, 0))
            << "one file says nothing";
        EXPECT_EQ(store.decisions().size(), 2);
    }
    const QByteArray text = readFile(path);
    // Pins the start of the file as text: the version comes first, with two spaces of indentation.
    // A change of key order or layout shows up here even if the store can still read its own
    // output.
    EXPECT_TRUE(text.startsWith("{\n  \"version\": 1,\n  \"decisions\": [")) << text.toStdString();

    NotDuplicateStore reopened(path);
    ASSERT_EQ(reopened.decisions().size(), 2);
    // Decisions keep the order in which they were made, so this is the hash group. The reference
    // is read only before forget(0) changes the list it points into.
    const NotDuplicateDecision& d = reopened.decisions().first();
    EXPECT_EQ(d.mode, DuplicateMode::hashMatch);
    EXPECT_EQ(d.decidedMs, 1766000000000);
    ASSERT_EQ(d.members.size(), 2);
    EXPECT_EQ(d.members[0].path, QStringLiteral("/v/a b.mp4"));
    EXPECT_EQ(d.members[0].identity.size, 10);
    EXPECT_EQ(d.members[0].identity.modifiedMs, 1700000000123);
    EXPECT_EQ(d.members[0].identity.sha256, kDigestA);
    EXPECT_TRUE(reopened.covers(first));
    EXPECT_TRUE(reopened.covers(second));
    EXPECT_EQ(reopened.decisions()[1].mode, DuplicateMode::audioMatch);

    // The argument is an index into decisions(), here the hash group. The stores opened afresh
    // below prove that the removal was written and not merely done in memory.
    ASSERT_FALSE(reopened.forget(0));
    EXPECT_FALSE(NotDuplicateStore(path).covers(first));
    EXPECT_TRUE(NotDuplicateStore(path).covers(second));
    ASSERT_FALSE(reopened.forgetAll());
    EXPECT_TRUE(NotDuplicateStore(path).isEmpty());
    EXPECT_FALSE(reopened.covers(second));
}

// A file that fails to parse in one place is rejected whole: the store starts empty, leaves the
// bytes alone while it only reads, and moves them to ".damaged" at the first save.
TEST(NotDuplicates, ADamagedFileIsNeitherBelievedNorOverwritten)
{
    const DuplicateGroup pair = group({video("/v/a.mp4", 10, 1), video("/v/b.mp4", 20, 2)});
    struct Case
    {
        const char* name;
        QByteArray content;
    };
    // The faults sit at different depths: broken syntax, a version other than 1, a size given as a
    // string, an unknown method name, a malformed digest. The 100000 open brackets would exhaust
    // the stack of a parser that recursed without a limit.
    const Case cases[] = {
        {"not JSON", "{\"version\": 1, \"decisions\": ["},
        {"another version", "{\"version\": 2, \"decisions\": []}"},
        {"a member of the wrong type",
         "{\"version\": 1, \"decisions\": [{\"method\": \"hashMatch\", \"decided_ms\": 1, \"files\": "
         "[{\"path\": \"/v/a.mp4\", \"size\": \"10\", \"modified_ms\": 1}]}]}"},
        {"an unknown method",
         "{\"version\": 1, \"decisions\": [{\"method\": \"smell\", \"decided_ms\": 1, \"files\": []}]}"},
        {"a digest that is not one",
         "{\"version\": 1, \"decisions\": [{\"method\": \"hashMatch\", \"decided_ms\": 1, \"files\": "
         "[{\"path\": \"/v/a.mp4\", \"size\": 10, \"modified_ms\": 1, \"sha256\": \"xyz\"}]}]}"},
        {"nested too deep", QByteArray(100000, '[')},
    };
    for (const Case& c : cases) {
        // A folder for each case, so that the ".damaged" file found below comes from this content
        // and not from an earlier one.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("not_duplicates.json"));
        writeFile(path, c.content);
        NotDuplicateStore store(path);
        EXPECT_TRUE(store.isEmpty()) << c.name;
        EXPECT_EQ(readFile(path), c.content) << c.name << ": untouched until a decision is saved";
        // The first save sets the old content aside and writes a new file, which then holds this
        // one decision.
        ASSERT_FALSE(store.dismiss(pair, DuplicateMode::sizeMatch, 0)) << c.name;
        EXPECT_EQ(readFile(path + QStringLiteral(".damaged")), c.content) << c.name;
        EXPECT_EQ(NotDuplicateStore(path).decisions().size(), 1) << c.name;
    }

    // Something that is not a file at all: read without waiting for a writer, and kept aside.
    QTemporaryDir dir;
    // Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does
    // here, so a store that opened it in the plain way would hang the test.
    const QString fifo = dir.filePath(QStringLiteral("not_duplicates.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    NotDuplicateStore store(fifo);
    EXPECT_TRUE(store.isEmpty());
    ASSERT_FALSE(store.dismiss(pair, DuplicateMode::sizeMatch, 0));
    // Checked for existence alone, since reading the FIFO's content would block this test just the
    // same.
    EXPECT_TRUE(QFileInfo(fifo + QStringLiteral(".damaged")).exists());
    EXPECT_TRUE(NotDuplicateStore(fifo).covers(pair));

    // A place that cannot be written (its folder is a file): the decision holds for the session,
    // and the caller is told it will not outlive it.
    QTemporaryDir blocked;
    // A regular file in place of the folder makes the save fail even when the tests run as root,
    // which removed write permissions would not do.
    writeFile(blocked.filePath(QStringLiteral("folder")), "a file");
    NotDuplicateStore unsaved(blocked.filePath(QStringLiteral("folder/not_duplicates.json")));
    EXPECT_TRUE(unsaved.dismiss(pair, DuplicateMode::sizeMatch, 0).has_value());
    EXPECT_TRUE(unsaved.covers(pair));
}

// Real files through the orchestrator: a dismissed hash group stays out of a run by another method
// after a restart (a new store read from the file), and comes back once forgotten.
TEST(NotDuplicates, TheOrchestratorLeavesDismissedGroupsOutOfEveryMethod)
{
    DetectionHarness h;
    // The pairs differ in size as well as content (5000 and 3000 bytes), so the hash and size
    // methods find the same two groups and their counts can be compared.
    const VideoFile a = h.addFile(QStringLiteral("a.mp4"), QByteArray(5000, 'x'));
    const VideoFile b = h.addFile(QStringLiteral("b.mp4"), QByteArray(5000, 'x'));
    const VideoFile c = h.addFile(QStringLiteral("c.mp4"), QByteArray(3000, 'y'));
    const VideoFile d = h.addFile(QStringLiteral("d.mp4"), QByteArray(3000, 'y'));
    h.setScan({a, b, c, d});
    const QString file = h.cacheRoot() + QStringLiteral("/not_duplicates.json");

    DetectionState state;
    {
        NotDuplicateStore store(file);
        h.orchestrator.useNotDuplicates(&store);
        ASSERT_FALSE(h.run(state, DuplicateMode::hashMatch).error);
        ASSERT_EQ(state.groups->size(), 2);
        // The dismissal below takes the first group, so it must be the one of a and b.
        ASSERT_EQ(state.groups->first().files.first().name, QStringLiteral("a.mp4"));
        EXPECT_EQ(state.groups->first().contentDigest.size(), 64);
        ASSERT_FALSE(store.dismiss(state.groups->first(), DuplicateMode::hashMatch, 1));
        // The orchestrator was given a pointer to a store that dies with this block, so it is
        // detached first; the next run would otherwise use a dead object.
        h.orchestrator.useNotDuplicates(nullptr);
    }

    // "Restart": the decisions come from the file.
    NotDuplicateStore restarted(file);
    h.orchestrator.useNotDuplicates(&restarted);
    // The decision was saved with a digest. The size run has none to offer, so there the files are
    // recognised by size and modification time.
    for (DuplicateMode mode : {DuplicateMode::hashMatch, DuplicateMode::sizeMatch}) {
        ASSERT_FALSE(h.run(state, mode).error);
        ASSERT_EQ(state.groups->size(), 1) << duplicateModeName(mode).toStdString();
        EXPECT_EQ(state.groups->first().files.first().name, QStringLiteral("c.mp4"));
        EXPECT_EQ(state.dismissedCount, 1);
        EXPECT_FALSE(state.deletionSelection->contains(b.path)) << "no mark on a file no group shows";
    }

    // The file renamed by the user is the same content: still apart.
    ASSERT_TRUE(QFile::rename(b.path, h.videoDir() + QStringLiteral("/renamed.mp4")));
    // Renaming keeps size and modification time, so the new record differs from b in its path
    // alone.
    h.setScan({a, DetectionHarness::recordOf(h.videoDir() + QStringLiteral("/renamed.mp4")), c, d});
    ASSERT_FALSE(h.run(state, DuplicateMode::hashMatch).error);
    EXPECT_EQ(state.groups->size(), 1);
    EXPECT_EQ(state.dismissedCount, 1);

    // Index 0 is the sole decision. The same store stays in use, so the next run must see the
    // change without a restart.
    ASSERT_FALSE(restarted.forget(0));
    ASSERT_FALSE(h.run(state, DuplicateMode::hashMatch).error);
    EXPECT_EQ(state.groups->size(), 2);
    EXPECT_EQ(state.dismissedCount, 0);
    // The store is declared after the harness and so is destroyed before it; the orchestrator must
    // let go of it first.
    h.orchestrator.useNotDuplicates(nullptr);
}

TEST(NotDuplicates, TheCommandLineCountsTheGroupsItLeftOut)
{
    ScopedHome home;
    QTemporaryDir videos;
    const QString dir = videos.path();
    writeFile(dir + QStringLiteral("/a.mp4"), "identical");
    writeFile(dir + QStringLiteral("/b.mp4"), "identical");
    const QStringList args{QStringLiteral("detect"),    dir,
                           QStringLiteral("--method"),  QStringLiteral("hash"),
                           QStringLiteral("--formats"), QStringLiteral(".mp4"),
                           QStringLiteral("--json")};
    // A control run: without it, the empty group list further down could also mean that the files
    // were not found. The 9 in file_size is the length of "identical".
    const CliRun before = runCli(args);
    ASSERT_EQ(before.code, 0) << before.err.toStdString();
    EXPECT_TRUE(before.out.contains(QStringLiteral("\"dismissed_groups\":0"))) << before.out.toStdString();
    EXPECT_TRUE(before.out.contains(QStringLiteral("\"groups\":[{\"file_size\":9,")));

    // The decision as the window stores it, beside the settings.
    QDir().mkpath(home.cacheRoot());
    NotDuplicateStore store(home.cacheRoot() + QStringLiteral("/not_duplicates.json"));
    // Dismissed by size and without a digest, while the command searches by hash: the match rests
    // on the size and time recorded here being those the command reads itself.
    ASSERT_FALSE(store.dismiss(group({DetectionHarness::recordOf(dir + QStringLiteral("/a.mp4")),
                                      DetectionHarness::recordOf(dir + QStringLiteral("/b.mp4"))}),
                               DuplicateMode::sizeMatch, 1));
    const CliRun after = runCli(args);
    ASSERT_EQ(after.code, 0) << after.err.toStdString();
    EXPECT_TRUE(after.out.contains(QStringLiteral("\"groups\":[]"))) << after.out.toStdString();
    EXPECT_TRUE(after.out.contains(QStringLiteral("\"dismissed_groups\":1")));

    // Clear Cache leaves the decisions alone.
    const CliRun cleared = runCli({QStringLiteral("cache"), QStringLiteral("clear")});
    ASSERT_EQ(cleared.code, 0) << cleared.err.toStdString();
    // The same command a third time: had clearing the cache removed the decisions, the count would
    // be back at 0.
    EXPECT_TRUE(runCli(args).out.contains(QStringLiteral("\"dismissed_groups\":1")));
}
