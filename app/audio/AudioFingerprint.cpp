/*
 * Turns the fingerprinter's printed JSON lines into sorted chunks, decides from them and the error
 * text what a run amounted to, and converts that result to and from a cache entry. Output lines
 * and cached chunks both go through chunkFromJson and differ in whether a missing fingerprint is
 * refused. The text from audioParamsVersion is stored in an entry and must match exactly on
 * reading, next to the file's size and modification time. Reading answers with nothing for a bad
 * entry, so a caller can simply extract again.
 */
#include "audio/AudioFingerprint.h"

#include "cache/AnalysisCache.h"
#include "common/BoundedFile.h"
#include "common/Gzip.h"
#include "common/JsonDepth.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace vizeru {

namespace {

// Low 32 bits of a JSON number truncated towards zero; nothing for a non-number.
std::optional<std::uint32_t> fingerprintValue(const nlohmann::json& v)
{
    // The cast keeps the low 32 bits: 4294967297 becomes 1.
    if (v.is_number_unsigned())
        return std::uint32_t(v.get<std::uint64_t>());
    // Going through the unsigned 64-bit type wraps negatives in a defined way: -1 becomes
    // 4294967295.
    if (v.is_number_integer())
        return std::uint32_t(std::uint64_t(v.get<std::int64_t>()));
    if (v.is_number_float()) {
        // Exact for every finite double: fmod of an integral value is exact.
        double m = std::fmod(std::trunc(v.get<double>()), 4294967296.0);
        // fmod keeps the sign of its input, and casting a negative double to an unsigned type is
        // undefined, so the value is first moved into range: -1.5 truncates to -1 and ends as
        // 4294967295.
        if (m < 0)
            m += 4294967296.0;
        return std::uint32_t(m);
    }
    return std::nullopt;
}

// A missing member counts as 0 and is no error; any other type, null included, raises typeError.
// The flag is never lowered here, so one flag can serve several calls and be tested once after
// them.
template <typename J> std::optional<double> numberOr0(const J& object, const char* key, bool& typeError)
{
    const auto it = object.find(key);
    if (it == object.end())
        return 0.0;
    if (!it->is_number()) {
        typeError = true;
        return std::nullopt;
    }
    return it->template get<double>();
}

// One chunk object; nothing on any type error. fingerprintRequired: the member must exist
// (output lines) rather than default to empty (cache entries).
template <typename J> std::optional<AudioChunk> chunkFromJson(const J& object, bool fingerprintRequired)
{
    if (!object.is_object())
        return std::nullopt;
    AudioChunk chunk;
    const auto fp = object.find("fingerprint");
    if (fp == object.end()) {
        if (fingerprintRequired)
            return std::nullopt;
    } else {
        if (!fp->is_array())
            return std::nullopt;
        chunk.fingerprint.reserve(fp->size());
        // One bad value refuses the whole chunk. Leaving just that value out would shift the later
        // ones against their frames.
        for (const auto& v : *fp) {
            const auto value = fingerprintValue(v);
            if (!value)
                return std::nullopt;
            chunk.fingerprint.push_back(*value);
        }
    }
    bool typeError = false;
    // The 0 for a member of the wrong type is only a placeholder: the flag test below refuses the
    // chunk before anyone sees it.
    chunk.timestamp = numberOr0(object, "timestamp", typeError).value_or(0);
    chunk.duration = numberOr0(object, "duration", typeError).value_or(0);
    if (typeError)
        return std::nullopt;
    return chunk;
}

// A chunk that had no timestamp carries 0 and so sorts ahead of those with positive ones.
void sortChunks(QList<AudioChunk>& chunks)
{
    std::stable_sort(chunks.begin(), chunks.end(),
                     [](const AudioChunk& a, const AudioChunk& b) { return a.timestamp < b.timestamp; });
}

// Accepts both line endings and keeps empty pieces, which parseFingerprintOutput skips.
QStringList splitLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    return text.split(lineBreak);
}

