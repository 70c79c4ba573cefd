/*
 * Produces a video's embedding from the cache or, failing that, from one run of the package's
 * script under Node. Both sources pass the same whole-video check, and only usable results are
 * written back. Before a run the tool paths are resolved and the package folder is prepared once,
 * with concurrent callers waiting on a shared future. The mutex guards just the table of those
 * futures.
 */
#include "semantic/ClipEmbedder.h"

#include "semantic/ModelStore.h"
#include "semantic/SemanticTools.h"
#include "tools/ToolLocator.h"
#include "tools/ToolRunner.h"

namespace vizeru {

ClipEmbedder::ClipEmbedder(AnalysisCache& cache, ToolLocator& tools) : m_cache(cache), m_tools(tools)
{
    for (const ToolDescriptor* tool : {&nodeRuntimeTool(), &ToolLocator::mediaProcTool(),
                                       &ToolLocator::mediaInfoTool(), &onnxBindingTool()})
        m_tools.declare(*tool);
}

ClipEmbeddingResult ClipEmbedder::embedVideo(const QString& path, qint64 size, qint64 mtimeMs,
                                             const InstalledModelPackage& package,
                                             const ClipEmbeddingParams& params, int timeLimitSec,
                                             const std::atomic_bool* cancel)
{
    if (const auto cached = m_cache.load(path, size, mtimeMs, params)) {
        // Records of an earlier script may hold the opening frame alone.
        if (requireWholeVideo(*cached, params.frameCount).usable())
            return *cached;
        m_cache.remove(path, size, mtimeMs, params);
    }
    ClipEmbeddingResult result = requireWholeVideo(
        runEmbeddingHelper(path, params.frameCount, package, timeLimitSec, cancel), params.frameCount);
    // Failures are not stored, so the next call for the same file runs the script again.
    if (result.usable()) {
        try {
            m_cache.store(path, size, mtimeMs, params, result);
        } catch (const std::exception&) {
            // an entry that cannot be written is only a later miss
        }
    }
    return result;
}

ClipEmbeddingResult ClipEmbedder::runEmbeddingHelper(const QString& path, int frameCount,
                                                     const InstalledModelPackage& package, int timeLimitSec,
                                                     const std::atomic_bool* cancel)
{
    // These two end the whole run when they fail.
    const QString mediaProc = m_tools.mediaProcPath();
    // Tool lookup and preparation stand outside the try block below, so their exceptions reach the
    // caller instead of becoming one video's failed result.
    const std::optional<QString> mediaInfo = m_tools.mediaInfoPath();
    preparePackageOnce(package.installDirectory);

    try {
        const QString node = m_tools.require(nodeRuntimeTool());
        const QStringList args = embeddingHelperArguments(package, path, mediaProc, mediaInfo, frameCount);
        const ToolRunResult outcome =
            runTool(node, args, std::chrono::seconds(timeLimitSec), package.installDirectory, cancel);
        return interpretHelperOutcome(outcome.exitCode, outcome.stdOut, outcome.stdErr);
    } catch (const VizeruError& e) {
        return ClipEmbeddingResult::failure(e.message());
    } catch (const std::exception& e) {
        return ClipEmbeddingResult::failure(QString::fromUtf8(e.what()));
    }
}

void ClipEmbedder::preparePackageOnce(const QString& installDirectory)
{
    std::promise<void> promise;
    std::shared_future<void> pending;
    {
        // The lock covers only the lookup and the insertion. Holding it during the preparation
        // would make callers for other folders wait as well.
        std::lock_guard lock(m_mutex);
        if (const auto it = m_prepared.constFind(installDirectory); it != m_prepared.constEnd()) {
            pending = *it;
        } else {
            // The future is in the table before the work starts, so a second caller finds it and
            // waits instead of preparing the same folder too.
            m_prepared.insert(installDirectory, promise.get_future().share());
        }
    }
    if (pending.valid()) {
        pending.wait(); // a failed preparation is not tried again, nor reported twice
        return;
    }
    try {
        ModelStore::preparePackage(installDirectory, m_tools.find(onnxBindingTool()));
        promise.set_value();
    } catch (...) {
        // Waiters must be released on failure as well. They return normally, and the folder stays
        // in the table, while the exception goes to this caller alone.
        promise.set_value();
        throw;
    }
}

} // namespace vizeru
