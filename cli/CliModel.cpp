/*
 * Lists, installs and deletes model packages from the command line. runModel checks the words,
 * builds one ModelLibrary for the command and hands it to the function for the chosen action.
 * Installing by id and installing from a file share one path: runInstallation starts the library's
 * asynchronous work and blocks in waitFor, then reportInstallation turns the outcome into a
 * message and an exit code. Results go to stdout, progress and failures to stderr.
 */
#include "CliCommands.h"
#include "CliSupport.h"

#include "cache/AnalysisCache.h"
#include "semantic/ModelLibrary.h"
#include "settings/SettingsController.h"
#include "tools/ToolLocator.h"

#include <algorithm>
#include <cmath>

namespace vizeru::cli {

namespace {

const char* const kModelUsage =
    "Usage: vizeru-cli model list | install ID | install --file PACKAGE.zip | delete ID\n";

// Counts a megabyte as 1024 * 1024 bytes and keeps two decimals: 1572864 bytes gives "1.50 MB".
QString sizeText(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 2) + QStringLiteral(" MB");
}

// The installed packages are printed before the published ones are asked for, so if that request
// throws, the first half of the list is already out and the failure shows on stderr and in the
// exit code.
int listModels(ModelLibrary& library)
{
    const QList<InstalledModelPackage> installed = library.installedPackages();
    printOut(QStringLiteral("Installed:\n"));
    if (installed.isEmpty())
        printOut(QStringLiteral("  (none)\n"));
    // A single arg() call with all five texts fills the markers in one pass, so a "%1" inside a
    // directory name is printed as it stands; chained calls would substitute into it.
    for (const InstalledModelPackage& p : installed)
        printOut(QStringLiteral("  %1  %2  v%3  %4%5\n")
                     .arg(p.id, modelLabel(p.id, nullptr, &p, true), p.version, p.installDirectory,
                          p.installedFromFile ? QStringLiteral("  (installed from a file)") : QString()));
    printOut(QStringLiteral("Published for %1/%2:\n").arg(QLatin1String(kModelPlatform), hostArchitecture()));
    try {
        const QList<ModelPackage> published = library.publishedPackages();
        if (published.isEmpty())
            printOut(QStringLiteral("  (none)\n"));
        for (const ModelPackage& p : published)
            printOut(QStringLiteral("  %1  %2  v%3  %4\n")
                         .arg(p.id, modelLabel(p.id, &p, nullptr, true), p.version, sizeText(p.sizeBytes)));
    } catch (const std::exception& e) {
        printErr(QStringLiteral("Failed to fetch model package: ") +
                 manifestErrorMessage(exceptionText(e), true) + QLatin1Char('\n'));
        return kFailed;
    }
    return kOk;
}

// Runs the installation on the library's thread and waits for it here, so that Ctrl-C (or
// SIGTERM) ends the wait: the library's shutdown then cancels the download or extraction, which
// removes its temporary files and leaves the installed package as it was.
std::optional<ModelLibrary::Installation> runInstallation(
    ModelLibrary& library,
    const std::function<bool(QObject*, std::function<void(const ModelLibrary::Installation&)>)>& start)
{
    QObject context;
    std::optional<ModelLibrary::Installation> result;
    const bool finished = waitFor([&](std::function<void()> finish) {
        const bool started = start(&context, [&result, finish](const ModelLibrary::Installation& r) {
            result = r;
            finish();
        });
        // When start refuses, no callback is to be expected and the wait would last until a stop
        // signal. Calling finish here makes waitFor return true with result still empty.
        if (!started)
            finish();
    });
    // Also reached when the signal came before the wait, in which case start was never called. The
    // shutdown has to run before this function returns, because the callback writes to the local
    // result.
    if (!finished) {
        library.shutdown();
        return std::nullopt;
    }
    return result;
}

// The order of the checks matters. The empty result must return first, as the later checks
// dereference it, and a fetch error must come before the plain "nothing published" case, since
// published is unset in both. A fetch error together with a published package is no failure by
// itself; the record then decides.
int reportInstallation(const std::optional<ModelLibrary::Installation>& result, bool terminal)
{
    if (terminal)
        printErr(QStringLiteral("\r\033[K"));
    if (!result) {
        printErr(QStringLiteral("Installation cancelled; the installed models are unchanged.\n"));
        // After Ctrl-C this is 128 + 2 = 130. When the start was refused there is no signal and
        // stopExitCode() is 0, which would read as success, so kFailed replaces it.
        return stopExitCode() ? stopExitCode() : kFailed;
    }
    if (result->fetchError && !result->published) {
        printErr(QStringLiteral("Failed to fetch model package: ") +
                 manifestErrorMessage(*result->fetchError, true) + QLatin1Char('\n'));
        return kFailed;
    }
    if (!result->published) {
        printErr(QStringLiteral("No model package is published for this platform yet.\n"));
        return kFailed;
    }
    if (!result->record) {
        printErr(QStringLiteral("Model package download failed: ") +
                 strippedErrorMessage(result->error.value_or(QString())) + QLatin1Char('\n'));
        return kFailed;
    }
    printOut(QStringLiteral("%1 installed successfully.\n")
                 .arg(modelLabel(result->record->id, nullptr, &*result->record, true)));
    return kOk;
}

int installModel(ModelLibrary& library, const QString& id)
{
    const bool terminal = stderrIsTerminal();
    // -1 / 10 is 0 in C++, so a log stays quiet from 0 to 9 % and gets its first line at 10 % or
    // above. A step from 19 to 23 changes the tens and prints; one from 23 to 27 does not.
    int lastShown = -1;
    const auto progress = [&](std::optional<double> fraction) {
        // A terminal gets a live line; a log gets one line per 10 %.
        if (fraction) {
            // Clamped before rounding: 0.456 gives 46 and 1.2 gives 100.
            const int percent = int(std::lround(std::clamp(*fraction, 0.0, 1.0) * 100));
            if (terminal)
                printErr(QStringLiteral("\rDownloading model package... %1%").arg(percent));
            else if (percent / 10 != lastShown / 10)
                printErr(QStringLiteral("Downloading model package... %1%\n").arg(percent));
            lastShown = percent;
        } else if (terminal) {
            printErr(QStringLiteral("\rDownloading model package..."));
        }
    };
    // No fallback list: a failed fetch leaves nothing to install.
    return reportInstallation(
        runInstallation(library, [&](QObject* context,
                                     auto done) { return library.install(id, {}, context, progress, done); }),
        terminal);
}

// Passes no progress callback, so there is no live line to wipe, even on a terminal.
int installModelFile(ModelLibrary& library, const QString& path)
{
    return reportInstallation(
        runInstallation(
            library, [&](QObject* context, auto done) { return library.installFile(path, context, done); }),
        false);
}

int deleteModel(ModelLibrary& library, const QString& id)
{
    for (const InstalledModelPackage& p : library.installedPackages()) {
        if (p.id != id)
            continue;
        library.deleteModel(id);
        printOut(QStringLiteral("%1 deleted.\n").arg(modelLabel(p.id, nullptr, &p, true)));
        return kOk;
    }
    printErr(QStringLiteral("%1 is not installed.\n").arg(id));
    return kFailed;
}

} // namespace

