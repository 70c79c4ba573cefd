#pragma once

#include "semantic/ModelManifest.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vizeru {

class AnalysisCache;

enum class ClipEmbeddingStatus
{
    ok,
    failed
};

struct ClipEmbeddingResult
{
    ClipEmbeddingStatus status = ClipEmbeddingStatus::failed;
    QList<double> vector;
    std::optional<qint64> durationMs;
    std::optional<qint64> framesSampled;
    std::optional<qint64> dimension;
    std::optional<QString> toolVersion;
    std::optional<QString> error;

    bool usable() const { return status == ClipEmbeddingStatus::ok && !vector.isEmpty(); }
    static ClipEmbeddingResult failure(const QString& error);
    bool operator==(const ClipEmbeddingResult&) const = default;
};

struct ClipEmbeddingParams
{
    int frameCount = 8;
    QString packageKey; // <id>@<version>|<entry_path>

    static ClipEmbeddingParams from(int frameCount, const InstalledModelPackage& package);
    // clip-v1|frames=<n>|pkg=<package key>
    QString tag() const;
};

// Reads the script's output and cache records alike. Throws ManifestTypeError on members of
// the wrong type.
ClipEmbeddingResult parseEmbeddingJson(const nlohmann::json& object);

// The script's outcome as a result (exit code -1 means it was killed at its time limit).
ClipEmbeddingResult interpretHelperOutcome(qint64 exitCode, const QString& stdoutText,
                                           const QString& stderrText);

// A vector made of fewer frames than asked for describes part of the video (often only its
// opening, which is black in many recordings): such a result is a failure, and so is one
// without a duration, which no duration gate could judge. A result without a frame count is
// taken as it is.
ClipEmbeddingResult requireWholeVideo(ClipEmbeddingResult result, int frameCount);

// The argument vector of one script run.
QStringList embeddingHelperArguments(const InstalledModelPackage& package, const QString& videoPath,
                                     const QString& mediaProc, const std::optional<QString>& mediaInfo,
                                     int frameCount);

// Per-file embedding cache below the analysis cache (video_embeddings/clip/v1).
class ClipEmbeddingCache
{
public:
    explicit ClipEmbeddingCache(AnalysisCache& cache) : m_cache(cache) {}

    QString entryFile(const QString& path, qint64 size, qint64 mtimeMs, const ClipEmbeddingParams& params);
    std::optional<ClipEmbeddingResult> load(const QString& path, qint64 size, qint64 mtimeMs,
                                            const ClipEmbeddingParams& params);
    void store(const QString& path, qint64 size, qint64 mtimeMs, const ClipEmbeddingParams& params,
               const ClipEmbeddingResult& result);
    void remove(const QString& path, qint64 size, qint64 mtimeMs, const ClipEmbeddingParams& params);

    QString embeddingsDirectory();
    QString semanticTempDirectory();
    qint64 semanticCacheSize();
    void clearSemanticCache();

    // Whether the record (already read) is acceptable, for tests of the record form.
    static nlohmann::ordered_json recordJson(const ClipEmbeddingResult& result,
                                             const ClipEmbeddingParams& params, qint64 size, qint64 mtimeMs);

private:
    AnalysisCache& m_cache;
};

} // namespace vizeru
