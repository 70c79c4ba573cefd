#pragma once

#include "settings/AppSettings.h"
#include "settings/SettingsStorage.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vizeru {

enum class AudioFingerprintStatus
{
    ok,
    noAudio,
    failed
};

QString audioStatusName(AudioFingerprintStatus status);

// What decides a fingerprint; taken from the settings when a run starts.
struct AudioFingerprintParams
{
    AudioFingerprintMode mode = AudioFingerprintMode::chunked;
    int chunkSeconds = 120;
    bool overlap = true;
    bool ignoreErrors = true;
    QString algorithm = QStringLiteral("default");
    int version = 3;

    static AudioFingerprintParams fromSettings(const AppSettings& settings);
};

// "v3|mode=chunked|chunk=120|overlap=true|ignore=true|algo=default": part of every cache key,
// so changing any of these selects new entries (chunk and overlap also in fast120 mode).
QString audioParamsVersion(const AudioFingerprintParams& params);

struct AudioChunk
{
    double timestamp = 0; // seconds from the start of the track
    double duration = 0;
    std::vector<std::uint32_t> fingerprint; // one raw value per fingerprint frame

    bool operator==(const AudioChunk&) const = default;
};

struct AudioFingerprintResult
{
    AudioFingerprintStatus status = AudioFingerprintStatus::failed;
    AudioFingerprintMode mode = AudioFingerprintMode::chunked;
    QList<AudioChunk> chunks; // by timestamp; empty unless ok
    std::optional<QString> error;
    std::optional<QString> fpcalcVersion;
    // Present on results read back from the cache.
    std::optional<QString> cachedParamsVersion;
    std::optional<qint64> cachedFileSize;
    std::optional<qint64> cachedFileMtimeMs;

    bool operator==(const AudioFingerprintResult&) const = default;
};

// The fingerprinter's JSON-lines output: one object per line and chunk. Lines that are not
// an object with a "fingerprint" array of numbers are skipped; values are truncated towards
// zero and wrapped to 32 bits. Sorted by timestamp (stable).
QList<AudioChunk> parseFingerprintOutput(const QString& output);

// The fingerprinter's argument vector for a file, and its time limit in seconds.
QStringList fingerprintArguments(const AudioFingerprintParams& params, const QString& path);
int fingerprintTimeLimitSeconds(const AudioFingerprintParams& params);

// The outcome of a finished extraction (exit code -1: killed at the limit).
AudioFingerprintResult extractionOutcome(const AudioFingerprintParams& params, qint64 exitCode,
                                         const QString& output, const QString& errorOutput,
                                         const std::optional<QString>& version);

// Cache entry of the audio family, as a JSON object with members in their fixed order.
Json audioEntryJson(const AudioFingerprintResult& result, const QString& paramsVersion, qint64 fileSize,
                    qint64 fileMtimeMs);
// The result in an entry file, or nothing when the file is missing, damaged, foreign or
// stale. An entry without schema_version (or with a non-integer one) is accepted.
std::optional<AudioFingerprintResult> readAudioEntry(const QString& file, const QString& paramsVersion,
                                                     qint64 fileSize, qint64 fileMtimeMs);

} // namespace vizeru
