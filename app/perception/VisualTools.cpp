#include "perception/VisualTools.h"

#include "tools/ToolLocator.h"
#include "tools/ToolRunner.h"

namespace vizeru {

namespace {

class LocatorVisualTools final : public VisualTools
{
public:
    explicit LocatorVisualTools(ToolLocator& locator) : m_locator(locator) {}

    void checkHashingTools() override { m_locator.checkHashingTools(); }
    void checkQueryTool(bool preferFaiss) override { m_locator.checkQueryTool(preferFaiss); }
    QString videoHashPath() override { return m_locator.videoHashPath(); }
    QString mediaProcPath() override { return m_locator.mediaProcPath(); }
    QString hashQueryPath(bool preferFaiss) override { return m_locator.hashQueryPath(preferFaiss); }
    QString mediaProcAlias(const QString& decoderPath) override
    {
        return m_locator.mediaProcAlias(decoderPath);
    }
    std::optional<qint64> probeDurationMs(const QString& videoPath) override
    {
        return m_locator.probeDurationMs(videoPath);
    }
    std::optional<QString> mediaProcVersion() override { return m_locator.mediaProcVersion(); }
    ToolOutcome run(const QString& program, const QStringList& arguments, std::chrono::milliseconds limit,
                    const std::atomic_bool* cancel) override
    {
        ToolRunResult r = runTool(program, arguments, limit, std::nullopt, cancel);
        return {r.exitCode, std::move(r.stdOut), std::move(r.stdErr)};
    }

private:
    ToolLocator& m_locator;
};

} // namespace

std::shared_ptr<VisualTools> locatorVisualTools(ToolLocator& locator)
{
    return std::make_shared<LocatorVisualTools>(locator);
}

} // namespace vizeru
