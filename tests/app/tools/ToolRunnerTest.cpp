#include "tools/ToolRunner.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "ToolScripts.h"
#include "common/VizeruError.h"

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace vizeru;
using namespace std::chrono_literals;
using vizeru::test::writeScript;

namespace {

class ToolRunner : public ::testing::Test
{
protected:
    QString script(const char* name, const QByteArray& body)
    {
        return writeScript(dir.filePath(QString::fromLatin1(name)), body);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ToolRunner, ReturnsExitCodeAndBothTexts)
{
    struct Case
    {
        const char* body;
        qint64 exitCode;
        QString out;
        QString err;
    };
    const Case cases[] = {
        {"printf 'out\\n'; printf 'err\\n' >&2; exit 3", 3, QStringLiteral("out\n"), QStringLiteral("err\n")},
        {"printf '\\344\\275\\240\\345\\245\\275 ok'", 0, QStringLiteral("你好 ok"), QString()},
        {"printf 'partial'; kill -9 $$", 128 + 9, QStringLiteral("partial"), QString()},
        {"exit 0", 0, QString(), QString()},
    };
    for (const Case& c : cases) {
        const ToolRunResult r = runTool(script("tool", c.body), {}, 30s);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.body;
        EXPECT_EQ(r.stdOut, c.out) << c.body;
        EXPECT_EQ(r.stdErr, c.err) << c.body;
    }
}

TEST_F(ToolRunner, PassesArgumentsLiterallyWithoutAShell)
{
    const QStringList args = {QStringLiteral("a b"), QStringLiteral("$HOME"), QStringLiteral("'q'"),
                              QStringLiteral("*"), QString()};
    const ToolRunResult r =
        runTool(script("args", "for a in \"$@\"; do printf '[%s]' \"$a\"; done"), args, 30s);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stdOut, QStringLiteral("[a b][$HOME]['q'][*][]"));
}

TEST_F(ToolRunner, BareNamesAreFoundOnThePathAndTheWorkingDirectoryIsUsed)
{
    const ToolRunResult r =
        runTool(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("pwd")}, 30s, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stdOut.trimmed(), QDir(dir.path()).canonicalPath());
}

TEST_F(ToolRunner, StandardInputIsAtEndOfFile)
{
    // cat copies its input: it ends at once with nothing instead of waiting for the limit.
    const ToolRunResult r = runTool(QStringLiteral("cat"), {}, 60s);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.stdOut.isEmpty());
}

TEST_F(ToolRunner, ReadsBothFloodedPipesToTheirEnds)
{
    // 4 MiB on standard error before anything on standard output: a runner that reads the
    // streams one after the other deadlocks here.
    const QString flood = script("flood", "head -c 4194304 /dev/zero | tr '\\0' e >&2\n"
                                          "head -c 3000000 /dev/zero | tr '\\0' o\n"
                                          "printf tail >&2\n"
                                          "exit 5");
    const ToolRunResult r = runTool(flood, {}, 120s);
    EXPECT_EQ(r.exitCode, 5);
    ASSERT_EQ(r.stdErr.size(), 4194304 + 4);
    EXPECT_EQ(r.stdOut.size(), 3000000);
    EXPECT_EQ(r.stdOut.count(QLatin1Char('o')), 3000000);
    EXPECT_TRUE(r.stdErr.endsWith(QStringLiteral("eeetail")));
}

TEST_F(ToolRunner, KillsAHangingProgramAndItsChildrenAtTheLimit)
{
    // The script's sleep inherits the pipes; the run ends only if the kill reaches it too.
    const QString hang = script("hang", "printf 'started\\n'\nprintf 'half' >&2\nsleep 1000\necho never");
    const ToolRunResult r = runTool(hang, {}, 300ms);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.stdOut, QStringLiteral("started\n"));
    EXPECT_EQ(r.stdErr, QStringLiteral("half"));
}

TEST_F(ToolRunner, ACancelFlagEndsTheRunLikeTheLimit)
{
    std::atomic_bool cancel{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(200ms);
        cancel = true;
    });
    const ToolRunResult r =
        runTool(script("hang", "printf x; exec sleep 1000"), {}, 600s, std::nullopt, &cancel);
    setter.join();
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.stdOut, QStringLiteral("x"));
}

