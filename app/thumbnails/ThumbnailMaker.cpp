#include "thumbnails/ThumbnailMaker.h"

#include "cache/AnalysisCache.h"
#include "common/AtomicFile.h"
#include "common/BoundedFile.h"
#include "common/Log.h"
#include "media/MediaFacts.h"
#include "scan/VideoFile.h"
#include "tools/ToolLocator.h"
#include "tools/ToolRunner.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <memory>
#include <vector>

namespace vizeru {

namespace {

// The decoder's log is read for durations and stream kinds only; a tag in Latin-1 in it must
// not cost the batch its frames, so its bytes are decoded leniently.
ToolRunOptions decoderRun(std::chrono::milliseconds limit, const std::atomic_bool* cancel)
{
    ToolRunOptions options;
    options.timeLimit = limit;
    options.cancel = cancel;
    options.text = OutputText::lenientUtf8;
    return options;
}

bool cancelled(const std::atomic_bool* cancel)
{
    return cancel && cancel->load();
}

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

QString scaleFilter(int longSide)
{
    return QStringLiteral("scale=%1:%1:force_original_aspect_ratio=decrease:force_divisible_by=2")
        .arg(longSide);
}

// The options of one input: local files only (a playlist disguised as a video must not make
// the decoder fetch anything) and one decoding thread, since the window's own thread shares
// the processors with these runs while the list scrolls.
QStringList inputOptions()
{
    return {QStringLiteral("-protocol_whitelist"), QStringLiteral("file"), QStringLiteral("-threads"),
            QStringLiteral("1")};
}

// The start of a run that writes frames: quiet, overwriting its own scratch files, and one
// filter thread for the same reason as one decoding thread.
QStringList frameRunOptions()
{
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-nostdin"),
            QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-y"),
            QStringLiteral("-filter_threads"),
            QStringLiteral("1")};
}

// An input read from the position on. No seek at all for the start: some containers (AVI)
// refuse a seek to 0 and then give no frame.
QStringList inputAt(const QString& path, qint64 positionMs)
{
    QStringList args = inputOptions();
    if (positionMs > 0)
        args << QStringLiteral("-ss") << seconds(positionMs);
    return args << QStringLiteral("-i") << path;
}

// One frame, scaled, as a JPEG file.
QStringList frameOutput(const QString& file, int longSide = ThumbnailMaker::kLongSide)
{
    return {QStringLiteral("-frames:v"), QStringLiteral("1"),
            QStringLiteral("-an"),       QStringLiteral("-sn"),
            QStringLiteral("-dn"),       QStringLiteral("-vf"),
            scaleFilter(longSide),       QStringLiteral("-q:v"),
            QStringLiteral("5"),         QStringLiteral("-f"),
            QStringLiteral("image2"),    QStringLiteral("-c:v"),
            QStringLiteral("mjpeg"),     QStringLiteral("-update"),
            QStringLiteral("1"),         file};
}

// A name whose line in the decoder's report could be mistaken for another.
bool fitsOnOneLine(const QString& path)
{
    return !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r'));
}

} // namespace

ThumbnailMaker::ThumbnailMaker(ToolLocator& tools, AnalysisCache& cache, MediaFactsStore& media)
    : m_tools(tools), m_cache(cache), m_media(media)
{}

ThumbnailMaker::ThumbnailMaker(ToolLocator& tools, AnalysisCache& cache)
    : m_tools(tools), m_cache(cache), m_ownMedia(std::make_unique<MediaFactsStore>(cache, tools)),
      m_media(*m_ownMedia)
{}

ThumbnailMaker::~ThumbnailMaker() = default;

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

ThumbnailMaker::OpenedInputs ThumbnailMaker::parseOpenedInputs(const QString& log, const QStringList& paths)
{
    // Each input the decoder opened is described by a header line naming it, then indented
    // lines; the first line indented by exactly two spaces that starts "Duration:" is its
    // length, to the hundredth of a second. Tags are indented further, so a tag's text cannot
    // pose as a length; a header must name the expected file, so nothing can pose as one
    // for another file either.
    static const QRegularExpression duration(
        QStringLiteral("^  Duration: (?:(\\d{1,7}):(\\d{2}):(\\d{2})\\.(\\d{2})|N/A)(?:,|$)"));
    OpenedInputs result;
    bool durationSeen = true;
    for (const QStringView line : QStringView(log).split(QLatin1Char('\n'))) {
        const qsizetype next = result.durationsMs.size();
        if (next < paths.size() && line.startsWith(QStringLiteral("Input #%1, ").arg(next)) &&
            line.endsWith(QStringLiteral(", from '%1':").arg(paths.at(next)))) {
            result.durationsMs.append(std::nullopt);
            result.hasVideo.append(false);
            durationSeen = false;
            continue;
        }
        if (next > 0 && line.startsWith(QStringLiteral("  Stream #%1:").arg(next - 1)) &&
            line.contains(QStringLiteral(": Video: ")))
            result.hasVideo.last() = true;
        if (durationSeen)
            continue;
        const QRegularExpressionMatch m = duration.match(line.toString());
        if (!m.hasMatch())
            continue;
        durationSeen = true;
        if (m.capturedLength(1) > 0) {
            const qint64 ms = ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 +
                               m.captured(3).toLongLong()) *
                                  1000 +
                              m.captured(4).toLongLong() * 10;
            if (ms > 0)
                result.durationsMs.last() = ms;
        }
    }
    const qsizetype next = result.durationsMs.size();
    if (next < paths.size()) {
        const QString refused = paths.at(next) + QStringLiteral(": ");
        for (const QStringView line : QStringView(log).split(QLatin1Char('\n')))
            if (line.startsWith(refused))
                result.nextUnreadable = true;
    }
    return result;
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

