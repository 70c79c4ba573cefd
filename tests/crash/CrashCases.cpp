#include "CrashCases.h"

#include "cache/AnalysisCache.h"
#include "common/AtomicFile.h"
#include "common/VizeruError.h"
#include "detection/NotDuplicates.h"
#include "perception/TmkHasher.h"
#include "perception/TmkMetadata.h"
#include "perception/VisualTools.h"
#include "scan/ScanReport.h"
#include "scan/VideoFile.h"
#include "tools/ToolLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <chrono>

namespace vizeru::test::crash {

namespace {

struct KindName
{
    Kind kind;
    const char* name;
};
constexpr KindName kKinds[] = {{Kind::settings, "settings"},  {Kind::sha256, "sha256"},
                               {Kind::audio, "audio"},        {Kind::clip, "clip"},
                               {Kind::report, "report"},      {Kind::tmk, "tmk"},
                               {Kind::decisions, "decisions"}};

qint64 mtimeMs(const QString& path)
{
    return QFileInfo(path).lastModified().toMSecsSinceEpoch();
}

QString audioTag()
{
    return QStringLiteral("fpcalc-chunked-test");
}

} // namespace

const char* kindName(Kind kind)
{
    for (const KindName& k : kKinds)
        if (k.kind == kind)
            return k.name;
    return "?";
}

std::optional<Kind> kindFromName(const QString& name)
{
    for (const KindName& k : kKinds)
        if (name == QLatin1String(k.name))
            return k.kind;
    return std::nullopt;
}

Layout::Layout(const QString& h)
    : home(h), cacheRoot(h + QStringLiteral("/.local/share/VantrelVizeruCache")),
      videos(h + QStringLiteral("/videos")), report(h + QStringLiteral("/reports/Duplicates.txt")),
      clips(h + QStringLiteral("/clips"))
{}

void Layout::makeClips() const
{
    QDir().mkpath(clips);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=96x64:rate=8"),
                  QStringLiteral("-t"), QStringLiteral("2"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), clip()});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0 || !QFile::copy(clip(), otherClip()))
        throw VizeruError(QStringLiteral("Cannot make the clips in %1: %2")
                              .arg(clips, QString::fromLocal8Bit(ffmpeg.readAllStandardError())));
}

QString Layout::target(Kind kind) const
{
    AnalysisCache cache(nullptr, cacheRoot);
    switch (kind) {
    case Kind::settings:
        return cacheRoot + QStringLiteral("/settings.json");
    case Kind::sha256:
        return cache.entryFile(CacheFamily::sha256,
                               AnalysisCache::cacheKey(videoA(), QFileInfo(videoA()).size(),
                                                       mtimeMs(videoA()), QString::fromLatin1(kSha256Tag)));
    case Kind::audio:
        return cache.entryFile(
            CacheFamily::audioFingerprints,
            AnalysisCache::cacheKey(videoA(), QFileInfo(videoA()).size(), mtimeMs(videoA()), audioTag()));
    case Kind::clip:
        return ClipEmbeddingCache(cache).entryFile(videoA(), QFileInfo(videoA()).size(), mtimeMs(videoA()),
                                                   clipParams());
    case Kind::report:
        return report;
    case Kind::decisions:
        return NotDuplicateStore::pathBeside(cacheRoot + QStringLiteral("/settings.json"));
    case Kind::tmk: {
        const QString clip = this->clip();
        return cache.familyFolder(CacheFamily::tmkPdqf) + QLatin1Char('/') +
               tmkHashKey(clip, QFileInfo(clip).size(), mtimeMs(clip)) + QStringLiteral(".tmk");
    }
    }
    return {};
}

Json settingsMap(int version)
{
    Json map = Json::object();
    map["locale"] = version ? "zh" : "en";
    map["selected_formats"] = version ? Json::array({".mp4", ".mkv"}) : Json::array({".mp4"});
    map["window_width"] = version ? 1400.0 : 1200.0;
    // A long value makes the new file span several pages.
    map["notes"] = std::string(version ? 12000 : 10, version ? 'n' : 'o');
    return map;
}

HashRecord hashRecord(const QString& video, int version)
{
    const qint64 size = QFileInfo(video).size();
    HashRecord record;
    record.edge = computeEdgeDigest(video, size);
    // The old record is the pre-check's (edge only); the new one adds the whole digest.
    if (version)
        record.digest = computeFileSha256(video);
    return record;
}

