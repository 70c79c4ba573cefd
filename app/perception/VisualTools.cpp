/*
 * Connects the visual method to the shared tool locator and runner. The descriptors name the
 * programs, and LocatorVisualTools declares them once and then answers each request by forwarding
 * it. Missing programs surface as VizeruError, either from the check methods before work starts or
 * from the path methods later. The object keeps no state of its own beyond its links to the
 * locator and the optional media store.
 */
#include "perception/VisualTools.h"

#include "common/VizeruError.h"
#include "media/DurationProbe.h"
#include "media/MediaFacts.h"
#include "tools/ToolLocator.h"
#include "tools/ToolRunner.h"

namespace vizeru {

const ToolDescriptor& videoHashTool()
{
    // Built on the first call and then shared, so the reference stays valid and concurrent first
    // calls are handled by the language. The values are positional and must follow the field order
    // of ToolDescriptor.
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

// Has no text for the missing case, since hashQueryPath looks it up with find and an absent
// program is an ordinary result there.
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
    LocatorVisualTools(ToolLocator& locator, MediaFactsStore* media) : m_locator(locator), m_media(media)
    {
        // Declaring in the constructor means the locator knows all four programs before this
        // object asks it for one.
        for (const ToolDescriptor* tool :
             {&videoHashTool(), &ToolLocator::mediaProcTool(), &hashQueryTool(), &hashQueryFaissTool()})
            m_locator.declare(*tool);
    }

    void checkHashingTools() override
    {
        // All missing names are gathered before throwing, so one message lists them together.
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
        // The path itself is not needed; the call only shows whether some query program can be
        // found. The locator's error is replaced by one that names the folder to put it in.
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
        // When the FAISS program is not found, control falls through to the plain one, so only a
        // missing plain program throws.
        if (preferFaiss)
            if (auto faiss = m_locator.find(hashQueryFaissTool()))
                return *faiss;
        return m_locator.require(hashQueryTool());
    }
    QString mediaProcAlias(const QString& decoderPath) override
    {
        return m_locator.mediaProcAlias(decoderPath);
    }
    std::optional<qint64> durationMs(const QString& videoPath, qint64 size, qint64 modifiedMs) override
    {
        // size and modifiedMs matter only to the media store; without one the file is probed by
        // its path alone.
        return m_media ? m_media->factsOf(videoPath, size, modifiedMs).durationMs
                       : probeDurationMs(m_locator, videoPath);
    }
    std::optional<QString> mediaProcVersion() override { return m_locator.mediaProcVersion(); }
    ToolOutcome run(const QString& program, const QStringList& arguments, std::chrono::milliseconds limit,
                    const std::atomic_bool* cancel) override
    {
        ToolRunResult r = runTool(program, arguments, limit, std::nullopt, cancel);
        // The exit code passes through unchanged, and queryOnce relies on its sign to tell a
        // stopped run from a program's own failure.
        return {r.exitCode, std::move(r.stdOut), std::move(r.stdErr)};
    }

private:
    ToolLocator& m_locator;
    MediaFactsStore* m_media;
};

} // namespace

// Callers get only the interface. The result does not own the locator or the store.
std::shared_ptr<VisualTools> locatorVisualTools(ToolLocator& locator, MediaFactsStore* media)
{
    return std::make_shared<LocatorVisualTools>(locator, media);
}

} // namespace vizeru
