#include "perception/TmkHasher.h"

#include "cache/AnalysisCache.h"
#include "common/AtomicFile.h"
#include "common/VizeruError.h"
#include "perception/VisualTools.h"

#include "FrameSequence.h"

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

std::chrono::milliseconds hashTimeLimit(std::chrono::milliseconds floor, std::optional<qint64> durationMs)
{
    if (!durationMs || *durationMs <= 0)
        return floor;
    const auto scaled = std::chrono::milliseconds(qint64(double(*durationMs) * kHashSecondsPerVideoSecond));
    return std::max(floor, scaled);
}

bool isWholeTmkFile(const QString& tmkPath)
{
    // The layout video-hash writes: "TMK1" "FVEC" "PDQF", then 15 frames per second, 4 periods,
    // 32 weights and 256 dimensions as little-endian integers; 263,344 bytes in all.
    static const QByteArray header = QByteArray("TMK1FVECPDQF") + QByteArray::fromHex("0f000000"
                                                                                      "04000000"
                                                                                      "20000000"
                                                                                      "00010000");
    constexpr qint64 kSize = 263'344;
    QFile file(tmkPath);
    if (file.size() != kSize || !file.open(QIODevice::ReadOnly))
        return false;
    return file.read(header.size()) == header;
}

QString sequencePathFor(const QString& tmkPath)
{
    return (tmkPath.endsWith(QStringLiteral(".tmk")) ? tmkPath.chopped(4) : tmkPath) + QStringLiteral(".seq");
}

bool isWholeSequenceFile(const QString& sequencePath)
{
    try {
        tmk::readSequence(QFile::encodeName(sequencePath).toStdString());
        return true;
    } catch (const tmk::TmkError&) {
        return false;
    }
}

void forgetTmkHash(const TmkPdqfHashResult& hash)
{
    QFile::remove(hash.tmkPath);
    QFile::remove(sequencePathFor(hash.tmkPath));
    if (hash.tmkPath.endsWith(QStringLiteral(".tmk")))
        QFile::remove(hash.tmkPath.chopped(4) + QStringLiteral(".json"));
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
        if (isWholeTmkFile(result.tmkPath) && isWholeSequenceFile(sequencePathFor(result.tmkPath))) {
            result.metadata = known;
            result.status = TmkPdqfHashStatus::ok;
            return result;
        }
        forgetTmkHash(result); // damaged, or made before frame sequences: made again below
    }

    TemporaryOutput output;
    output.path = tmkScratchFolder(cache) + QLatin1Char('/') + key + QLatin1Char('.') +
                  QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".tmk");
    TemporaryOutput sequenceOutput;
    sequenceOutput.path = sequencePathFor(output.path);

    const QString decoder = tools.mediaProcAlias(tools.mediaProcPath());
    const QString hasher = tools.videoHashPath();

    // The version query runs while the hasher works; the duration (found once per file and kept)
    // sets the hasher's time limit. Neither throws.
    auto version = std::async(std::launch::async, [&tools] { return tools.mediaProcVersion(); });
    const std::optional<qint64> durationMs = tools.durationMs(path, size, mtimeMs);

    const ToolOutcome run =
        tools.run(hasher,
                  {QStringLiteral("-f"), decoder, QStringLiteral("-i"), path, QStringLiteral("-o"),
                   output.path, QStringLiteral("-s"), sequenceOutput.path},
                  hashTimeLimit(timeLimit, durationMs), cancel);
    if (run.exitCode != 0 || QFileInfo(output.path).size() <= 0) {
        // The guards remove whatever the hasher left.
        const QString said = run.err.trimmed().section(QLatin1Char('\n'), -1).trimmed();
        if (run.exitCode == -1)
            result.error = QStringLiteral("video-hash stopped at its time limit of %1 s")
                               .arg(hashTimeLimit(timeLimit, durationMs).count() / 1000);
        else if (!said.isEmpty())
            result.error = said;
        else
            result.error = QStringLiteral("video-hash failed (exit %1) with no hash").arg(run.exitCode);
        return result;
    }

    // The sequence first: a hash in place has its sequence beside it. A hasher that wrote none
    // still gives a usable hash; its pairs are then judged by their scores alone.
    const QString sequencePath = sequencePathFor(result.tmkPath);
    if (QFileInfo(sequenceOutput.path).size() > 0) {
        moveIntoPlace(sequenceOutput.path, sequencePath);
        sequenceOutput.path.clear();
    } else {
        QFile::remove(sequencePath);
    }
    moveIntoPlace(output.path, result.tmkPath);
    output.path.clear();

    TmkMetadata m;
    m.originalPath = path;
    m.size = size;
    m.mtimeMs = mtimeMs;
    m.durationMs = durationMs;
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
