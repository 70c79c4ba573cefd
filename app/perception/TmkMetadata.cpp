/*
 * Names a video by its path, size and modification time, and turns the record kept beside its hash
 * into JSON and back. hashVideo uses the key as the file name for both the hash and the record,
 * then accepts a cached hash only if the size and time read here still match. Reading goes from
 * cheap checks to costly ones: file size, nesting depth, parsing, then the type of each member.
 * The member names must stay the same in writer and reader, since an absent one quietly becomes a
 * default.
 */
#include "perception/TmkMetadata.h"

#include "cache/AnalysisCache.h"
#include "common/BoundedFile.h"
#include "common/JsonDepth.h"

#include "settings/SettingsStorage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace vizeru {

QString absoluteNormalPath(const QString& path)
{
    // Works on the text of the path alone: symbolic links are not resolved, so a video reached
    // through a link gets a key of its own.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QString tmkHashKey(const QString& path, qint64 size, qint64 mtimeMs)
{
    // Changing this text in any way changes every key, and hashes already cached would no longer
    // be found.
    const QString text = absoluteNormalPath(path) + QLatin1Char('|') + QString::number(size) +
                         QLatin1Char('|') + QString::number(mtimeMs);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QByteArray tmkMetadataJson(const TmkMetadata& m)
{
    Json j = Json::object();
    j["schema_version"] = 1;
    j["original_path"] = m.originalPath.toStdString();
    j["size"] = m.size;
    j["mtime_ms"] = m.mtimeMs;
    if (m.durationMs)
        j["duration_ms"] = *m.durationMs;
    j["created_at_ms"] = m.createdAtMs;
    j["algo_version"] = m.algoVersion.toStdString();
    if (m.ffmpegVersion)
        j["ffmpeg_version"] = m.ffmpegVersion->toStdString();
    if (m.tmkToolCommit)
        j["tmk_tool_commit"] = m.tmkToolCommit->toStdString();
    // With the replace handler, invalid UTF-8 is written as a replacement character; the default
    // handler would throw.
    return QByteArray::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace {

// Integers only: a real number such as 10.0 is the wrong type.
qint64 integerMember(const Json& j, const char* key, qint64 fallback)
{
    const auto it = j.find(key);
    if (it == j.end())
        return fallback;
    // A null also throws here, unlike in the optional helpers, which read null as absent.
    if (!it->is_number_integer())
        throw std::invalid_argument(key);
    return it->get<qint64>();
}

std::optional<qint64> optionalInteger(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number_integer())
        throw std::invalid_argument(key);
    return it->get<qint64>();
}

std::optional<QString> optionalText(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::invalid_argument(key);
    return QString::fromStdString(it->get<std::string>());
}

QString textMember(const Json& j, const char* key, const QString& fallback)
{
    const auto it = j.find(key);
    if (it == j.end())
        return fallback;
    if (!it->is_string())
        throw std::invalid_argument(key);
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

std::optional<TmkMetadata> readTmkMetadata(const QString& file)
{
    // A metadata file is a few hundred bytes; anything large, or anything but a regular file
    // (a FIFO would block, a device never ends), is not one.
    const BoundedRead read = readBoundedFile(file, AnalysisCache::entrySizeLimit(CacheFamily::tmkPdqf));
    if (!read.ok())
        return std::nullopt;
    const QByteArray& bytes = read.content;
    // The depth is checked on the raw bytes, before the parser builds anything from them.
    if (bytes.trimmed().isEmpty() || !jsonNestingWithin(bytes))
        return std::nullopt;
    // Parse errors and the helpers' invalid_argument both end in the catch below, so one bad
    // member discards the whole record.
    try {
        const Json j = Json::parse(bytes.constBegin(), bytes.constEnd());
        if (!j.is_object())
            return std::nullopt;
        TmkMetadata m;
        m.originalPath = textMember(j, "original_path", QString());
        // A record without a size reads as 0, which differs from a 5,000-byte video, so hashVideo
        // makes that hash again.
        m.size = integerMember(j, "size", 0);
        m.mtimeMs = integerMember(j, "mtime_ms", 0);
        m.durationMs = optionalInteger(j, "duration_ms");
        m.createdAtMs = integerMember(j, "created_at_ms", 0);
        m.algoVersion = textMember(j, "algo_version", QStringLiteral("v1"));
        m.ffmpegVersion = optionalText(j, "ffmpeg_version");
        m.tmkToolCommit = optionalText(j, "tmk_tool_commit");
        return m;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace vizeru
