#pragma once

#include "audio/AudioFingerprint.h"
#include "tools/ToolDescriptor.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace vizeru {

class AnalysisCache;
class ToolLocator;

// The fingerprinter this method runs: the bundled one, else Chromaprint's fpcalc from PATH.
inline const ToolDescriptor& audioFingerprintTool()
{
    static const ToolDescriptor tool{
        QStringLiteral("audio-fp"),
        QStringLiteral("audio"),
        {},
        true,
        QStringLiteral("fpcalc"),
        QStringLiteral("Audio fingerprint tool not found. Please ensure it is bundled under %1/.")};
    return tool;
}

// Fingerprints one file with the outside fingerprinter, through the audio cache. One per
// process next to the ToolLocator (it remembers the tool's version); thread-safe.
class AudioFingerprinter final
{
public:
    AudioFingerprinter(ToolLocator& tools, AnalysisCache& cache);
    AudioFingerprinter(const AudioFingerprinter&) = delete;
    AudioFingerprinter& operator=(const AudioFingerprinter&) = delete;

    // First line of "-version" (or "unknown"), remembered after the first success. Throws
    // VizeruError "Audio fingerprint tool health check failed: <stderr>" on a non-zero exit,
    // and the locator's message when the tool is missing.
    QString audioToolVersion();

    struct Outcome
    {
        AudioFingerprintResult result;
        bool fromCache = false;
    };
    // A valid cache entry of a print or of no sound, else an extraction, cached when the file
    // decided it (a print not cut at the time limit, or no sound): a failure is tried again
    // on the next run. Throws when the tool cannot be started, prints malformed UTF-8 or
    // the entry cannot be written. A raised cancel flag kills a running extraction; its
    // outcome is then neither cached nor meant to be used.
    Outcome fingerprintFile(const QString& path, qint64 size, qint64 modifiedMs,
                            const AudioFingerprintParams& params, const std::atomic_bool* cancel = nullptr);

    QString entryFile(const QString& path, qint64 size, qint64 modifiedMs,
                      const AudioFingerprintParams& params);

private:
    ToolLocator& m_tools;
    AnalysisCache& m_cache;
    std::mutex m_mutex;
    std::optional<QString> m_version;
};

} // namespace vizeru
