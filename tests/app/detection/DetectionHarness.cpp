/*
 * Builds the surroundings that detection tests run in: real files in a temporary folder, a private
 * cache and the method registry. A test adds files, passes their records to setScan and calls run,
 * which starts the orchestrator and spins an event loop until the outcome arrives. MethodsFixture
 * registers the same methods but keeps all their engines, and ChineseTranslation holds a
 * translator installed for its lifetime.
 */
#include "DetectionHarness.h"

#include "common/LocalText.h"
#include "methods/RegisterMethods.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vizeru::test {

// The orchestrator gets a function that reads the settings member at each call, so a test can
// change settings between runs. The function captures this, which ties it to the harness's
// lifetime.
DetectionHarness::DetectionHarness(int processors)
    : cache(nullptr, m_cacheDir.path()), orchestrator(
                                             scan, [this] { return settings; }, cache, processors)
{
    // The full registration goes into a local registry first, so that engines can be removed
    // before the methods reach the one the orchestrator uses.
    MethodRegistry all;
    MethodServices services{cache, tools};
    registerMethods(all, services);
    for (DetectionMethod m : all.methods()) {
        // m is a copy, and clearing its engine keeps the method's texts and options.
        if (m.mode != DuplicateMode::sizeMatch && m.mode != DuplicateMode::hashMatch)
            m.engine.reset();
        methods.add(std::move(m));
    }
    orchestrator.useMethods(methods);
    settings.selected_formats = {QStringLiteral(".mp4"), QStringLiteral(".mkv")};
    scan.setDirectory(m_videos.path());
}

MethodsFixture::MethodsFixture() : cache(nullptr, m_cacheDir.path())
{
    MethodServices services{cache, tools};
    registerMethods(methods, services);
}

const DetectionMethod& MethodsFixture::method(DuplicateMode mode) const
{
    const DetectionMethod* m = methods.find(mode);
    // An unknown mode is recorded as a failure, and the first method is returned so that the
    // reference stays valid and the test can go on. That fallback needs a registry that is not
    // empty.
    EXPECT_TRUE(m) << duplicateModeName(mode).toStdString();
    return m ? *m : methods.methods().first();
}

ChineseTranslation::ChineseTranslation()
{
    // The same compiled texts the core carries, so the tests see what the programs show.
    m_loaded = loadChineseTranslation(m_translator) && QCoreApplication::installTranslator(&m_translator);
}

ChineseTranslation::~ChineseTranslation()
{
    // Runs before the members are destroyed, so the application lets go of the translator while it
    // still exists.
    if (m_loaded)
        QCoreApplication::removeTranslator(&m_translator);
}

VideoFile DetectionHarness::recordOf(const QString& path)
{
    struct stat st
    {
    };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    // Whole microseconds: 1 s and 500000000 ns give 1500000. The seconds are widened to 64 bits
    // before the multiplication.
    const qint64 us = qint64(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
    return makeVideoFile(path, st.st_size, us);
}

VideoFile DetectionHarness::addFile(const QString& relativePath, const QByteArray& bytes)
{
    const QString path = m_videos.path() + QLatin1Char('/') + relativePath;
    writeFile(path, bytes);
    // The record is taken from disk after the write, so its size and time match what detection
    // will find.
    return recordOf(path);
}

VideoFile DetectionHarness::addSparseFile(const QString& relativePath, qint64 size)
{
    const QString path = m_videos.path() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Growing an empty file by resize leaves a hole, so a test can use very large sizes at hardly
    // any cost in disk space.
    EXPECT_TRUE(f.resize(size));
    f.close();
    return recordOf(path);
}

void DetectionHarness::setScan(const VideoFileList& files, const std::optional<QString>& directory)
{
    ScanState s;
    s.directory = directory.value_or(m_videos.path());
    s.files = files;
    s.filesFound = int(files.size());
    scan.setState(s);
}

DetectionOutcome DetectionHarness::run(DetectionState& state, DuplicateMode mode, bool rescan)
{
    state.mode = mode;
    DetectionOutcome outcome;
    bool finished = false;
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Two minutes; after that the loop ends without an outcome, and the check below fails instead
    // of the test hanging.
    guard.start(120000);
    orchestrator.startDetection(state, rescan, [&](const DetectionOutcome& o) {
        outcome = o;
        finished = true;
        loop.quit();
    });
    // The callback may already have run inside startDetection. Its quit would then have had no
    // effect on a loop not yet started, and exec would sit until the guard fires.
    if (!finished)
        loop.exec();
    EXPECT_TRUE(finished) << "the run did not end";
    return outcome;
}

QString DetectionHarness::hashEntryPath(const VideoFile& file) const
{
    // The key rule written out here rather than taken from the cache, so that a change to it
    // shows (the cache test pins one key computed outside the project).
    const QByteArray key =
        QStringLiteral("%1|%2|%3|sha256-v1").arg(file.path).arg(file.size).arg(file.modifiedMs()).toUtf8();
    return m_cacheDir.path() + QStringLiteral("/file_hashes/sha256/v1/") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".json.gz");
}

QStringList DetectionHarness::hashEntries() const
{
    return QDir(m_cacheDir.path() + QStringLiteral("/file_hashes/sha256/v1")).entryList(QDir::Files);
}

QList<QStringList> groupPaths(const DuplicateGroupList& groups)
{
    QList<QStringList> out;
    for (const DuplicateGroup& g : groups) {
        QStringList paths;
        for (const VideoFile& f : g.files)
            paths.append(f.path);
        out.append(paths);
    }
    return out;
}

} // namespace vizeru::test
