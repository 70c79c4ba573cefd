#include "audio/AudioFingerprinter.h"

#include "cache/AnalysisCache.h"
#include "common/VizeruError.h"
#include "tools/ToolLocator.h"
#include "tools/ToolRunner.h"

#include <QRegularExpression>

namespace vizeru {

AudioFingerprinter::AudioFingerprinter(ToolLocator& tools, AnalysisCache& cache)
    : m_tools(tools), m_cache(cache)
{
    m_tools.declare(audioFingerprintTool());
}

QString AudioFingerprinter::audioToolVersion()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_version)
            return *m_version;
    }
    // Concurrent first callers may each ask; every answer is the same text.
    const ToolRunResult r = runTool(m_tools.require(audioFingerprintTool()), {QStringLiteral("-version")},
                                    std::chrono::seconds(10));
    if (r.exitCode != 0)
        throw VizeruError(QStringLiteral("Audio fingerprint tool health check failed: ") +
                          r.stdErr.trimmed());
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    QString version = r.stdOut.trimmed().split(lineBreak).value(0);
    if (version.isEmpty())
        version = QStringLiteral("unknown");
    std::lock_guard lock(m_mutex);
    m_version = version;
    return version;
}

QString AudioFingerprinter::entryFile(const QString& path, qint64 size, qint64 modifiedMs,
                                      const AudioFingerprintParams& params)
{
    return m_cache.entryFile(CacheFamily::audioFingerprints,
                             AnalysisCache::cacheKey(path, size, modifiedMs, audioParamsVersion(params)));
}

AudioFingerprinter::Outcome AudioFingerprinter::fingerprintFile(const QString& path, qint64 size,
                                                                qint64 modifiedMs,
                                                                const AudioFingerprintParams& params,
                                                                const std::atomic_bool* cancel)
{
    const QString tag = audioParamsVersion(params);
    const QString file = entryFile(path, size, modifiedMs, params);
    // A failure kept by an older version is tried again like a file never seen.
    if (auto cached = readAudioEntry(file, tag, size, modifiedMs);
        cached && cached->status != AudioFingerprintStatus::failed)
        return {std::move(*cached), true};

    const QString version = audioToolVersion();
    const ToolRunResult r =
        runTool(m_tools.require(audioFingerprintTool()), fingerprintArguments(params, path),
                std::chrono::seconds(fingerprintTimeLimitSeconds(params)), std::nullopt, cancel);
    Outcome outcome{extractionOutcome(params, r.exitCode, r.stdOut, r.stdErr, version), false};
    if (cancel && cancel->load())
        return outcome; // cut short by the owner, not by the file: never cached
    // Only what the file itself decides is kept: a print, or no sound at all. A failure (an
    // I/O error, a crash) and a print cut at the time limit may come out otherwise next time.
    const bool definitive = r.exitCode != -1 && outcome.result.status != AudioFingerprintStatus::failed;
    if (definitive)
        AnalysisCache::writeEntry(file, audioEntryJson(outcome.result, tag, size, modifiedMs));
    return outcome;
}

} // namespace vizeru
