#include "LogCapture.h"
#include "TestEnv.h"
#include "common/VizeruError.h"
#include "scan/EnumerationJob.h"
#include "scan/EnumerationWorker.h"
#include "scan/Paths.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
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

TEST(Enumeration, AChosenFolderThatIsALinkIsListed)
{
    // A library folder is often a link to another disk: the chosen folder itself is followed,
    // while links met during the walk are not (see FindsRequestedRegularFilesOnly).
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/disk/films/a.mp4"), "x");
    const QString library = dir.path() + QStringLiteral("/library");
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/disk/films"), library));
    const VideoFileList files = enumerate(library, kFormats);
    EXPECT_EQ(sortedPaths(files), (QStringList{library + QStringLiteral("/a.mp4")}));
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

namespace {

// Open file descriptors of the process, folders included.
int openHandles()
{
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (const dirent* entry = ::readdir(dir))
        count += entry->d_name[0] != '.';
    ::closedir(dir);
    return count - 1; // the listing's own
}

} // namespace

// A stop request ends the walk at the next folder or listing batch on every thread: the walk
// sends the stop error instead of a result, the progress already sent stays near the point of
// the stop, and every thread and folder handle is gone when it returns. A job destroyed mid-walk
// stops its thread and drops its queued messages.
TEST(Enumeration, AStopRequestEndsTheWalk)
{
    QTemporaryDir dir;
    // 40 folders of 50 videos, each with 5 sub-folders of 10: a folder that finishes sends
    // progress while its parent and itself still hold handles for sub-folders not yet opened.
    for (int i = 0; i < 40; ++i) {
        for (int f = 0; f < 50; ++f)
            writeFile(dir.path() + QStringLiteral("/d%1/f%2.mkv").arg(i).arg(f), "x");
        for (int s = 0; s < 5; ++s)
            for (int f = 0; f < 10; ++f)
                writeFile(dir.path() + QStringLiteral("/d%1/s%2/g%3.mp4").arg(i).arg(s).arg(f), "x");
    }
    const int total = 40 * 50 + 40 * 5 * 10;

    for (const WalkLimits& limits : {WalkLimits{1, 256}, WalkLimits{4, 256}, WalkLimits{8, 2}}) {
        SCOPED_TRACE(testing::Message()
                     << limits.threads << " threads, " << limits.heldFolders << " handles");
        const int handlesBefore = openHandles();
        std::atomic_bool cancel{false};
        QList<int> progress;
        std::optional<QString> error;
        bool result = false;
        runEnumerationWorker(
            dir.path(), kFormats,
            [&](EnumerationMessage&& m) {
                if (auto* p = std::get_if<EnumerationProgress>(&m)) {
                    progress.append(p->count);
                    cancel.store(true); // stop at the first progress
                } else if (std::holds_alternative<EnumerationResult>(m)) {
                    result = true;
                } else {
                    error = std::get<EnumerationError>(m).text;
                }
            },
            &cancel, limits);
        EXPECT_FALSE(result) << "no result after a stop";
        EXPECT_EQ(error, QStringLiteral("Scan cancelled"));
        ASSERT_FALSE(progress.isEmpty());
        // Before the stop fewer than 100 files were accepted; after it only the folders
        // already being listed by the other threads (50 files at most each) may finish.
        EXPECT_LT(progress.last(), 100 + 50 * (limits.threads - 1)) << "of " << total;
        EXPECT_EQ(openHandles(), handlesBefore) << "folder handles left open";
    }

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

namespace {

// What a walk gives: the files in order, what it left out, and the progress it sent.
struct WalkOutcome
{
    VideoFileList files;
    int skippedFolders = 0;
    int unreadableFiles = 0;
    QList<int> progress;
};

// The plainest walk that means the same thing, one folder open per level: each folder's
// entries in listing order, a sub-folder walked where it is met, links never followed.
void referenceWalk(const QByteArray& folder, bool isRoot, const QSet<QString>& formats, WalkOutcome& out)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir) {
        if (!isRoot && errno != ENOENT)
            ++out.skippedFolders;
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        unsigned char type = entry->d_type;
        struct stat st
        {
        };
        bool haveStat = false;
        if (type == DT_UNKNOWN) {
            if (::lstat(path.constData(), &st) != 0)
                continue;
            haveStat = true;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            referenceWalk(path, false, formats, out);
            continue;
        }
        const QString text = QFile::decodeName(path);
        if (type != DT_REG || !formats.contains(pathExtension(QFile::decodeName(name)).toLower()))
            continue;
        if (!haveStat && ::lstat(path.constData(), &st) != 0) {
            if (errno != ENOENT)
                ++out.unreadableFiles;
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        if (QFile::encodeName(text) != path) {
            ++out.unreadableFiles;
            continue;
        }
        out.files.append(
            makeVideoFile(text, st.st_size, qint64(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000));
    }
    ::closedir(dir);
}

void makeFolder(const QByteArray& path)
{
    ASSERT_EQ(::mkdir(path.constData(), 0755), 0) << path.constData();
}

void makeFile(const QByteArray& path, int size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    const QByteArray bytes(size, 'v');
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(size)), size);
    ::close(fd);
}

// A library-like tree: folders nested at random, videos in every case of the requested
// formats among other files, hidden files and folders, a folder named like a video, links to
// files and to folders (the tree's own ancestors among them: loops if followed) and dangling
// ones, and a name that is not UTF-8.
void makeMixedTree(const QByteArray& root, int entries, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<QByteArray> folders{root};
    QList<QByteArray> videos;
    // Custom formats too: longer than eight bytes, exactly eight, and beyond ASCII in both cases.
    const QList<QByteArray> kinds{".mp4",    ".MKV",          ".Mov",          ".txt",        ".jpg",
                                  "",        ".mp4.part",     ".rawclip",      ".RAWCLIPS",   ".rawclipss",
                                  ".rawcli", ".vid\xc3\xa9o", ".VID\xc3\x89O", ".vid\xc3\xa9"};
    for (int i = 0; i < entries; ++i) {
        const QByteArray parent = folders.at(int(random.bounded(folders.size())));
        const int what = int(random.bounded(100));
        const QByteArray n = QByteArray::number(i);
        if (what < 12) {
            const QByteArray path = parent + (what < 2 ? "/.hidden" : what < 3 ? "/dir.mp4" : "/d") + n;
            makeFolder(path);
            folders.append(path);
        } else if (what < 15) {
            ASSERT_EQ(::symlink(folders.at(int(random.bounded(folders.size()))).constData(),
                                (parent + "/link" + n + ".mp4").constData()),
                      0);
        } else if (what < 16) {
            // Dangling, or to a video listed elsewhere: neither is a file of the walk.
            const QByteArray target = videos.isEmpty() || i % 2
                                          ? root + "/nowhere.mp4"
                                          : videos.at(int(random.bounded(videos.size())));
            ASSERT_EQ(::symlink(target.constData(), (parent + "/link" + n + ".mkv").constData()), 0);
        } else if (what < 18) {
            makeFile(parent + "/.v" + n + ".mov", int(random.bounded(50)));
        } else {
            const QByteArray path = parent + "/f" + n + kinds.at(int(random.bounded(kinds.size())));
            makeFile(path, int(random.bounded(50)));
            if (path.endsWith(".mp4"))
                videos.append(path);
        }
    }
    makeFile(root + "/bad\xff.mp4", 1);
    makeFile(root + "/.mp4", 1);
}

// One long chain of folders, each holding a video, every fourth also a side folder with
// another.
void makeDeepTree(const QByteArray& root, int depth)
{
    QByteArray folder = root;
    for (int level = 0; level < depth; ++level) {
        makeFile(folder + "/v" + QByteArray::number(level) + ".mp4", level % 7);
        if (level % 4 == 0) {
            makeFolder(folder + "/side");
            makeFile(folder + "/side/s.mkv", 1);
        }
        folder += "/n" + QByteArray::number(level % 10);
        makeFolder(folder);
    }
}

// Folders the walk may not enter (no permissions at all, or search only) or may list but not
// look inside (read only: names but no metadata, and sub-folders that cannot be opened).
void makeLockedTree(const QByteArray& root, QList<QByteArray>& locked)
{
    makeMixedTree(root, 600, 11);
    for (const QByteArray& name : {QByteArray("/none"), QByteArray("/search"), QByteArray("/readonly")}) {
        makeFolder(root + name);
        makeFile(root + name + "/a.mp4", 3);
        makeFile(root + name + "/b.txt", 3);
        makeFolder(root + name + "/inner");
        makeFile(root + name + "/inner/c.mkv", 3);
        locked.append(root + name);
    }
    ::chmod((root + "/none").constData(), 0);
    ::chmod((root + "/search").constData(), 0111);
    ::chmod((root + "/readonly").constData(), 0444);
}

} // namespace

