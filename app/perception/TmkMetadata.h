#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace vizeru {

// The small record kept beside each video hash: which file and version it was made from.
struct TmkMetadata
{
    QString originalPath;
    qint64 size = 0;
    qint64 mtimeMs = 0;
    std::optional<qint64> durationMs;
    qint64 createdAtMs = 0;
    QString algoVersion = QStringLiteral("v1");
    std::optional<QString> ffmpegVersion;
    std::optional<QString> tmkToolCommit; // read when present, never written

    bool operator==(const TmkMetadata&) const = default;
};

// 40 lower-case hex digits: SHA-1 of "<absolute normalised path>|<size>|<mtime ms>". The
// algorithm version is in the folder name, not the key.
QString tmkHashKey(const QString& path, qint64 size, qint64 mtimeMs);

// The path made absolute against the working folder, without "." or ".." segments or doubled
// separators.
QString absoluteNormalPath(const QString& path);

// One compact JSON object; members in a fixed order, the optional ones only when known.
QByteArray tmkMetadataJson(const TmkMetadata& metadata);

// The record, or nothing when the file is missing, empty, not a JSON object, or has a member
// of the wrong type. Absent members take their defaults.
std::optional<TmkMetadata> readTmkMetadata(const QString& file);

} // namespace vizeru
