#pragma once

#include "perception/VisualTools.h"
#include "tools/ToolLocator.h"

#include <QHash>
#include <QTemporaryDir>
#include <memory>
#include <mutex>

namespace vizeru::test {

// A private tools tree for the visual method: links to the programs the build made and to the
// system's decoder and prober, where a test may put a script in place of a program (to force
// a fault) or leave one out. A real ToolLocator searches only this tree and the real runner
// runs the programs; runs are counted by program name.
class ToolTree final : public VisualTools
{
public:
    // The tree lies in a folder of that name (which may hold a space) inside a temporary one.
    explicit ToolTree(const QString& folderName = QStringLiteral("tree"));

    // Replaces (or adds) a program of the hash or media folder by a shell script.
    void addScript(const QString& name, const QByteArray& body);
    // Leaves a program out, as if it was not bundled. Before the first use only.
    void hide(const QString& name);

    int runsOf(const QString& name) const;
    // A folder for the scripts' own files.
    QString scratch() const { return m_root.path() + QStringLiteral("/scratch"); }
    // Where the decoder of the tree is.
    QString decoderPath() const { return pathOf(QStringLiteral("media-proc")); }

    void checkHashingTools() override { m_tools->checkHashingTools(); }
    void checkQueryTool(bool preferFaiss) override { m_tools->checkQueryTool(preferFaiss); }
    QString videoHashPath() override { return m_tools->videoHashPath(); }
    QString mediaProcPath() override { return m_tools->mediaProcPath(); }
    QString hashQueryPath(bool preferFaiss) override { return m_tools->hashQueryPath(preferFaiss); }
    QString mediaProcAlias(const QString& decoderPath) override
    {
        return m_tools->mediaProcAlias(decoderPath);
    }
    std::optional<qint64> durationMs(const QString& videoPath, qint64 size, qint64 modifiedMs) override
    {
        return m_tools->durationMs(videoPath, size, modifiedMs);
    }
    std::optional<QString> mediaProcVersion() override { return m_tools->mediaProcVersion(); }
    ToolOutcome run(const QString& program, const QStringList& arguments, std::chrono::milliseconds limit,
                    const std::atomic_bool* cancel) override;

private:
    QString pathOf(const QString& name) const;

    QTemporaryDir m_root;
    QString m_base;
    std::unique_ptr<ToolLocator> m_locator;
    std::shared_ptr<VisualTools> m_tools;
    mutable std::mutex m_mutex;
    QHash<QString, int> m_runs;
};

} // namespace vizeru::test