int runModel(const QStringList& words, SettingsStorage& storage)
{
    const Arguments args = parseArguments(words, {QStringLiteral("file")}, {});
    const QStringList& pos = args.positional;
    const QString action = pos.value(0);
    const std::optional<QString> file = args.value(QStringLiteral("file"));
    // Each accepted form fixes both the number of positional words and whether --file is present.
    // "install --file a.zip" has one word and "install ID" two; a bare "install", "install ID
    // --file a.zip" and an empty --file all end in the usage text.
    const bool valid = args.error.isEmpty() &&
                       ((action == QLatin1String("list") && pos.size() == 1 && !file) ||
                        (action == QLatin1String("install") && pos.size() == 1 && file && !file->isEmpty()) ||
                        ((action == QLatin1String("install") || action == QLatin1String("delete")) &&
                         pos.size() == 2 && !file));
    if (!valid) {
        printErr((args.error.isEmpty() ? QString() : args.error + QLatin1Char('\n')) +
                 QString::fromUtf8(kModelUsage));
        return kBadArguments;
    }
    // The library is handed the cache and the tools, so it is declared last and therefore
    // destroyed first.
    AnalysisCache cache(&storage);
    ToolLocator tools;
    ModelLibrary library(cache, &tools);
    try {
        if (action == QLatin1String("list"))
            return listModels(library);
        if (file)
            return installModelFile(library, *file);
        // Both remaining actions carry an id, and the check above has made sure that pos has two
        // entries. Testing it here keeps a word that is no plain folder name from reaching either
        // library call.
        if (!isPlainFolderName(pos[1])) {
            printErr(QStringLiteral("Not a model id: %1\n").arg(pos[1]));
            return kBadArguments;
        }
        if (action == QLatin1String("install"))
            return installModel(library, pos[1]);
        return deleteModel(library, pos[1]);
    } catch (const std::exception& e) {
        printErr(QStringLiteral("Error: ") + exceptionText(e) + QLatin1Char('\n'));
        return kFailed;
    }
}

} // namespace vizeru::cli
