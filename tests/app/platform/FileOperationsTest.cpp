/*
 * Exercises trashing at three levels: raw method calls answered by the channel handler, the client
 * that reduces each reply to a bool, and the function that moves the item itself. Opening and
 * revealing files are tested through a launcher that only records. Caller and handler share one
 * messenger and agree on a channel name, and replies arrive by callback, so two helpers run the
 * event loop until an answer is there. Each test starts with a ScopedHome, and the Trash it checks
 * lies under that home's data folder.
 */
#include "TestEnv.h"
#include "platform/FileActions.h"
#include "platform/FileOperationsChannel.h"
#include "platform/Trash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vizeru;
using vizeru::test::readFile;
using vizeru::test::ScopedEnv;
using vizeru::test::ScopedHome;
using vizeru::test::ScopedWorkingDir;
using vizeru::test::writeFile;

namespace {

// Makes an asynchronous call look synchronous. After 5 seconds without a reply the expectation
// fails and MethodNotImplemented is returned, so callers still get a valid variant from a test
// that has already failed.
MethodReply callChannel(BinaryMessenger& messenger, const QString& method, const MethodValue& args)
{
    MethodChannel channel(messenger, kFileOperationsChannel);
    std::optional<MethodReply> reply;
    channel.invokeMethod(method, args, [&](MethodReply r) { reply = std::move(r); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 5000));
    return reply.value_or(MethodNotImplemented{});
}

MethodValue pathArg(const QString& path)
{
    return MethodValue(MethodValue::Map{{MethodValue("path"), MethodValue(path)}});
}

// The optional tells "no answer yet" from an answer of false. A timeout also returns false, but
// the failed expectation keeps it from passing as a refusal.
bool requestTrash(FileActions& actions, const QString& path)
{
    std::optional<bool> result;
    actions.requestTrash(path, [&](bool ok) { result = ok; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    return result.value_or(false);
}

} // namespace

TEST(FileOperationsChannel, TrashItemMovesFilesAndFoldersToTheTrash)
{
    ScopedHome home;
    BinaryMessenger messenger;
    FileOperationsChannel channel(messenger);
    // The space and the non-ASCII letters must survive both the message encoding and the file
    // system.
    const QString video = home.home() + QStringLiteral("/Movies/a b 视频.mp4");
    const QString folder = home.home() + QStringLiteral("/Movies/season");
    writeFile(video, "data");
    // The folder is not empty, so its contents have to move along with it.
    writeFile(folder + QStringLiteral("/e1.mkv"), "data");

    for (const QString& path : {video, folder}) {
        MethodReply reply = callChannel(messenger, QStringLiteral("trashItem"), pathArg(path));
        // An assertion, because std::get below would throw on any other kind of reply.
        ASSERT_TRUE(std::holds_alternative<MethodSuccess>(reply));
        EXPECT_TRUE(std::get<MethodSuccess>(reply).value == MethodValue(true));
        EXPECT_FALSE(QFileInfo::exists(path));
        const QString inTrash =
            home.dataHome() + QStringLiteral("/Trash/files/") + QFileInfo(path).fileName();
        EXPECT_TRUE(QFileInfo::exists(inTrash)) << inTrash.toStdString();

        // The same call again: the item is gone, so the system refuses.
        reply = callChannel(messenger, QStringLiteral("trashItem"), pathArg(path));
        ASSERT_TRUE(std::holds_alternative<MethodSuccess>(reply));
        // A refusal by the system is a successful reply carrying false; MethodError is kept for
        // malformed arguments.
        EXPECT_TRUE(std::get<MethodSuccess>(reply).value == MethodValue(false));
    }
}

TEST(FileOperationsChannel, MalformedArgumentsAndOtherMethods)
{
    ScopedHome home;
    BinaryMessenger messenger;
    FileOperationsChannel channel(messenger);
    // A real file, and several cases below name it: a handler that accepted one of them would make
    // it vanish, which the last check would notice.
    const QString video = home.home() + QStringLiteral("/keep.mp4");
    writeFile(video, "data");

    // A path that is present but not text gets the same answer as a missing one. The nonTextKey
    // case holds a good "path" entry and is still refused, so a single non-text key spoils the
    // whole map.
    const std::pair<const char*, MethodValue> invalid[] = {
        {"numberPath", MethodValue(MethodValue::Map{{MethodValue("path"), MethodValue(qint64(3))}})},
        {"noPathEntry", MethodValue(MethodValue::Map{{MethodValue("file"), MethodValue(video)}})},
        {"nullPath", MethodValue(MethodValue::Map{{MethodValue("path"), MethodValue()}})},
        {"noArguments", MethodValue()},
        {"list", MethodValue(MethodValue::List{MethodValue(video)})},
        {"text", MethodValue(video)},
        {"nonTextKey", MethodValue(MethodValue::Map{{MethodValue(qint64(1)), MethodValue(video)},
                                                    {MethodValue("path"), MethodValue(video)}})},
    };
    for (const auto& [name, args] : invalid) {
        const MethodReply reply = callChannel(messenger, QStringLiteral("trashItem"), args);
        ASSERT_TRUE(std::holds_alternative<MethodError>(reply)) << name;
        const auto& error = std::get<MethodError>(reply);
        EXPECT_EQ(error.code, QStringLiteral("INVALID_ARGS")) << name;
        EXPECT_EQ(error.message, QStringLiteral("Missing 'path' argument")) << name;
        EXPECT_TRUE(error.details.isNull()) << name;
    }
    // The arguments are valid here, so only the unknown method name can cause the refusal.
    const MethodReply other = callChannel(messenger, QStringLiteral("deleteItem"), pathArg(video));
    EXPECT_TRUE(std::holds_alternative<MethodNotImplemented>(other));
    EXPECT_TRUE(QFileInfo::exists(video)) << "nothing was touched";
}

TEST(FileActions, RequestTrashGivesFalseOnEveryFailure)
{
    ScopedHome home;
    BinaryMessenger messenger;
    FileActions actions(messenger);
    const QString video = home.home() + QStringLiteral("/v.mp4");
    writeFile(video, "x");

    EXPECT_FALSE(requestTrash(actions, video)) << "no native handler registered";
    EXPECT_TRUE(QFileInfo::exists(video));

    {
        // The block limits the real handler's life, so that the stub below can take over the same
        // channel name.
        FileOperationsChannel channel(messenger);
        EXPECT_TRUE(requestTrash(actions, video));
        EXPECT_FALSE(requestTrash(actions, video)) << "a missing file";
    }

    // A handler that answers with an error or a non-boolean also gives false.
    MethodChannel broken(messenger, kFileOperationsChannel);
    // The reply is a success, but its null value is no boolean, so it must not count as true.
    broken.setMethodCallHandler(
        [](const MethodCall&) -> MethodReply { return MethodSuccess{MethodValue()}; });
    // The stub handlers ignore the path, so false can only come from how their reply is read.
    EXPECT_FALSE(requestTrash(actions, home.home()));
    broken.setMethodCallHandler([](const MethodCall&) -> MethodReply {
        return MethodError{QStringLiteral("X"), QString(), {}};
    });
    EXPECT_FALSE(requestTrash(actions, home.home()));
}

TEST(Trash, MissingDataFolderIsCreatedNotImprovisedInTheWorkingFolder)
{
    ScopedHome home;
    QTemporaryDir work;
    // Declared after the temporary folder and so destroyed before it, while that folder still
    // exists.
    const ScopedWorkingDir inWork(work.path());
    writeFile(work.path() + QStringLiteral("/clip.mp4"), "x");
    // Guards the premise: with the data folder already there, the test would not show that it gets
    // created.
    ASSERT_FALSE(QFileInfo::exists(home.dataHome()));
    const bool ok = moveToTrash(QStringLiteral("clip.mp4")); // relative to the working folder
    EXPECT_TRUE(ok);
    // A "files" folder here would mean the item went to an improvised place instead of the Trash.
    EXPECT_FALSE(QFileInfo::exists(work.path() + QStringLiteral("/files")));
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash/files/clip.mp4")));
}

TEST(Trash, ASuccessOutsideAnyTrashFolderPutsTheItemBackAndFails)
{
    // The data folder cannot be made (a file stands where its parent should be), so the system
    // improvises a "files" folder in the working folder and still reports success.
    ScopedHome home;
    QTemporaryDir work;
    writeFile(home.home() + QStringLiteral("/blocked"), "a file, not a folder");
    // Comes after ScopedHome so that this value is the one in force. Creating "share" must fail
    // because its parent, "blocked", is a regular file.
    const ScopedEnv dataHome("XDG_DATA_HOME", (home.home() + QStringLiteral("/blocked/share")).toUtf8());
    const ScopedWorkingDir inWork(work.path());
    const QString video = home.home() + QStringLiteral("/Movies/clip.mp4");
    writeFile(video, "still here");
    EXPECT_FALSE(moveToTrash(video));
    // Reading the content back shows that the file itself returned, not just something of the same
    // name.
    EXPECT_EQ(readFile(video), QByteArray("still here")) << "put back where it was";
    EXPECT_FALSE(QFileInfo::exists(work.path() + QStringLiteral("/files/clip.mp4")));
}

TEST(FileActions, OpenAndRevealPassThePathAsOneArgument)
{
    ScopedHome home;
    // No file manager to answer: the folder is opened.
    const ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    BinaryMessenger messenger;
    QList<QStringList> launched;
    // Records the program followed by its arguments instead of starting anything, so the path
    // below need not exist.
    FileActions actions(messenger, [&](const QString& program, const QStringList& args) {
        launched.append(QStringList{program} + args);
    });
    const QString path = QStringLiteral("/media/My Videos/片 1.mp4");
    actions.openFile(path);
    actions.revealInFolder(path);
    // Waits for both launches, as they need not happen before the calls return. The ">= 2" leaves
    // it to the exact size check to catch a surplus launch.
    EXPECT_TRUE(QTest::qWaitFor([&] { return launched.size() >= 2; }, 5000));
    ASSERT_EQ(launched.size(), 2);
    // Two elements exactly: a path split at its space would give more.
    EXPECT_EQ(launched[0], (QStringList{QStringLiteral("xdg-open"), path}));
    EXPECT_EQ(launched[1], (QStringList{QStringLiteral("xdg-open"), QStringLiteral("/media/My Videos")}));
}
