#include "thumbnails/ThumbnailMaker.h"

#include "cache/AnalysisCache.h"
#include "common/AtomicFile.h"
#include "common/BoundedFile.h"
#include "common/Log.h"
#include "scan/VideoFile.h"
#include "tools/ToolLocator.h"
#include "tools/ToolRunner.h"

#include <QFileInfo>
#include <QTemporaryFile>

namespace vizeru {

ThumbnailMaker::ThumbnailMaker(ToolLocator& tools, AnalysisCache& cache) : m_tools(tools), m_cache(cache) {}

QString ThumbnailMaker::versionTag()
{
    return QStringLiteral("thumb-v1|side=%1|at=10%").arg(kLongSide);
}

QString ThumbnailMaker::key(const VideoFile& file)
{
    return AnalysisCache::cacheKey(file.path, file.size, file.modifiedMs(), versionTag());
}

qint64 ThumbnailMaker::positionMs(std::optional<qint64> durationMs)
{
    if (!durationMs || *durationMs < kShortClipMs)
        return 0;
    return *durationMs / 10;
}

bool ThumbnailMaker::looksLikeJpeg(const QByteArray& bytes)
{
    return bytes.size() >= 4 && bytes.startsWith(QByteArrayLiteral("\xFF\xD8\xFF")) &&
           bytes.endsWith(QByteArrayLiteral("\xFF\xD9"));
}

std::optional<QByteArray> ThumbnailMaker::cached(const VideoFile& file)
{
    try {
        const QString entry = m_cache.entryFile(CacheFamily::thumbnails, key(file));
        const BoundedRead read =
            readBoundedFile(entry, AnalysisCache::entrySizeLimit(CacheFamily::thumbnails));
        if (read.ok() && looksLikeJpeg(read.content))
            return read.content;
        if (read.ok())
            logLine(QStringLiteral("Invalid cache entry, path = '%1'").arg(entry));
        else if (read.status != BoundedRead::Status::missing)
            logLine(QStringLiteral("Invalid cache entry: ") + read.error);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Thumbnail cache unavailable: ") + QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

std::optional<QByteArray> ThumbnailMaker::decode(const QString& decoder, const QString& path,
                                                 qint64 positionMs, const std::atomic_bool* cancel)
{
    // The decoder writes a file of its own name in the scratch folder; it becomes an entry only
    // once it has been checked, and is removed whatever happens.
    QTemporaryFile output(m_cache.scratchFolder(CacheFamily::thumbnails) + QStringLiteral("/XXXXXX.jpg"));
    if (!output.open())
        return std::nullopt;
    output.close();
    const QStringList args{
        QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"),
        QStringLiteral("error"), QStringLiteral("-y"),
        // A playlist disguised as a video must not make the decoder fetch anything.
        QStringLiteral("-protocol_whitelist"), QStringLiteral("file"),
        // One frame gains nothing from more threads, and the window's own thread shares the
        // processors with these runs while the list scrolls.
        QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-filter_threads"),
        QStringLiteral("1"), QStringLiteral("-ss"), QString::number(double(positionMs) / 1000.0, 'f', 3),
        QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:v:0"),
        QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-an"), QStringLiteral("-sn"),
        QStringLiteral("-dn"), QStringLiteral("-vf"),
        QStringLiteral("scale=%1:%1:force_original_aspect_ratio=decrease:force_divisible_by=2")
            .arg(kLongSide),
        QStringLiteral("-q:v"), QStringLiteral("5"), QStringLiteral("-f"), QStringLiteral("image2"),
        QStringLiteral("-c:v"), QStringLiteral("mjpeg"), QStringLiteral("-update"), QStringLiteral("1"),
        output.fileName()};
    ++m_runs;
    const ToolRunResult run = runTool(decoder, args, kTimeLimit, std::nullopt, cancel);
    if (run.exitCode != 0)
        return std::nullopt;
    const BoundedRead read =
        readBoundedFile(output.fileName(), AnalysisCache::entrySizeLimit(CacheFamily::thumbnails));
    if (!read.ok() || !looksLikeJpeg(read.content))
        return std::nullopt;
    return read.content;
}

std::optional<QByteArray> ThumbnailMaker::make(const VideoFile& file, const std::atomic_bool* cancel)
{
    try {
        // A file that went or changed since the scan would be stored under a key that no longer
        // describes it: no frame, and no decoder run either.
        const QFileInfo info(file.path);
        if (!info.isFile() || info.size() != file.size)
            return std::nullopt;
        const QString decoder = m_tools.mediaProcPath();
        const QString path = info.absoluteFilePath();
        const qint64 at = positionMs(m_tools.probeDurationMs(path));
        std::optional<QByteArray> frame = decode(decoder, path, at, cancel);
        // A container that overstates its length gives no frame at 10 %: its start is better.
        if (!frame && at > 0 && !(cancel && cancel->load()))
            frame = decode(decoder, path, 0, cancel);
        if (!frame) {
            if (!(cancel && cancel->load()))
                logLine(QStringLiteral("No thumbnail: the decoder could not read '%1'").arg(file.path));
            return std::nullopt;
        }
        const QString entry = m_cache.entryFile(CacheFamily::thumbnails, key(file));
        if (auto error = writeFileAtomically(entry, *frame, Durability::renamedOnly))
            logLine(QStringLiteral("Thumbnail not cached: ") + *error);
        return frame;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("No thumbnail for '%1': %2").arg(file.path, QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

} // namespace vizeru
