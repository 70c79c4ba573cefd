#pragma once

#include "tools/ToolDescriptor.h"
#include "tools/ToolRunResult.h"

#include <QHash>
#include <QList>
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

// The table of outside programs: each method declares the tools it runs (ToolDescriptor) and
// asks for them through find/require. Tools are looked for in the tools tree
// ("tools/<kind>/linux/<arch>/<file>") below our own search bases only, prepared once found
// (executable bits, inside our trees only), and remembered as each descriptor says. Also offers
// the decoder's version line, a duration probe and a space-free alias of the decoder. One
// instance per process, made at the composition root and handed to the engines; thread-safe.
class ToolLocator final
{
public:
    // Empty: the folder of the running executable, then the installed package's private folder
    // relative to it. Never the current working directory: a tools tree planted in whatever
    // folder the user stands in must not be run. Tests pass their own bases.
    explicit ToolLocator(QStringList searchBases = {});
    ToolLocator(const ToolLocator&) = delete;
    ToolLocator& operator=(const ToolLocator&) = delete;

    QStringList searchBases() const;
    // "tools/<kind>/<platform>/<arch>", as messages name it.
    static QString toolFolder(const QString& kind);

    // Adds a tool to the table (a name declared before keeps its first descriptor).
    void declare(const ToolDescriptor& tool);
    // Every tool declared so far, in the order of declaration.
    QList<ToolDescriptor> declaredTools() const;

    // Absolute path of the first regular file at <base>/<parts...>, prepared; or nothing.
    std::optional<QString> locateTool(const QStringList& parts);
    // The tool's path (or its stand-in from PATH), remembered as the descriptor says; or nothing.
    std::optional<QString> find(const ToolDescriptor& tool);
    // The same; throws VizeruError with the descriptor's message when it is missing.
    QString require(const ToolDescriptor& tool);

    QString mediaProcPath() { return require(mediaProcTool()); }
    std::optional<QString> mediaInfoPath() { return find(mediaInfoTool()); }

    // First line of "media-proc -version", or nothing; one shared request per process.
    std::optional<QString> mediaProcVersion();
    // A path naming the same program without spaces where possible. The first caller's path
    // decides for the whole process; a failure (thrown) stays the answer too.
    QString mediaProcAlias(const QString& decoderPath);

    // Where the alias links go: <temp>/VantrelVizeru-<uid>/tool-aliases, a folder of this user
    // alone. When that name is taken by someone else (or open to others) it is left untouched
    // and a fresh private folder of this process is used instead.
    static QString aliasFolder();

    // The decoder and the prober, which every method and the services above use.
    static const ToolDescriptor& mediaProcTool();
    static const ToolDescriptor& mediaInfoTool();

private:
    std::optional<QString> remembered(const QString& name);
    void remember(const QString& name, const QString& path);
    void prepare(const QString& base, const QString& path);

    const QStringList m_bases; // empty: the default bases
    mutable std::mutex m_mutex;
    QList<ToolDescriptor> m_table;
    QHash<QString, QString> m_paths; // remembered tools by name
    QSet<QString> m_preparedFolders;
    std::optional<std::shared_future<std::optional<QString>>> m_version;
    std::optional<std::shared_future<QString>> m_alias;
};

// The alias as the first step of mediaProcAlias computes it, without the shared memory.
QString makeMediaProcAlias(const QString& decoderPath);

} // namespace vizeru
