// vizeru-cli: scans, duplicate detection and cache maintenance without a window, through the same
// code as the application.
#include "CliCommands.h"
#include "CliSupport.h"

#include "settings/SettingsStorage.h"

#include <QCoreApplication>

namespace {

// The text is read as UTF-8. %DETECT% stands directly before the "model list" line, so whatever
// replaces it has to end with its own line break to keep the columns.
const char* const kHelp = R"(Usage: vizeru-cli COMMAND [OPTIONS]

Commands:
  scan DIR [--formats .mp4,.mkv] [--report FILE] [--json]
        List the video files below DIR. Without --formats the stored format settings
        are used; when none were ever stored, all built-in formats are. --report writes the scan report to FILE; --json prints one JSON object.
%DETECT%  model list     List the installed semantic model packages and those published for
                 this computer (the manifest at $VIZERU_MODEL_SITE_URL/clip/clip-models.json).
  model install ID
                 Download, verify and install the published package ID.
  model delete ID
                 Delete the installed package ID.
  cache size     Print the whole analysis cache size and each family's total.
  cache clear    Clear every cache family and reset the stored settings.
  --help         Show this text.

Exit codes: 0 success, 1 failed run, 2 bad arguments, 128 + N when ended by
signal N (SIGINT, SIGTERM).
)";

QString helpText()
{
    return QString::fromUtf8(kHelp).replace(QStringLiteral("%DETECT%"), vizeru::cli::detectHelpText());
}

// Turns the command words into an exit code. Plain help is answered before the settings store is
// set up; after that one store is initialised and passed to the chosen command. The store lives in
// this frame, so it is destroyed before main() asks for the stop code and while the application
// object still exists.
int run(const QStringList& words)
{
    using namespace vizeru::cli;
    // A call without words is an error, so the help goes out through printErr with code 2; help
    // that was asked for goes through printOut with code 0.
    if (words.isEmpty()) {
        printErr(helpText());
        return kBadArguments;
    }
    if (words.first() == QLatin1String("--help") || words.first() == QLatin1String("-h") ||
        words.first() == QLatin1String("help")) {
        printOut(helpText());
        return kOk;
    }
    vizeru::SettingsStorage storage;
    storage.initialise();
    const QString command = words.first();
    const QStringList rest = words.mid(1);
    // Tested before a command sees its options, so "scan DIR --help" prints the help and starts no
    // scan.
    if (rest.contains(QStringLiteral("--help"))) {
        printOut(helpText());
        return kOk;
    }
    if (command == QLatin1String("scan"))
        return runScan(rest, storage);
    if (command == QLatin1String("cache"))
        return runCache(rest, storage);
    if (command == QLatin1String("detect"))
        return runDetect(rest, storage);
    if (command == QLatin1String("model"))
        return runModel(rest, storage);
    printErr(QStringLiteral("Unknown command: %1\n\n").arg(command) + helpText());
    return kBadArguments;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vizeru-cli"));
    vizeru::cli::installStopSignals();
    // The command runs before the main loop: every wait inside it is its own loop, and one
    // that has nothing to wait for never starts.
    const int code = run(QCoreApplication::arguments().mid(1));
    // A stop signal outranks the command's own result: after SIGINT (2) the process returns 130,
    // even if run() gave 1. Zero means that no signal came.
    const int stopped = vizeru::cli::stopExitCode();
    return stopped ? stopped : code;
}
