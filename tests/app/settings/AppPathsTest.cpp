/*
 * Checks where the application keeps its files: the cache root when HOME is missing, and the
 * private folder made inside a shared parent. For the second, each row plants something at the
 * expected name and then calls privateFolderIn, which must return the path of a closed folder of
 * our own, or an empty string and a log line.
 */
#include "settings/AppPaths.h"
#include "LogCapture.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vizeru;
using vizeru::test::LogCapture;
using vizeru::test::ScopedHome;

TEST(AppPaths, WithoutHomeTheAccountsHomeIsUsedNeverASharedFolder)
{
    ScopedHome home;
    // With HOME gone, the account database read by getpwuid is the source for the expected path.
    qunsetenv("HOME");
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_TRUE(account && account->pw_dir && account->pw_dir[0] == '/');
    // cleanPath drops a trailing or doubled slash from the account's entry, so the two paths can
    // be compared as text.
    const QString expected = QDir::cleanPath(QFile::decodeName(account->pw_dir)) +
                             QStringLiteral("/.local/share/VantrelVizeruCache");
    EXPECT_EQ(applicationCacheRootPath(), expected);
    EXPECT_FALSE(applicationCacheRootPath().startsWith(QDir::tempPath()));
    // Only the path is computed: nothing is created in the account's real home.
}

TEST(AppPaths, PrivateFolderIsCreatedClosedAndRefusedWhenNotOursAlone)
{
    struct Case
    {
        const char* name;
        std::function<void(const QByteArray& folder)> plant; // what already stands at the name
        bool accepted;
    };
    const Case cases[] = {
        {"missing: created", [](const QByteArray&) {}, true},
        {"ours and closed", [](const QByteArray& f) { ASSERT_EQ(::mkdir(f.constData(), 0700), 0); }, true},
        {"open to others",
         [](const QByteArray& f) {
             ASSERT_EQ(::mkdir(f.constData(), 0700), 0);
             // The umask can cut the mode given to mkdir, for example 0777 to 0755 with a umask of
             // 022. chmod sets exactly what is asked.
             ASSERT_EQ(::chmod(f.constData(), 0777), 0);
         },
         false},
        {"a link to a folder",
         [](const QByteArray& f) {
             // The target is ours and closed, so the link itself is the one reason for refusal.
             ASSERT_EQ(::mkdir((f + "-real").constData(), 0700), 0);
             ASSERT_EQ(::symlink((f + "-real").constData(), f.constData()), 0);
         },
         false},
        {"a file",
         [](const QByteArray& f) { ASSERT_EQ(::close(::open(f.constData(), O_CREAT | O_WRONLY, 0600)), 0); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir parent;
        const QString folder = parent.path() + QStringLiteral("/VantrelVizeru-%1").arg(::getuid());
        c.plant(QFile::encodeName(folder));
        LogCapture log;
        const QString got = privateFolderIn(parent.path());
        EXPECT_EQ(got, c.accepted ? folder : QString());
        if (c.accepted) {
            struct stat st
            {
            };
            // lstat does not follow links, so the mode belongs to the name itself. The mask
            // removes the file type bits.
            ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        } else {
            EXPECT_FALSE(log.lines().isEmpty());
        }
    }
    // Someone else's folder under our name (as root, given to nobody).
    if (::geteuid() == 0) {
        // Only root can give a folder away, hence the condition. The mode is 0700, which leaves
        // the owner as the one thing wrong.
        QTemporaryDir parent;
        const QByteArray folder = QFile::encodeName(parent.path() + QStringLiteral("/VantrelVizeru-0"));
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
        ASSERT_EQ(::chown(folder.constData(), 65534, 65534), 0);
        EXPECT_EQ(privateFolderIn(parent.path()), QString());
    }
}
