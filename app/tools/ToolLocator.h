#pragma once

#include "tools/ToolRunResult.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <future>
#include <mutex>
#include <optional>

namespace vizeru {

// "arm64" or "x86_64", worked out once per process.
QString hostArchitecture();
// The platform folder of the tools tree.
QString toolPlatformFolder();

// Finds the outside programs in the tools tree ("tools/<kind>/linux/<arch>/<name>" below a
// search base), prepares them once found (executable bits), remembers what the table of
// each accessor says, and offers the decoder's version line, a duration probe and a
// space-free alias of the decoder. One instance per process, made at the composition root
// and handed to the engines; thread-safe.
class ToolLocator final
{
public:
    // Empty: the current working directory (read at each lookup), the folder of the running
    // executable, then the installed package's private folder relative to it. Tests pass their
    // own bases.
    explicit ToolLocator(QStringList searchBases = {});
    ToolLocator(const ToolLocator&) = delete;
    ToolLocator& operator=(const ToolLocator&) = delete;

    QStringList searchBases() const;

    // Absolute path of the first regular file at <base>/<parts...>, prepared; or nothing.
    std::optional<QString> locateTool(const QStringList& parts);

    // The accessors throw VizeruError with the message of a missing tool.
    QString mediaProcPath();
    std::optional<QString> mediaInfoPath();
    // The bundled fingerprinter, else the bare command "fpcalc" when it is on PATH.
    QString audioToolCommand();
    QString videoHashPath();
    QString hashQueryPath(bool preferFaiss);
    QString nodeRuntimePath();
    std::optional<QString> onnxBindingPath();
    void checkHashingTools();
    void checkQueryTool(bool preferFaiss);

    // First line of "media-proc -version", or nothing; one shared request per process.
    std::optional<QString> mediaProcVersion();
    // Whole milliseconds of the container's duration, or nothing on any failure.
    std::optional<qint64> probeDurationMs(const QString& videoPath);
    // A path naming the same program without spaces where possible. The first caller's path
    // decides for the whole process; a failure (thrown) stays the answer too.
    QString mediaProcAlias(const QString& decoderPath);

    // The folder of the alias links (for tests).
    static QString aliasFolder();

private:
    QString toolFolder(const QString& kind) const;
    std::optional<QString> remembered(const QString& name);
    void remember(const QString& name, const QString& path);
    std::optional<QString> findRemembered(const QString& name, const QStringList& parts);
    void prepare(const QString& path);

    const QStringList m_bases; // empty: the default bases
    std::mutex m_mutex;
    QHash<QString, QString> m_paths; // remembered tools by name, and the audio command
    QSet<QString> m_preparedFolders;
    std::optional<std::shared_future<std::optional<QString>>> m_version;
    std::optional<std::shared_future<QString>> m_alias;
};

// The alias as the first step of mediaProcAlias computes it, without the shared memory.
QString makeMediaProcAlias(const QString& decoderPath);

} // namespace vizeru