AudioFingerprintResult audioResult(int version)
{
    AudioFingerprintResult result;
    result.status = AudioFingerprintStatus::ok;
    result.mode = AudioFingerprintMode::chunked;
    result.fpcalcVersion = QStringLiteral("fpcalc version 1.5.1");
    const int chunks = version ? 40 : 1;
    for (int c = 0; c < chunks; ++c) {
        AudioChunk chunk;
        chunk.timestamp = c * 10.0;
        chunk.duration = 10.0;
        // Values that do not compress away, so the packed entry spans pages too.
        for (quint32 i = 0; i < 120; ++i)
            chunk.fingerprint.push_back(
                quint32((c + 1) * 2654435761u ^ (i * 40503u + 0x9e37u * quint32(version))));
        result.chunks.append(chunk);
    }
    return result;
}

ClipEmbeddingResult clipResult(int version)
{
    ClipEmbeddingResult result;
    result.status = ClipEmbeddingStatus::ok;
    const int dimension = version ? 2048 : 4;
    for (int i = 0; i < dimension; ++i)
        result.vector.append(double((i * 7919 + version * 104729) % 10007) / 10007.0 - 0.5);
    result.durationMs = 12000;
    result.framesSampled = 8;
    result.dimension = dimension;
    result.toolVersion = QStringLiteral("node v18");
    return result;
}

ClipEmbeddingParams clipParams()
{
    ClipEmbeddingParams params;
    params.frameCount = 8;
    params.packageKey = QStringLiteral("crash-test@1.0.0|model/visual.onnx");
    return params;
}

QByteArray reportText(int version)
{
    VideoFileList files;
    const int count = version ? 300 : 2;
    for (int i = 0; i < count; ++i) {
        VideoFile f;
        f.name = QStringLiteral("clip-%1-v%2.mp4").arg(i).arg(version);
        f.path = QStringLiteral("/srv/videos/") + f.name;
        f.extension = QStringLiteral(".mp4");
        f.size = 1000 + i;
        files.append(f);
    }
    return buildScanReport(files);
}

QList<DuplicateGroup> dismissedGroups()
{
    // Files of another library: the decisions must not change what the command line finds here.
    QList<DuplicateGroup> groups;
    for (int g = 0; g < 2; ++g) {
        DuplicateGroup group;
        for (int f = 0; f < 40; ++f)
            group.files.append(makeVideoFile(QStringLiteral("/elsewhere/%1/clip %2.mp4").arg(g).arg(f),
                                             1000 + g, qint64(f) * 1000000));
        groups.append(group);
    }
    return groups;
}

void writeVersion(Kind kind, const Layout& layout, int version)
{
    const QString a = layout.videoA();
    const qint64 size = QFileInfo(a).size();
    switch (kind) {
    case Kind::settings: {
        SettingsStorage storage;
        storage.initialise(layout.cacheRoot);
        std::vector<std::pair<std::string, Json>> values;
        const Json map = settingsMap(version);
        for (const auto& [key, value] : map.items())
            values.emplace_back(key, value);
        storage.setMany(values);
        return;
    }
    case Kind::sha256: {
        AnalysisCache cache(nullptr, layout.cacheRoot);
        writeHashRecord(cache, a, size, mtimeMs(a), hashRecord(a, version));
        return;
    }
    case Kind::audio:
        AnalysisCache::writeEntry(layout.target(kind),
                                  audioEntryJson(audioResult(version), audioTag(), size, mtimeMs(a)));
        return;
    case Kind::clip: {
        AnalysisCache cache(nullptr, layout.cacheRoot);
        ClipEmbeddingCache(cache).store(a, size, mtimeMs(a), clipParams(), clipResult(version));
        return;
    }
    case Kind::report:
        if (auto error = writeFileAtomically(layout.report, reportText(version)))
            throw VizeruError(*error);
        return;
    case Kind::decisions: {
        // Version 1 is one dismissal more over version 0, as the page stores it: one write.
        QDir().mkpath(layout.cacheRoot);
        NotDuplicateStore store(layout.target(kind));
        if (version == 0) {
            store.forgetAll();
            if (auto error = store.dismiss(dismissedGroups().at(0), DuplicateMode::hashMatch, 1))
                throw VizeruError(*error);
        } else if (auto error = store.dismiss(dismissedGroups().at(1), DuplicateMode::audioMatch, 2)) {
            throw VizeruError(*error);
        }
        return;
    }
    case Kind::tmk: {
        AnalysisCache cache(nullptr, layout.cacheRoot);
        ToolLocator locator({QCoreApplication::applicationDirPath()});
        const std::shared_ptr<VisualTools> tools = locatorVisualTools(locator);
        const QString clip = layout.clip();
        const TmkPdqfHashResult result =
            hashVideo(*tools, cache, clip, QFileInfo(clip).size(), mtimeMs(clip), std::chrono::minutes(2));
        if (result.status != TmkPdqfHashStatus::ok)
            throw VizeruError(QStringLiteral("hashing failed"));
        return;
    }
    }
}

} // namespace vizeru::test::crash
