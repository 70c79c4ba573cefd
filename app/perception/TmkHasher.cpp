#include "perception/TmkHasher.h"

#include "cache/AnalysisCache.h"
#include "common/AtomicFile.h"
#include "common/VizeruError.h"
#include "perception/VisualTools.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>

namespace vizeru {

QString tmkHashFolder(AnalysisCache& cache)
{
    return cache.familyFolder(CacheFamily::tmkPdqf);
}

QString tmkScratchFolder(AnalysisCache& cache)
{
    return cache.scratchFolder(CacheFamily::tmkPdqf);
}

namespace {

// Removes the temporary output on every way out unless it was moved into place.
struct TemporaryOutput
{
    QString path;
    ~TemporaryOutput()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

// rename(2) replaces the hash file in one step, so a crash leaves the old hash or the new
// one, never neither. Across file systems (a scratch folder mounted elsewhere) the content goes
// through a temporary file beside the target instead.
void moveIntoPlace(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return;
    if (errno != EXDEV)
        throw VizeruError(QStringLiteral("Could not store the video hash at %1: %2")
                              .arg(to, QString::fromLocal8Bit(std::strerror(errno))));
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw VizeruError(
            QStringLiteral("Could not store the video hash at %1: %2").arg(to, source.errorString()));
    if (auto error = writeFileAtomically(to, source.readAll(), Durability::renamedOnly))
        throw VizeruError(QStringLiteral("Could not store the video hash at %1: %2").arg(to, *error));
    QFile::remove(from);
}

} // namespace

TmkPdqfHashResult hashVideo(VisualTools& tools, AnalysisCache& cache, const QString& path, qint64 size,
                            qint64 mtimeMs, std::chrono::milliseconds timeLimit,
                            const std::atomic_bool* cancel)
{
    tools.checkHashingTools();

    const QString key = tmkHashKey(path, size, mtimeMs);
    const QString folder = tmkHashFolder(cache);
    TmkPdqfHashResult result;
    result.videoPath = path;
    result.tmkPath = folder + QLatin1Char('/') + key + QStringLiteral(".tmk");
    const QString metadataFile = folder + QLatin1Char('/') + key + QStringLiteral(".json");

    if (const auto known = readTmkMetadata(metadataFile);
        known && known->size == size && known->mtimeMs == mtimeMs && QFileInfo::exists(result.tmkPath)) {
        result.metadata = known;
        result.status = TmkPdqfHashStatus::ok;
        return result;
    }

    TemporaryOutput output;
    output.path = tmkScratchFolder(cache) + QLatin1Char('/') + key + QLatin1Char('.') +
                  QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".tmk");

    const QString decoder = tools.mediaProcAlias(tools.mediaProcPath());
    const QString hasher = tools.videoHashPath();

    // Both side requests run while the hasher works; they never throw.
    auto duration = std::async(
        std::launch::async, [&tools, path, size, mtimeMs] { return tools.durationMs(path, size, mtimeMs); });
    auto version = std::async(std::launch::async, [&tools] { return tools.mediaProcVersion(); });

    const ToolOutcome run = tools.run(
        hasher,
        {QStringLiteral("-f"), decoder, QStringLiteral("-i"), path, QStringLiteral("-o"), output.path},
        timeLimit, cancel);
    if (run.exitCode != 0 || QFileInfo(output.path).size() <= 0)
        return result; // the guard removes whatever the hasher left

    moveIntoPlace(output.path, result.tmkPath);
    output.path.clear();

    TmkMetadata m;
    m.originalPath = path;
    m.size = size;
    m.mtimeMs = mtimeMs;
    m.durationMs = duration.get();
    m.createdAtMs = QDateTime::currentMSecsSinceEpoch();
    m.algoVersion = QStringLiteral("v1");
    m.ffmpegVersion = version.get();
    if (auto error = writeFileAtomically(metadataFile, tmkMetadataJson(m), Durability::renamedOnly))
        throw VizeruError(QStringLiteral("Could not write %1: %2").arg(metadataFile, *error));
    result.metadata = std::move(m);
    result.status = TmkPdqfHashStatus::ok;
    return result;
}

} // namespace vizeru