TEST_F(ToolRunner, MalformedUtf8AndStartFailuresAreErrors)
{
    struct Case
    {
        QString executable;
        QString messagePart;
    };
    const Case cases[] = {
        {script("badout", "printf 'ok \\377\\376'"), QStringLiteral("standard output")},
        {script("baderr", "printf '\\300' >&2"), QStringLiteral("standard error")},
        // A lone half of a two-byte sequence at the very end is malformed too.
        {script("cut", "printf '\\344\\275'"), QStringLiteral("standard output")},
        {dir.filePath(QStringLiteral("missing")), QStringLiteral("Cannot start")},
        {QStringLiteral("vizeru-no-such-program-anywhere"), QStringLiteral("Cannot start")},
    };
    for (const Case& c : cases) {
        try {
            runTool(c.executable, {}, 30s);
            ADD_FAILURE() << "no error for " << c.executable.toStdString();
        } catch (const VizeruError& e) {
            EXPECT_TRUE(e.message().contains(c.messagePart)) << e.message().toStdString();
        }
    }
    // A file without the executable bit cannot be started either.
    const QString plain = dir.filePath(QStringLiteral("plain"));
    vizeru::test::writeFile(plain, "#!/bin/sh\necho hi\n");
    EXPECT_THROW(runToolSync(plain, {}), VizeruError);
}

TEST_F(ToolRunner, OutputPastTheLimitIsDroppedWithALogLine)
{
    // 3 MiB on each stream against a limit of 1 MiB; the child still ends on its own (its
    // pipes are drained), with its exit code, and nothing past the limit is kept.
    const QString flood = script("flood", "head -c 3145728 /dev/zero | tr '\\0' e >&2\n"
                                          "head -c 3145728 /dev/zero | tr '\\0' o\n"
                                          "exit 7");
    vizeru::test::LogCapture log;
    const ToolRunResult r = runTool(flood, {}, ToolRunOptions().limit(120s).maxOutput(qsizetype(1) << 20));
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.stdOut, QString(1 << 20, QLatin1Char('o')));
    EXPECT_EQ(r.stdErr, QString(1 << 20, QLatin1Char('e')));
    EXPECT_EQ(r.droppedBytes, 4 * (1 << 20));
    EXPECT_TRUE(log.contains(QStringLiteral("Output of ") + flood)) << log.lines().join('\n').toStdString();

    // Within the limit nothing is dropped and nothing is logged.
    vizeru::test::LogCapture quiet;
    const ToolRunResult small = runTool(script("small", "printf abc"), {}, ToolRunOptions().maxOutput(3));
    EXPECT_EQ(small.stdOut, QStringLiteral("abc"));
    EXPECT_EQ(small.droppedBytes, 0);
    EXPECT_FALSE(quiet.contains(QStringLiteral("Output of ")));

    // A limit that falls inside a character keeps the whole characters before it, and the cut
    // is not taken for malformed output.
    const ToolRunResult cut =
        runTool(script("cut", "printf '\\344\\275\\240\\345\\245\\275'"), {}, ToolRunOptions().maxOutput(4));
    EXPECT_EQ(cut.stdOut, QStringLiteral("你"));
    EXPECT_EQ(cut.droppedBytes, 2);
}

TEST_F(ToolRunner, LenientTextTurnsMalformedBytesIntoReplacements)
{
    // A decoder's log with a Latin-1 tag: refused as strict text, read as lenient text with the
    // numbers around it intact.
    const QString tool = script("latin", "printf '  title : caf\\351\\n  Duration: 00:00:02.00\\n' >&2");
    EXPECT_THROW(runTool(tool, {}, 30s), VizeruError);
    const ToolRunResult r = runTool(tool, {}, ToolRunOptions().limit(30s).lenient());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stdErr, QStringLiteral("  title : caf\uFFFD\n  Duration: 00:00:02.00\n"));
}

TEST_F(ToolRunner, ParallelCallersEachGetTheirOwnOutput)
{
    const QString echo =
        script("echo", "i=0; while [ $i -lt 2000 ]; do printf '%s-' \"$1\"; i=$((i+1)); done\n"
                       "printf '%s' \"$1\" >&2; exit $1");
    constexpr int kThreads = 8;
    std::vector<ToolRunResult> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { results[t] = runTool(echo, {QString::number(t)}, 120s); });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        const QString id = QString::number(t);
        EXPECT_EQ(results[t].exitCode, t);
        EXPECT_EQ(results[t].stdErr, id);
        EXPECT_EQ(results[t].stdOut, (id + QLatin1Char('-')).repeated(2000));
    }
}

TEST_F(ToolRunner, SyncRunHasNoLimit)
{
    const ToolRunResult r = runToolSync(script("slowish", "sleep 1; printf done; exit 4"), {});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.stdOut, QStringLiteral("done"));
}