// Absent and wrongly typed members both give nothing; only the raised flag tells them apart, so
// callers must test it before using the results.
std::optional<QString> optionalText(const Json& entry, const char* key, bool& typeError)
{
    const auto it = entry.find(key);
    if (it == entry.end())
        return std::nullopt;
    if (!it->is_string()) {
        typeError = true;
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

// These names go into cache entries, and readAudioEntry compares against the same literals.
// Changing one side alone would make stored prints read back as failed.
QString audioStatusName(AudioFingerprintStatus status)
{
    switch (status) {
    case AudioFingerprintStatus::ok:
        return QStringLiteral("ok");
    case AudioFingerprintStatus::noAudio:
        return QStringLiteral("noAudio");
    case AudioFingerprintStatus::failed:
        break;
    }
    return QStringLiteral("failed");
}

// Members without a setting (ignoreErrors, algorithm and version) keep the defaults of the struct.
AudioFingerprintParams AudioFingerprintParams::fromSettings(const AppSettings& settings)
{
    AudioFingerprintParams p;
    p.mode = settings.audio_fingerprint_mode;
    p.chunkSeconds = settings.audio_chunk_seconds;
    p.overlap = settings.audio_overlap;
    return p;
}

// All six texts go into one arg call, which fills the places in a single pass, so a percent sign
// inside a value is not taken for a placeholder. Any change to the form of this text makes
// existing entries stale.
QString audioParamsVersion(const AudioFingerprintParams& p)
{
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("v%1|mode=%2|chunk=%3|overlap=%4|ignore=%5|algo=%6")
        .arg(QString::number(p.version), audioFingerprintModeName(p.mode), QString::number(p.chunkSeconds),
             flag(p.overlap), flag(p.ignoreErrors), p.algorithm);
}

QList<AudioChunk> parseFingerprintOutput(const QString& output)
{
    QList<AudioChunk> chunks;
    for (const QString& raw : splitLines(output)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || !line.startsWith(QLatin1Char('{')))
            continue;
        // With exceptions turned off, bad text comes back as a discarded value. A last line cut
        // short by a kill therefore costs that line and not the chunks before it.
        const nlohmann::json object = nlohmann::json::parse(line.toStdString(), nullptr, false);
        if (object.is_discarded())
            continue;
        if (auto chunk = chunkFromJson(object, true))
            chunks.append(std::move(*chunk));
    }
    sortChunks(chunks);
    return chunks;
}

// In fast120 mode chunkSeconds and overlap have no effect on the command, although they remain
// part of the version text. The path is an argument of its own, so spaces in it need no quoting.
QStringList fingerprintArguments(const AudioFingerprintParams& params, const QString& path)
{
    if (params.mode == AudioFingerprintMode::fast120)
        return {QStringLiteral("-json"), QStringLiteral("-raw"),           QStringLiteral("-length"),
                QStringLiteral("120"),   QStringLiteral("-ignore-errors"), path};
    QStringList args = {QStringLiteral("-json"),   QStringLiteral("-raw"),
                        QStringLiteral("-length"), QStringLiteral("0"),
                        QStringLiteral("-chunk"),  QString::number(params.chunkSeconds)};
    if (params.overlap)
        args << QStringLiteral("-overlap");
    args << QStringLiteral("-ignore-errors") << path;
    return args;
}

int fingerprintTimeLimitSeconds(const AudioFingerprintParams& params)
{
    return params.mode == AudioFingerprintMode::fast120 ? 180 : 600;
}

// Usable chunks decide first, then the wording of the error text separates a file without sound
// from a failure. The exit code takes no part in the decision and appears only in the message for
// a run without error text. fingerprintFile looks at the code itself when it decides about
// caching.
AudioFingerprintResult extractionOutcome(const AudioFingerprintParams& params, qint64 exitCode,
                                         const QString& output, const QString& errorOutput,
                                         const std::optional<QString>& version)
{
    AudioFingerprintResult r;
    r.mode = params.mode;
    r.fpcalcVersion = version;
    QList<AudioChunk> chunks = parseFingerprintOutput(output);
    const QString err = errorOutput.trimmed();
    if (!chunks.isEmpty()) {
        // Whatever the exit code: a run killed at its limit keeps what it printed.
        r.status = AudioFingerprintStatus::ok;
        r.chunks = std::move(chunks);
        // Warnings are kept beside a good result, so a filled error does not mean that the run
        // failed.
        if (!err.isEmpty())
            r.error = err;
        return r;
    }
    // Lowercased for the search only; the stored error keeps its original spelling.
    const QString lower = err.toLower();
    if (lower.contains(QLatin1String("no audio")) || lower.contains(QLatin1String("no streams")) ||
        lower.contains(QLatin1String("audio stream"))) {
        r.status = AudioFingerprintStatus::noAudio;
        r.error = err;
        return r;
    }
    r.status = AudioFingerprintStatus::failed;
    r.error = err.isEmpty() ? QStringLiteral("fpcalc returned no output (exit %1)").arg(exitCode) : err;
    return r;
}

// The version text, size and time come from the arguments. The cached members of the result are
// not written, so a result read from the cache can be stored again under new values.
Json audioEntryJson(const AudioFingerprintResult& result, const QString& paramsVersion, qint64 fileSize,
                    qint64 fileMtimeMs)
{
    Json entry = Json::object();
    // 1 is the one integer that readAudioEntry accepts here.
    entry["schema_version"] = 1;
    entry["status"] = audioStatusName(result.status).toStdString();
    entry["mode"] = audioFingerprintModeName(result.mode).toStdString();
    Json chunks = Json::array();
    for (const AudioChunk& c : result.chunks) {
        Json chunk = Json::object();
        chunk["timestamp"] = c.timestamp; // doubles: written with a fractional part
        chunk["duration"] = c.duration;
        chunk["fingerprint"] = c.fingerprint;
        chunks.push_back(std::move(chunk));
    }
    entry["chunks"] = std::move(chunks);
    // An absent text is left out and not written as null, because optionalText would refuse null
    // as a type error and with it the whole entry.
    if (result.error)
        entry["error"] = result.error->toStdString();
    if (result.fpcalcVersion)
        entry["fpcalc_version"] = result.fpcalcVersion->toStdString();
    entry["params_version"] = paramsVersion.toStdString();
    entry["file_size"] = fileSize;
    entry["file_mtime_ms"] = fileMtimeMs;
    return entry;
}

std::optional<AudioFingerprintResult> readAudioEntry(const QString& file, const QString& paramsVersion,
                                                     qint64 fileSize, qint64 fileMtimeMs)
{
    try {
        // Only a regular file, within the family's size limit, packed and unpacked: a FIFO, a
        // device or a gzip bomb in the cache costs neither a hang nor memory.
        const qint64 limit = AnalysisCache::entrySizeLimit(CacheFamily::audioFingerprints);
        // Gzip can make data that does not compress slightly larger, so the packed limit lies a
        // little above the unpacked one.
        const BoundedRead packed = readBoundedFile(file, limit + 4096);
        if (!packed.ok())
            return std::nullopt;
        const auto bytes = gzipDecompress(packed.content, limit);
        // Nesting is checked on the raw bytes, before the parser builds anything from them.
        if (!bytes || !jsonNestingWithin(*bytes))
            return std::nullopt;
        // The parser rejects malformed UTF-8 as well as malformed JSON.
        const Json entry = Json::parse(bytes->constBegin(), bytes->constEnd());
        if (!entry.is_object())
            return std::nullopt;
        // Lenient on purpose: only an integer other than 1 is a foreign schema.
        if (const auto schema = entry.find("schema_version");
            schema != entry.end() && schema->is_number_integer()) {
            if (!(schema->is_number_unsigned() ? schema->get<std::uint64_t>() == 1
                                               : schema->get<std::int64_t>() == 1))
                return std::nullopt;
        }
        // fingerprintFile already derives the entry's file name from these values; here the
        // content has to confirm them. A missing member or one of the wrong type counts as a
        // mismatch.
        const auto tag = entry.find("params_version");
        if (tag == entry.end() || !tag->is_string() ||
            QString::fromStdString(tag->get<std::string>()) != paramsVersion)
            return std::nullopt;
        const auto size = entry.find("file_size");
        if (size == entry.end() || !size->is_number_integer() || size->get<qint64>() != fileSize)
            return std::nullopt;
        const auto mtime = entry.find("file_mtime_ms");
        if (mtime == entry.end() || !mtime->is_number_integer() || mtime->get<qint64>() != fileMtimeMs)
            return std::nullopt;

        bool typeError = false;
        AudioFingerprintResult r;
        const std::optional<QString> status = optionalText(entry, "status", typeError);
        // A missing or unknown status reads as failed, which fingerprintFile treats like having no
        // entry.
        r.status = status == QLatin1String("ok")        ? AudioFingerprintStatus::ok
                   : status == QLatin1String("noAudio") ? AudioFingerprintStatus::noAudio
                                                        : AudioFingerprintStatus::failed;
        const std::optional<QString> mode = optionalText(entry, "mode", typeError);
        // Anything but "chunked", a missing mode included, reads as fast120, unlike the default of
        // the struct.
        r.mode =
            mode == QLatin1String("chunked") ? AudioFingerprintMode::chunked : AudioFingerprintMode::fast120;
        if (const auto chunks = entry.find("chunks"); chunks != entry.end()) {
            if (!chunks->is_array())
                return std::nullopt;
            for (const Json& c : *chunks) {
                // A chunk without a fingerprint is accepted here with an empty one, but one
                // damaged chunk refuses the entry. The stored order is kept without sorting, so it
                // relies on the chunks having been written in order.
                auto chunk = chunkFromJson(c, false);
                if (!chunk)
                    return std::nullopt;
                r.chunks.append(std::move(*chunk));
            }
        }
        r.error = optionalText(entry, "error", typeError);
        r.fpcalcVersion = optionalText(entry, "fpcalc_version", typeError);
        r.cachedParamsVersion = optionalText(entry, "params_version", typeError);
        if (typeError)
            return std::nullopt;
        r.cachedFileSize = size->get<qint64>();
        r.cachedFileMtimeMs = mtime->get<qint64>();
        return r;
    } catch (...) {
        // Parse errors and failed conversions end here, which makes a damaged entry look like a
        // missing one.
        return std::nullopt;
    }
}

} // namespace vizeru