ToolRunResult ThumbnailMaker::runDecoder(const QString& decoder, const QStringList& args,
                                         std::chrono::milliseconds limit, const std::atomic_bool* cancel)
{
    ++m_runs;
    struct Going
    {
        std::atomic<int>& count;
        explicit Going(std::atomic<int>& c) : count(c) { ++count; }
        ~Going() { --count; }
    } going(m_going);
    return runTool(decoder, args, decoderRun(limit, cancel));
}

std::optional<QByteArray> ThumbnailMaker::frameAt(const QString& path, qint64 positionMs, int longSide,
                                                  const std::atomic_bool* cancel)
{
    if (cancelled(cancel))
        return std::nullopt;
    try {
        const QString decoder = m_tools.mediaProcPath();
        return decode(decoder, QFileInfo(path).absoluteFilePath(), std::max<qint64>(0, positionMs), cancel,
                      std::clamp(longSide, 16, 1920));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("No frame of '%1': %2").arg(path, QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

std::optional<QByteArray> ThumbnailMaker::decode(const QString& decoder, const QString& path,
                                                 qint64 positionMs, const std::atomic_bool* cancel,
                                                 int longSide)
{
    // The decoder writes a file of its own name in the scratch folder; it becomes an entry only
    // once it has been checked, and is removed whatever happens.
    QTemporaryFile output(m_cache.scratchFolder(CacheFamily::thumbnails) + QStringLiteral("/XXXXXX.jpg"));
    if (!output.open())
        return std::nullopt;
    output.close();
    QStringList args = frameRunOptions();
    args << inputAt(path, positionMs) << QStringLiteral("-map") << QStringLiteral("0:v:0")
         << frameOutput(output.fileName(), longSide);
    const ToolRunResult run = runDecoder(decoder, args, kTimeLimit, cancel);
    if (run.exitCode != 0)
        return std::nullopt;
    const BoundedRead read =
        readBoundedFile(output.fileName(), AnalysisCache::entrySizeLimit(CacheFamily::thumbnails));
    if (!read.ok() || !looksLikeJpeg(read.content))
        return std::nullopt;
    return read.content;
}

std::optional<QByteArray> ThumbnailMaker::decodeOne(const QString& decoder, const QString& path,
                                                    std::optional<qint64> durationMs,
                                                    const std::atomic_bool* cancel)
{
    const qint64 at = positionMs(durationMs);
    std::optional<QByteArray> frame = decode(decoder, path, at, cancel);
    // A container that overstates its length gives no frame at 10 %: its start is better.
    if (!frame && at > 0 && !cancelled(cancel))
        frame = decode(decoder, path, 0, cancel);
    if (!frame && !cancelled(cancel))
        logLine(QStringLiteral("No thumbnail: the decoder could not read '%1'").arg(path));
    return frame;
}

QList<ThumbnailMaker::Target> ThumbnailMaker::probeAll(const QString& decoder, QList<Target> files,
                                                       QList<Target>& alone, const std::atomic_bool* cancel)
{
    QList<Target> opened;
    // The decoder stops at the first file it cannot open; the files after it go again.
    while (!files.isEmpty() && !cancelled(cancel)) {
        QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"),
                         QStringLiteral("info")};
        QStringList paths;
        for (const Target& file : std::as_const(files)) {
            args << inputOptions() << QStringLiteral("-i") << file.path;
            paths << file.path;
        }
        // Without an output it opens every input, describes it and ends with an error.
        const ToolRunResult run =
            runDecoder(decoder, args, kTimeLimit + std::chrono::seconds(2) * files.size(), cancel);
        const OpenedInputs found = run.exitCode == -1 ? OpenedInputs{} : parseOpenedInputs(run.stdErr, paths);
        const qsizetype count = found.durationsMs.size();
        for (qsizetype i = 0; i < count; ++i) {
            Target file = files.at(i);
            file.durationMs = found.durationsMs.at(i);
            // Sound alone: no frame, and no place in the run that takes them.
            if (found.hasVideo.at(i))
                opened.append(file);
            else
                logLine(QStringLiteral("No thumbnail: '%1' has no video").arg(file.path));
        }
        if (count == files.size())
            return opened;
        if (!found.nextUnreadable) {
            // Ended for some other reason (the time limit, a crash): each goes alone.
            alone += files.mid(count);
            return opened;
        }
        logLine(QStringLiteral("No thumbnail: the decoder could not read '%1'").arg(files.at(count).path));
        files = files.mid(count + 1);
    }
    return opened;
}

void ThumbnailMaker::decodeAll(const QString& decoder, const QList<Target>& files,
                               QList<std::optional<QByteArray>>& out, const std::atomic_bool* cancel)
{
    if (files.isEmpty() || cancelled(cancel))
        return;
    if (files.size() == 1) {
        out[files.first().index] = decodeOne(decoder, files.first().path, files.first().durationMs, cancel);
        return;
    }
    const QString scratch = m_cache.scratchFolder(CacheFamily::thumbnails);
    std::vector<std::unique_ptr<QTemporaryFile>> outputs;
    QStringList args = frameRunOptions();
    for (const Target& file : files)
        args << inputAt(file.path, positionMs(file.durationMs));
    for (qsizetype i = 0; i < files.size(); ++i) {
        auto output = std::make_unique<QTemporaryFile>(scratch + QStringLiteral("/XXXXXX.jpg"));
        if (!output->open())
            return;
        output->close();
        args << QStringLiteral("-map") << QStringLiteral("%1:v:0").arg(i) << frameOutput(output->fileName());
        outputs.push_back(std::move(output));
    }
    const ToolRunResult run =
        runDecoder(decoder, args, kTimeLimit + std::chrono::seconds(5) * files.size(), cancel);
    for (qsizetype i = 0; i < files.size() && !cancelled(cancel); ++i) {
        const Target& file = files.at(i);
        if (run.exitCode == 0) {
            const BoundedRead read = readBoundedFile(outputs[std::size_t(i)]->fileName(),
                                                     AnalysisCache::entrySizeLimit(CacheFamily::thumbnails));
            if (read.ok() && looksLikeJpeg(read.content)) {
                out[file.index] = read.content;
                continue;
            }
        }
        // No frame from the shared run: at 10 % the video may already have ended, and a run
        // that failed may have failed for another file.
        if (run.exitCode == 0 && positionMs(file.durationMs) > 0)
            out[file.index] = decodeOne(decoder, file.path, std::nullopt, cancel);
        else
            out[file.index] = decodeOne(decoder, file.path, file.durationMs, cancel);
    }
}

void ThumbnailMaker::store(const VideoFile& file, const QByteArray& frame)
{
    const QString entry = m_cache.entryFile(CacheFamily::thumbnails, key(file));
    if (auto error = writeFileAtomically(entry, frame, Durability::renamedOnly))
        logLine(QStringLiteral("Thumbnail not cached: ") + *error);
}

std::optional<QByteArray> ThumbnailMaker::make(const VideoFile& file, const std::atomic_bool* cancel)
{
    return makeAll({file}, cancel).first();
}

QList<std::optional<QByteArray>> ThumbnailMaker::makeAll(const QList<VideoFile>& files,
                                                         const std::atomic_bool* cancel)
{
    QList<std::optional<QByteArray>> out(files.size());
    try {
        // Files whose container gives their length and lists a video track go straight to the
        // run that takes the frames; the others are opened by the decoder first.
        QList<Target> known, unknown, alone;
        for (qsizetype i = 0; i < files.size(); ++i) {
            // A file that went or changed since the scan would be stored under a key that no
            // longer describes it: no frame, and no decoder run either.
            const QFileInfo info(files.at(i).path);
            if (!info.isFile() || info.size() != files.at(i).size)
                continue;
            Target target{int(i), info.absoluteFilePath(), std::nullopt};
            const VideoFile& file = files.at(i);
            const MediaFacts facts = m_media.knownFacts(file.path, file.size, file.modifiedMs());
            target.durationMs = facts.durationMs;
            if (!fitsOnOneLine(target.path))
                alone.append(target);
            else if (facts.durationMs && facts.videoTrack)
                known.append(target);
            else
                unknown.append(target);
        }
        if (known.isEmpty() && unknown.isEmpty() && alone.isEmpty())
            return out;
        const QString decoder = m_tools.mediaProcPath();
        // One file of unknown length alone costs two runs either way (prober and decoder).
        if (unknown.size() > 1 || (unknown.size() == 1 && !known.isEmpty())) {
            const QList<Target> opened = probeAll(decoder, unknown, alone, cancel);
            // The lengths that run found are every method's from now on.
            for (const Target& target : opened)
                if (target.durationMs) {
                    const VideoFile& file = files.at(target.index);
                    m_media.remember(file.path, file.size, file.modifiedMs(), {target.durationMs, true});
                }
            known += opened;
        } else
            alone += unknown;
        decodeAll(decoder, known, out, cancel);
        for (const Target& file : std::as_const(alone)) {
            if (cancelled(cancel))
                break;
            const VideoFile& video = files.at(file.index);
            const std::optional<qint64> duration =
                file.durationMs ? file.durationMs
                                : m_media.factsOf(video.path, video.size, video.modifiedMs()).durationMs;
            out[file.index] = decodeOne(decoder, file.path, duration, cancel);
        }
        for (qsizetype i = 0; i < files.size(); ++i)
            if (out.at(i) && !cancelled(cancel))
                store(files.at(i), *out.at(i));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("No thumbnail: ") + QString::fromUtf8(e.what()));
    }
    return out;
}

} // namespace vizeru
