/*
 * Converts between embedding results, the script's JSON output and the cache's records, and builds
 * the script's command line. One parser reads both the script's answer and stored records, so the
 * two share member names. On the script side each problem ends as a failed result with a text; on
 * the cache side a bad record is simply a miss. The tag made from frame count and package ties a
 * record to the settings that produced it.
 */
#include "semantic/ClipEmbedding.h"

#include "cache/AnalysisCache.h"
#include "common/Log.h"

#include <QFile>

namespace vizeru {

namespace {

// Missing and null both mean no value, but any other type than a string throws.
// interpretHelperOutcome turns that into a failed result, load() into a miss.
std::optional<QString> optionalText(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ManifestTypeError(QStringLiteral("Embedding member '%1' is %2, expected a string.")
                                    .arg(QString::fromLatin1(key), QString::fromLatin1(it->type_name())));
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> lenientMember(const nlohmann::json& object, const char* key, const char* fallbackKey)
{
    // The second name is also tried when the first is present but null: {"duration_ms": null,
    // "durationMs": 5000} gives 5000.
    auto it = object.find(key);
    if ((it == object.end() || it->is_null()) && fallbackKey)
        it = object.find(fallbackKey);
    return it == object.end() ? std::nullopt : lenientInteger(*it);
}

} // namespace

ClipEmbeddingResult ClipEmbeddingResult::failure(const QString& error)
{
    ClipEmbeddingResult r;
    r.status = ClipEmbeddingStatus::failed;
    r.error = error;
    return r;
}

ClipEmbeddingParams ClipEmbeddingParams::from(int frameCount, const InstalledModelPackage& package)
{
    // Id, version and entry path all take part, so installing another version of a package leads
    // to other cache entries.
    return {frameCount,
            package.id + QLatin1Char('@') + package.version + QLatin1Char('|') + package.entryPath};
}

QString ClipEmbeddingParams::tag() const
{
    // With 8 frames and the package key "m@2|e.js" this gives "clip-v1|frames=8|pkg=m@2|e.js". The
    // text goes into both the entry's key and the record itself, so any change to its spelling
    // makes the stored records unreachable.
    return QStringLiteral("clip-v1|frames=") + QString::number(frameCount) + QStringLiteral("|pkg=") +
           packageKey;
}

// Throws on a wrongly typed vector or text member; both callers catch it. The members may stand in
// any order.
ClipEmbeddingResult parseEmbeddingJson(const nlohmann::json& object)
{
    ClipEmbeddingResult r;
    auto vec = object.find("vector");
    if (vec == object.end() || vec->is_null())
        vec = object.find("embedding");
    // A missing or null vector is not an error here: the result just carries an empty one, so that
    // the script's own error text can still be read below.
    if (vec != object.end() && !vec->is_null()) {
        if (!vec->is_array())
            throw ManifestTypeError(QStringLiteral("Embedding vector is %1, expected an array.")
                                        .arg(QString::fromLatin1(vec->type_name())));
        r.vector.reserve(qsizetype(vec->size()));
        for (const auto& element : *vec) {
            // One element that is not a number rejects the whole vector; skipping it would shift
            // the later components.
            if (!element.is_number())
                throw ManifestTypeError(QStringLiteral("Embedding vector element is %1, expected a number.")
                                            .arg(QString::fromLatin1(element.type_name())));
            r.vector.append(element.get<double>());
        }
    }
    const auto status = object.find("status");
    // Only the exact string "ok" counts as success. A missing status, another type or "OK" gives
    // failed.
    r.status = status != object.end() && status->is_string() && status->get<std::string>() == "ok"
                   ? ClipEmbeddingStatus::ok
                   : ClipEmbeddingStatus::failed;
    r.durationMs = lenientMember(object, "duration_ms", "durationMs");
    r.framesSampled = lenientMember(object, "frames_sampled", "framesSampled");
    r.dimension = lenientMember(object, "dimension", nullptr);
    r.toolVersion = optionalText(object, "tool_version");
    // Tried when "tool_version" is missing or null; a wrongly typed one has already thrown.
    if (!r.toolVersion)
        r.toolVersion = optionalText(object, "version");
    r.error = optionalText(object, "error");
    return r;
}

ClipEmbeddingResult interpretHelperOutcome(qint64 exitCode, const QString& stdoutText,
                                           const QString& stderrText)
{
    // runTool's exit code -1 stands for a timeout. It has to be tested before the general non-zero
    // case, which would report it as an ordinary failure.
    if (exitCode == -1)
        return ClipEmbeddingResult::failure(QStringLiteral("CLIP embedding timed out."));
    // The script's error output is preferred as the message; the exit code is named only when that
    // output is blank.
    if (exitCode != 0) {
        const QString err = stderrText.trimmed();
        return ClipEmbeddingResult::failure(
            err.isEmpty() ? QStringLiteral("CLIP helper failed with exit %1.").arg(exitCode) : err);
    }
    const QString out = stdoutText.trimmed();
    if (out.isEmpty())
        return ClipEmbeddingResult::failure(QStringLiteral("CLIP helper returned empty output."));
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(out.toStdString());
    } catch (const nlohmann::json::exception& e) {
        return ClipEmbeddingResult::failure(QString::fromUtf8(e.what()));
    }
    // Text such as "[1, 2]" or "42" parses without error but has no members to look up.
    if (!parsed.is_object())
        return ClipEmbeddingResult::failure(QStringLiteral("CLIP helper returned invalid JSON."));
    ClipEmbeddingResult r;
    try {
        r = parseEmbeddingJson(parsed);
    } catch (const std::exception& e) {
        return ClipEmbeddingResult::failure(exceptionText(e));
    }
    // An unusable result is rebuilt as a failure, so callers get an error text even where the
    // script gave none.
    if (r.usable())
        return r;
    return ClipEmbeddingResult::failure(r.error && !r.error->isEmpty()
                                            ? *r.error
                                            : QStringLiteral("CLIP helper did not return an embedding."));
}

ClipEmbeddingResult requireWholeVideo(ClipEmbeddingResult result, int frameCount)
{
    if (!result.usable())
        return result;
    // With 8 frames asked for, a report of 5 fails while 8 or more passes. A script that does not
    // report the number is not rejected for it.
    if (result.framesSampled && *result.framesSampled < frameCount)
        return ClipEmbeddingResult::failure(QStringLiteral("CLIP helper sampled %1 of %2 frames.")
                                                .arg(*result.framesSampled)
                                                .arg(frameCount));
    // Unlike the frame number, the duration is mandatory: missing, zero and negative values all
    // fail. embedVideo applies the same rule to cached records and deletes those that do not meet
    // it.
    if (!result.durationMs || *result.durationMs <= 0)
        return ClipEmbeddingResult::failure(QStringLiteral("CLIP helper did not report the duration."));
    return result;
}

QStringList embeddingHelperArguments(const InstalledModelPackage& package, const QString& videoPath,
                                     const QString& mediaProc, const std::optional<QString>& mediaInfo,
                                     int frameCount)
{
    QStringList args = {package.installDirectory + QStringLiteral("/lib/clip-video-match.mjs"),
                        QStringLiteral("embed"),
                        QStringLiteral("--input"),
                        videoPath,
                        QStringLiteral("--ffmpeg"),
                        mediaProc,
                        QStringLiteral("--frames"),
                        QString::number(frameCount),
                        QStringLiteral("--output"),
                        QStringLiteral("json")};
    // The option is left out altogether when no path is known, rather than passed with an empty
    // value.
    if (mediaInfo)
        args << QStringLiteral("--ffprobe") << *mediaInfo;
    return args;
}

nlohmann::ordered_json ClipEmbeddingCache::recordJson(const ClipEmbeddingResult& r,
                                                      const ClipEmbeddingParams& params, qint64 size,
                                                      qint64 mtimeMs)
{
    nlohmann::ordered_json o;
    o["status"] = r.status == ClipEmbeddingStatus::ok ? "ok" : "failed";
    // Built as an array from the start, so an empty vector is written as [] and not as null.
    auto vector = nlohmann::ordered_json::array();
    for (double v : r.vector)
        vector.push_back(v);
    o["vector"] = std::move(vector);
    // Members without a value are omitted, which parseEmbeddingJson reads back as no value.
    if (r.durationMs)
        o["duration_ms"] = *r.durationMs;
    if (r.framesSampled)
        o["frames_sampled"] = *r.framesSampled;
    if (r.dimension)
        o["dimension"] = *r.dimension;
    if (r.toolVersion)
        o["tool_version"] = r.toolVersion->toStdString();
    if (r.error)
        o["error"] = r.error->toStdString();
    o["schema_version"] = 1;
    // load() passes the same member name and tag to readEntry, so a change to either must be made
    // in both places.
    o["params_version"] = params.tag().toStdString();
    o["file_size"] = size;
    o["file_mtime_ms"] = mtimeMs;
    return o;
}

QString ClipEmbeddingCache::entryFile(const QString& path, qint64 size, qint64 mtimeMs,
                                      const ClipEmbeddingParams& params)
{
    // Size and modification time are part of the key, so an edited video gets a different entry
    // file and its old record is no longer found.
    return m_cache.entryFile(CacheFamily::clipEmbeddings,
                             AnalysisCache::cacheKey(path, size, mtimeMs, params.tag()));
}

std::optional<ClipEmbeddingResult> ClipEmbeddingCache::load(const QString& path, qint64 size, qint64 mtimeMs,
                                                            const ClipEmbeddingParams& params)
{
    // Covers the parsing as well as the reading: a record with a wrongly typed member counts as a
    // miss, and the caller computes the embedding anew.
    try {
        const auto entry =
            AnalysisCache::readEntry(CacheFamily::clipEmbeddings, entryFile(path, size, mtimeMs, params),
                                     "params_version", params.tag(), size, mtimeMs);
        if (!entry)
            return std::nullopt;
        return parseEmbeddingJson(nlohmann::json(*entry));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void ClipEmbeddingCache::store(const QString& path, qint64 size, qint64 mtimeMs,
                               const ClipEmbeddingParams& params, const ClipEmbeddingResult& result)
{
    // Write errors are passed on; embedVideo catches them and still returns its result.
    AnalysisCache::writeEntry(entryFile(path, size, mtimeMs, params),
                              recordJson(result, params, size, mtimeMs));
}

void ClipEmbeddingCache::remove(const QString& path, qint64 size, qint64 mtimeMs,
                                const ClipEmbeddingParams& params)
{
    // The try is for entryFile; QFile::remove reports failure through its return value, which is
    // ignored here.
    try {
        QFile::remove(entryFile(path, size, mtimeMs, params));
    } catch (const std::exception&) {
        // a cache file that cannot be deleted is simply left
    }
}

// This method and the three below address the whole clipEmbeddings family, the one entryFile
// writes to, so they span every package and frame count rather than one set of parameters.
QString ClipEmbeddingCache::embeddingsDirectory()
{
    return m_cache.familyFolder(CacheFamily::clipEmbeddings);
}

QString ClipEmbeddingCache::semanticTempDirectory()
{
    return m_cache.scratchFolder(CacheFamily::clipEmbeddings);
}

qint64 ClipEmbeddingCache::semanticCacheSize()
{
    return m_cache.familyByteTotal(CacheFamily::clipEmbeddings);
}

void ClipEmbeddingCache::clearSemanticCache()
{
    m_cache.clearFamily(CacheFamily::clipEmbeddings);
}

} // namespace vizeru
