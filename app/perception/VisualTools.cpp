#include "perception/VisualTools.h"

#include "common/VizeruError.h"
#include "tools/ToolLocator.h"
#include "tools/ToolRunner.h"

namespace vizeru {

const ToolDescriptor& videoHashTool()
{
    static const ToolDescriptor tool{QStringLiteral("video-hash"),
                                     QStringLiteral("hash"),
                                     {},
                                     true,
                                     {},
                                     QStringLiteral("video-hash not found under %1.")};
    return tool;
}

const ToolDescriptor& hashQueryTool()
{
    static const ToolDescriptor tool{QStringLiteral("hash-query"),
                                     QStringLiteral("hash"),
                                     {},
                                     true,
                                     {},
                                     QStringLiteral("hash-query not found under %1.")};
    return tool;
}

const ToolDescriptor& hashQueryFaissTool()
{
    // Optional: only looked for when asked, and the plain program stands in for it.
    static const ToolDescriptor tool{
        QStringLiteral("hash-query-faiss"), QStringLiteral("hash"), {}, true, {}, {}};
    return tool;
}

namespace {

class LocatorVisualTools final : public VisualTools
{
public:
    explicit LocatorVisualTools(ToolLocator& locator) : m_locator(locator)
    {
        for (const ToolDescriptor* tool :
             {&videoHashTool(), &ToolLocator::mediaProcTool(), &hashQueryTool(), &hashQueryFaissTool()})
            m_locator.declare(*tool);
    }

    void checkHashingTools() override
    {
        QStringList missing;
        for (const ToolDescriptor* tool : {&videoHashTool(), &ToolLocator::mediaProcTool()})
            if (!m_locator.find(*tool))
                missing << tool->name;
        if (!missing.isEmpty())
            throw VizeruError(QStringLiteral("Missing %1. Please bundle them under tools/.")
                                  .arg(missing.join(QStringLiteral(", "))));
    }
    void checkQueryTool(bool preferFaiss) override
    {
        try {
            hashQueryPath(preferFaiss);
        } catch (const VizeruError&) {
            throw VizeruError(QStringLiteral("Missing hash-query. Please bundle it under %1.")
                                  .arg(ToolLocator::toolFolder(hashQueryTool().kind)));
        }
    }
    QString videoHashPath() override { return m_locator.require(videoHashTool()); }
    QString mediaProcPath() override { return m_locator.mediaProcPath(); }
    QString hashQueryPath(bool preferFaiss) override
    {
        if (preferFaiss)
            if (auto faiss = m_locator.find(hashQueryFaissTool()))
                return *faiss;
        return m_locator.require(hashQueryTool());
    }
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