// The walk spreads folders over threads and holds a bounded number of folder handles; for
// every shape of tree and every spread its result must be the plain depth-first walk's, in
// the same order, with the same counts and progress.
TEST(Enumeration, ParallelWalkEqualsAPlainDepthFirstWalk)
{
    enum class Shape
    {
        mixed,
        deep,
        locked
    };
    struct Case
    {
        const char* name;
        Shape shape;
        std::vector<WalkLimits> spreads; // threads, folder handles held
    };
    const Case cases[] = {
        {"mixed tree", Shape::mixed, {{1, 256}, {8, 256}, {4, 0}, {3, 2}}},
        {"deep chain", Shape::deep, {{1, 256}, {4, 16}}},
        {"unreadable folders", Shape::locked, {{1, 256}, {6, 3}}},
    };
    const QStringList formats{QStringLiteral(".mp4"),      QStringLiteral(".mkv"),
                              QStringLiteral(".MOV"),      QStringLiteral(".RawClip"),
                              QStringLiteral(".rawclips"), QStringLiteral(".Vid\u00c9o")};
    QSet<QString> formatSet;
    for (const QString& format : formats)
        formatSet.insert(format.toLower());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        QList<QByteArray> locked;
        switch (c.shape) {
        case Shape::mixed:
            makeMixedTree(root, 3000, 7);
            break;
        case Shape::deep:
            makeDeepTree(root, 240);
            break;
        case Shape::locked:
            makeLockedTree(root, locked);
            break;
        }
        WalkOutcome expected;
        std::vector<WalkOutcome> actual(c.spreads.size());
        {
            const ScopedFilePermissionsApply asAUser;
            referenceWalk(root, true, formatSet, expected);
            for (size_t k = 0; k < c.spreads.size(); ++k)
                runEnumerationWorker(
                    dir.path(), formats,
                    [&](EnumerationMessage&& m) {
                        if (auto* p = std::get_if<EnumerationProgress>(&m)) {
                            actual[k].progress.append(p->count);
                        } else if (auto* r = std::get_if<EnumerationResult>(&m)) {
                            actual[k].files = std::move(r->files);
                            actual[k].skippedFolders = r->skippedFolders;
                            actual[k].unreadableFiles = r->unreadableFiles;
                        } else {
                            ADD_FAILURE() << std::get<EnumerationError>(m).text.toStdString();
                        }
                    },
                    nullptr, c.spreads[k]);
        }
        for (const QByteArray& folder : locked)
            ::chmod(folder.constData(), 0755);
        ::unlink((root + "/bad\xff.mp4").constData()); // a name QTemporaryDir cannot remove

        ASSERT_GT(expected.files.size(), 100);
        QList<int> progress;
        for (int n = kProgressInterval; n <= expected.files.size(); n += kProgressInterval)
            progress.append(n);
        for (size_t k = 0; k < c.spreads.size(); ++k) {
            SCOPED_TRACE(testing::Message() << c.spreads[k].threads << " threads, "
                                            << c.spreads[k].heldFolders << " handles held");
            const WalkOutcome& got = actual[k];
            ASSERT_EQ(got.files.size(), expected.files.size());
            for (qsizetype i = 0; i < expected.files.size(); ++i)
                ASSERT_EQ(got.files[i], expected.files[i])
                    << "at " << i << ": " << got.files[i].path.toStdString() << " instead of "
                    << expected.files[i].path.toStdString();
            EXPECT_EQ(got.skippedFolders, expected.skippedFolders);
            EXPECT_EQ(got.unreadableFiles, expected.unreadableFiles);
            EXPECT_EQ(got.progress, progress);
        }
        if (c.shape == Shape::locked) {
            EXPECT_EQ(expected.skippedFolders, 3) << "none, search and readonly/inner";
            EXPECT_EQ(expected.unreadableFiles, 2) << "bad\\xff.mp4 and readonly/a.mp4";
        }
    }
}
