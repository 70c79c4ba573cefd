#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace vizeru {

// The outcome of one outside program run: exit code (-1 after the time limit) and both
// complete output texts.
struct ToolOutcome
{
    qint64 exitCode = 0;
    QString out;
    QString err;
};

// What the visual perception method asks of the tool locator and runner. The engine talks
// only to this, so the method does not depend on how programs are found and started; the
// application's instance forwards to the shared runner. Thread-safe: hashing tasks call it
// from several threads.
class VisualTools
{
public:
    virtual ~VisualTools() = default;

    // Each throws VizeruError with the locator's message when the program is missing.
    virtual void checkHashingTools() = 0;
    virtual void checkQueryTool(bool preferFaiss) = 0;
    virtual QString videoHashPath() = 0;
    virtual QString mediaProcPath() = 0;
    virtual QString hashQueryPath(bool preferFaiss) = 0;
    // A space-free path naming the decoder where possible; throws when it cannot be made.
    virtual QString mediaProcAlias(const QString& decoderPath) = 0;

    // These never throw; nothing when unknown. The length is the file's media facts
    // (found once, cached, shared with every method).
    virtual std::optional<qint64> durationMs(const QString& videoPath, qint64 size, qint64 modifiedMs) = 0;
    virtual std::optional<QString> mediaProcVersion() = 0;

    // Blocks until the program ended (killed at the limit, or when cancel is set: exit code
    // -1); throws when it cannot start.
    virtual ToolOutcome run(const QString& program, const QStringList& arguments,
                            std::chrono::milliseconds limit, const std::atomic_bool* cancel = nullptr) = 0;
};

class MediaFactsStore;
class ToolLocator;
struct ToolDescriptor;

// The programs of this method; the decoder is the locator's own (ToolLocator::mediaProcTool).
const ToolDescriptor& videoHashTool();
const ToolDescriptor& hashQueryTool();
const ToolDescriptor& hashQueryFaissTool();

// The locator's programs, run by the shared runner; lengths from the media facts (without
// them, from the prober each time). Both must outlive the result.
std::shared_ptr<VisualTools> locatorVisualTools(ToolLocator& locator, MediaFactsStore* media = nullptr);

} // namespace vizeru
