#include "LogCapture.h"
#include "TestEnv.h"
#include "common/VizeruError.h"
#include "scan/EnumerationJob.h"
#include "scan/EnumerationWorker.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vizeru;
using vizeru::test::LogCapture;
using vizeru::test::ScopedFilePermissionsApply;
using vizeru::test::writeFile;

namespace {

QStringList sortedPaths(const VideoFileList& files, const QString& strip = {})
{
    QStringList paths;
    for (const VideoFile& f : files)
        paths.append(strip.isEmpty() ? f.path : f.path.mid(strip.size()));
    paths.sort();
    return paths;
}

const QStringList kFormats{QStringLiteral(".mp4"), QStringLiteral(".mkv"), QStringLiteral(".mov")};

} // namespace

TEST(Enumeration, FindsRequestedRegularFilesOnly)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + QStringLiteral("/Clip.MP4"), "12345");
    writeFile(root + QStringLiteral("/.mp4"), "x");
    writeFile(root + QStringLiteral("/movie.backup.mkv"), "x");
    writeFile(root + QStringLiteral("/notes.txt"), "x");
    writeFile(root + QStringLiteral("/.hidden/clip.mov"), "x");
    writeFile(root + QStringLiteral("/sub/deeper/a b 视频.mp4"), "x");
    writeFile(root + QStringLiteral("/folder.mp4/inside.mkv"), "x"); // a folder named like a video
    QFile::link(root + QStringLiteral("/Clip.MP4"), root + QStringLiteral("/link-to-clip.mp4"));
    QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/linked-folder"));
    QFile::link(root + QStringLiteral("/missing.mp4"), root + QStringLiteral("/dangling.mp4"));

    const VideoFileList files = enumerate(root, kFormats);
    EXPECT_EQ(sortedPaths(files, root),
              (QStringList{QStringLiteral("/.hidden/clip.mov"), QStringLiteral("/Clip.MP4"),
                           QStringLiteral("/folder.mp4/inside.mkv"), QStringLiteral("/movie.backup.mkv"),
                           QStringLiteral("/sub/deeper/a b 视频.mp4")}));
    for (const VideoFile& f : files) {
        if (f.name == QStringLiteral("Clip.MP4")) {
            EXPECT_EQ(f.extension, QStringLiteral(".mp4"));
            EXPECT_EQ(f.size, 5);
            struct stat st
            {
            };
            ASSERT_EQ(::stat(QFile::encodeName(f.path).constData(), &st), 0);
            EXPECT_EQ(f.modifiedUs / 1000000, st.st_mtim.tv_sec);
        }
    }
}

TEST(Enumeration, RootFormsAreNormalisedBeforeTheWalk)
{
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/v/a.mp4"), "x");
    const QString expected = dir.path() + QStringLiteral("/v/a.mp4");
    for (const QString& root : {dir.path() + QStringLiteral("/v/"), dir.path() + QStringLiteral("/v/../v"),
                                dir.path() + QStringLiteral("//v/./")}) {
        const VideoFileList files = enumerate(root, kFormats);
        ASSERT_EQ(files.size(), 1) << root.toStdString();
        EXPECT_EQ(files[0].path, expected);
    }

    // A relative root stays relative and is resolved against the working folder.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const VideoFileList relative = enumerate(QStringLiteral("v/"), kFormats);
    const VideoFileList current = enumerate(QStringLiteral("."), kFormats);
    QDir::setCurrent(previous);
    ASSERT_EQ(relative.size(), 1);
    EXPECT_EQ(relative[0].path, QStringLiteral("v/a.mp4"));
    ASSERT_EQ(current.size(), 1);
    EXPECT_EQ(current[0].path, QStringLiteral("v/a.mp4"));
}

