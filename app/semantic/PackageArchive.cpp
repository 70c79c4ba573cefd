/*
 * Unpacks a package zip into a folder in three stages: an entry check, the external unzip program,
 * then a library extraction if unzip fails. The two extractors return their error as text, and an
 * empty optional means success, so the driving function can try the second and still report both
 * reasons. Partial output stays in the folder after a failure or a cancel; removing it is left to
 * the caller.
 */
#include "semantic/PackageArchive.h"

#include "common/OnDemandLibrary.h"
#include "common/VizeruError.h"
#include "semantic/ZipArchive.h"
#include "tools/ToolRunner.h"

namespace vizeru {

std::optional<QString> archiveEscapeProblem(const QString& zipPath)
{
    std::optional<QString> problem;
    // Two results come back: the return value says why the archive could not be read, while
    // problem receives the finding. Throwing on the first keeps an unchecked archive from looking
    // like one without problems.
    if (const auto unreadable = VIZERU_ONLINE_FUNCTION(vizeru_zip_escape_problem)(zipPath, problem))
        throw VizeruError(*unreadable);
    return problem;
}

std::optional<QString> unzipNative(const QString& zipPath, const QString& folder, const QString& unzipProgram,
                                   const std::atomic_bool* cancel)
{
    // -o overwrites without asking, since a prompt would wait for an answer.
    try {
        // No time limit of its own (a large model takes what it takes); the flag ends it.
        const ToolRunResult unzip = runTool(
            unzipProgram, {QStringLiteral("-q"), QStringLiteral("-o"), zipPath, QStringLiteral("-d"), folder},
            std::chrono::hours(24), std::nullopt, cancel);
        // Any other code counts as failure, even 1, which unzip uses for mere warnings.
        if (unzip.exitCode == 0)
            return std::nullopt;
        const QString err = unzip.stdErr.trimmed();
        if (!err.isEmpty())
            return err;
        // A silent failure still needs a text, as nullopt would read as success: exit code 9 gives
        // "unzip exited with 9."
        return QStringLiteral("unzip exited with %1.").arg(unzip.exitCode);
    } catch (const VizeruError& e) {
        return e.message(); // not started, or output that is not text: the fallback extracts
    }
}

std::optional<QString> unzipWithLibarchive(const QString& zipPath, const QString& folder)
{
    try {
        return VIZERU_ONLINE_FUNCTION(vizeru_zip_extract)(zipPath, folder);
    } catch (const VizeruError& e) {
        return e.message();
    }
}

void unpackPackage(const QString& zipPath, const QString& folder, const QString& unzipProgram,
                   const std::atomic_bool* cancel)
{
    // Checked before either extractor runs: a hostile package is refused whole, and nothing
    // it names is ever written.
    std::optional<QString> problem;
    try {
        problem = archiveEscapeProblem(zipPath);
    } catch (const VizeruError& e) {
        throw VizeruError(QStringLiteral("CLIP package archive cannot be read: %1.").arg(e.message()));
    }
    if (problem)
        throw VizeruError(QStringLiteral("CLIP package refused: %1.").arg(*problem));
    const auto native = unzipNative(zipPath, folder, unzipProgram, cancel);
    // Tested before the result, because a cancelled run may look like an ordinary failure and
    // start the fallback, which takes no cancel flag.
    if (cancel && cancel->load())
        throw VizeruError(QStringLiteral("The installation was cancelled."));
    if (!native)
        return;
    const auto fallback = unzipWithLibarchive(zipPath, folder);
    if (!fallback)
        return;
    // One arg call fills both places in a single pass, so a "%2" inside the native error stays
    // literal.
    throw VizeruError(QStringLiteral("Failed to extract CLIP package. Native extraction error: %1. "
                                     "Archive fallback error: %2.")
                          .arg(*native, *fallback));
}

} // namespace vizeru
