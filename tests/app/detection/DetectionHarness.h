#pragma once

#include "TestEnv.h"
#include "cache/AnalysisCache.h"
#include "detection/DetectionOrchestrator.h"
#include "scan/ScanController.h"
#include "tools/ToolLocator.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTranslator>
#include <memory>

namespace vizeru::test {

// A video folder with real files, a private cache, a scan state and an orchestrator that knows
// every method (texts, result keys) but runs only the size and hash engines; a test gives a
// similarity method its engine with registerEngine.
class DetectionHarness
{
    // First: the cache below needs its folder.
    QTemporaryDir m_videos;
    QTemporaryDir m_cacheDir;

public:
    explicit DetectionHarness(int processors = 4);

    QString videoDir() const { return m_videos.path(); }
    QString cacheRoot() const { return m_cacheDir.path(); }

    // Writes a file below the video folder and returns its scan record.
    VideoFile addFile(const QString& relativePath, const QByteArray& bytes);
    // A file of the given size without data blocks (reads as zeros).
    VideoFile addSparseFile(const QString& relativePath, qint64 size);
    static VideoFile recordOf(const QString& path);

    // Makes these the scan's files, below the given directory (the video folder by default).
    void setScan(const VideoFileList& files, const std::optional<QString>& directory = {});

    // Runs startDetection for the mode and waits for its end.
    DetectionOutcome run(DetectionState& state, DuplicateMode mode, bool rescan = false);

    QString hashEntryPath(const VideoFile& file) const;
    QStringList hashEntries() const;

    AppSettings settings;
    ScanController scan;
    AnalysisCache cache;
    ToolLocator tools;
    MethodRegistry methods;
    DetectionOrchestrator orchestrator;
};

// Every method, registered as the window and the command line do, over a private cache.
class MethodsFixture
{
    QTemporaryDir m_cacheDir;

public:
    MethodsFixture();
    const DetectionMethod& method(DuplicateMode mode) const;

    AnalysisCache cache;
    ToolLocator tools;
    MethodRegistry methods;
};

// The compiled Chinese translation installed for the object's life, as the window installs
// it when its language is Chinese.
class ChineseTranslation
{
public:
    ChineseTranslation();
    ~ChineseTranslation();
    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

// Paths of the members of each group, in order.
QList<QStringList> groupPaths(const DuplicateGroupList& groups);

} // namespace vizeru::test