TEST(Enumeration, ReportsProgressEvery50ThenTheResult)
{
    QTemporaryDir dir;
    for (int i = 0; i < 120; ++i)
        writeFile(dir.path() + QStringLiteral("/d%1/f%2.mp4").arg(i % 7).arg(i), "x");
    writeFile(dir.path() + QStringLiteral("/skip.txt"), "x");

    QList<int> progress;
    const VideoFileList files = enumerate(dir.path(), kFormats, [&](int n) { progress.append(n); });
    EXPECT_EQ(progress, (QList<int>{50, 100}));
    EXPECT_EQ(files.size(), 120);

    // The same messages, in the same order, arrive as signals on the owner's thread.
    EnumerationJob job(dir.path(), kFormats);
    QList<int> signalled;
    VideoFileList result;
    bool done = false;
    QObject::connect(&job, &EnumerationJob::progress, [&](int n) { signalled.append(n); });
    QObject::connect(&job, &EnumerationJob::finished, [&](const VideoFileList& f) {
        EXPECT_EQ(signalled.size(), 2) << "every progress message comes before the result";
        result = f;
        done = true;
    });
    job.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_EQ(signalled, (QList<int>{50, 100}));
    EXPECT_EQ(result.size(), 120);
}

TEST(Enumeration, Failures)
{
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/file.mp4"), "x");
    struct Case
    {
        QString root;
        QString error;
    };
    for (const Case& c :
         {Case{dir.path() + QStringLiteral("/missing"), QStringLiteral("Directory does not exist")},
          Case{dir.path() + QStringLiteral("/file.mp4"), QStringLiteral("Directory does not exist")}}) {
        try {
            enumerate(c.root, kFormats);
            ADD_FAILURE() << "expected an error for " << c.root.toStdString();
        } catch (const VizeruError& e) {
            EXPECT_EQ(e.message(), c.error);
            EXPECT_EQ(e.text(), c.error) << "no type word before the message";
        }
    }
    EXPECT_TRUE(enumerate(dir.path(), {}).isEmpty()) << "no requested extension finds nothing";
}

TEST(Enumeration, UnreadableSubfolderIsSkippedAndCounted)
{
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/a.mp4"), "x");
    writeFile(dir.path() + QStringLiteral("/locked/b.mp4"), "x");
    QFile::setPermissions(dir.path() + QStringLiteral("/locked"), QFileDevice::WriteOwner);
    EnumerationResult result;
    const ScopedFilePermissionsApply asAUser; // root would read the folder anyway
    runEnumerationWorker(dir.path(), kFormats, [&](EnumerationMessage&& m) {
        if (auto* r = std::get_if<EnumerationResult>(&m))
            result = std::move(*r);
    });
    EXPECT_EQ(sortedPaths(result.files), QStringList{dir.path() + QStringLiteral("/a.mp4")});
    EXPECT_EQ(result.skippedFolders, 1);
    QFile::setPermissions(dir.path() + QStringLiteral("/locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(Enumeration, NamesThatAreNotUtf8AreLeftOutCountedAndLogged)
{
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path());
    for (const QByteArray& name :
         {QByteArray("/a\xff.mp4"), QByteArray("/a\xfe.mp4"), QByteArray("/sub\xff/c.mp4")}) {
        const QByteArray path = base + name;
        if (name.contains("sub")) {
            ASSERT_EQ(::mkdir((base + "/sub\xff").constData(), 0755), 0);
        }
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    writeFile(dir.path() + QStringLiteral("/ok \u00e9.mp4"), "x");
    EnumerationResult result;
    LogCapture log;
    runEnumerationWorker(dir.path(), kFormats, [&](EnumerationMessage&& m) {
        if (auto* r = std::get_if<EnumerationResult>(&m))
            result = std::move(*r);
    });
    EXPECT_EQ(sortedPaths(result.files), QStringList{dir.path() + QStringLiteral("/ok \u00e9.mp4")})
        << "valid non-ASCII names stay";
    EXPECT_EQ(result.unreadableFiles, 3);
    EXPECT_EQ(result.skippedFolders, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Left out a file whose name is not valid UTF-8")));
}

TEST(Enumeration, DestroyingAJobMidWalkStopsItsThread)
{
    QTemporaryDir dir;
    for (int i = 0; i < 2000; ++i)
        writeFile(dir.path() + QStringLiteral("/d%1/f%2.mkv").arg(i % 40).arg(i), "x");
    for (int round = 0; round < 5; ++round) {
        auto job = std::make_unique<EnumerationJob>(dir.path(), kFormats);
        int messages = 0;
        QObject::connect(job.get(), &EnumerationJob::progress, [&] { ++messages; });
        job->start();
        job.reset(); // joins the worker; queued messages die with the job
        QCoreApplication::processEvents();
        EXPECT_EQ(messages, 0);
    }
}
