/*
 * Measures or empties the analysis cache from the command line. One word picks the action, and the
 * cache is opened on the given settings storage before either runs. Measuring is done directly and
 * prints a total and a line per family. Clearing is asynchronous: it moves paths to the Trash
 * through a message channel, so the command waits until the final callback has reported success or
 * an error text.
 */
#include "CliCommands.h"
#include "CliSupport.h"

#include "cache/AnalysisCache.h"
#include "common/FileSize.h"
#include "platform/FileActions.h"
#include "platform/FileOperationsChannel.h"
#include "settings/AppPaths.h"

#include <memory>

namespace vizeru::cli {

int runCache(const QStringList& words, SettingsStorage& storage)
{
    const QString usage = QStringLiteral("Usage: vizeru-cli cache size|clear\n");
    if (words.size() != 1 || (words[0] != QLatin1String("size") && words[0] != QLatin1String("clear"))) {
        printErr(usage);
        return kBadArguments;
    }
    AnalysisCache cache(&storage);
    if (storage.filePath().isEmpty()) {
        // initialise could not make the root a folder (a file in its place, no permission).
        printErr(
            QStringLiteral("Error: the cache folder cannot be used (%1)\n").arg(applicationCacheRootPath()));
        return kFailed;
    }
    if (words[0] == QLatin1String("size")) {
        // An empty result means the measurement failed, which is kept apart from a cache of 0
        // bytes.
        const std::optional<qint64> measured = cache.measureWholeCache();
        if (!measured) {
            printErr(QStringLiteral("Error: the cache size could not be measured (%1)\n")
                         .arg(cache.wholeCacheRoot()));
            return kFailed;
        }
        const qint64 whole = *measured;
        QString text = QStringLiteral("Cache size: %1 (%2 bytes)\n").arg(formatFileSize(whole)).arg(whole);
        // These figures are fetched family by family and the total is measured on its own, so the
        // lines need not add up to it.
        for (CacheFamily family :
             {CacheFamily::sha256, CacheFamily::audioFingerprints, CacheFamily::tmkPdqf,
              CacheFamily::clipEmbeddings, CacheFamily::thumbnails, CacheFamily::mediaFacts}) {
            const qint64 bytes = cache.familyByteTotal(family);
            text += QStringLiteral("  %1: %2 (%3 bytes)\n")
                        .arg(cacheFamilyName(family), formatFileSize(bytes))
                        .arg(bytes);
        }
        printOut(text);
        return kOk;
    }

    // The same Trash channel as the window: served in-process here.
    BinaryMessenger messenger;
    FileOperationsChannel channel(messenger);
    FileActions actions(messenger);
    // Shared with the callback, because the wait can end before the callback has run; the callback
    // then still has a valid place to write to.
    auto error = std::make_shared<std::optional<QString>>();
    const bool finished = waitFor([&](std::function<void()> finish) {
        cache.clearEverything(
            storage,
            [&actions](const QString& path, std::function<void(bool)> done) {
                actions.requestTrash(path, done);
            },
            [error, finish](std::optional<QString> failure) {
                *error = failure;
                finish();
            });
    });
    // The wait was ended before clearing reported back, so neither success nor an error can be
    // printed.
    if (!finished)
        return stopExitCode();
    if (*error) {
        printErr(QStringLiteral("Error: ") + **error + QLatin1Char('\n'));
        return kFailed;
    }
    printOut(QStringLiteral("Cache cleared\n"));
    return kOk;
}

} // namespace vizeru::cli
