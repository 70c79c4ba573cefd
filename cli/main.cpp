// vizeru-cli: scans, duplicate detection and cache maintenance without a window, through the same
// code as the application.
#include "CliCommands.h"
#include "CliSupport.h"

#include "settings/SettingsStorage.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

const char* const kHelp = R"(Usage: vizeru-cli COMMAND [OPTIONS]

Commands:
  scan DIR [--formats .mp4,.mkv] [--report FILE] [--json]
        List the video files below DIR. Without --formats the stored format settings
        are used. --report writes the scan report to FILE; --json prints one JSON object.
  detect DIR --method size|hash|audio|visual|semantic [--formats .mp4,.mkv]
             [--report FILE] [--json]
        Scan DIR, then group duplicate files with the method. --report writes the
        duplicate report to FILE; --json prints one JSON object; without either the
        report is printed.
  model list     List the installed semantic model packages and those published for
                 this computer (the manifest at $VIZERU_MODEL_SITE_URL/clip/clip-models.json).
  model install ID
                 Download, verify and install the published package ID.
  model delete ID
                 Delete the installed package ID.
  cache size     Print the whole analysis cache size and each family's total.
  cache clear    Clear every cache family and reset the stored settings.
  --help         Show this text.

Exit codes: 0 success, 1 failed run, 2 bad arguments.
)";

int run(const QStringList& words)
{
    using namespace vizeru::cli;
    if (words.isEmpty()) {
        printErr(QString::fromUtf8(kHelp));
        return kBadArguments;
    }
    if (words.first() == QLatin1String("--help") || words.first() == QLatin1String("-h") ||
        words.first() == QLatin1String("help")) {
        printOut(QString::fromUtf8(kHelp));
        return kOk;
    }
    vizeru::SettingsStorage storage;
    storage.initialise();
    const QString command = words.first();
    const QStringList rest = words.mid(1);
    if (rest.contains(QStringLiteral("--help"))) {
        printOut(QString::fromUtf8(kHelp));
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
    printErr(QStringLiteral("Unknown command: %1\n\n").arg(command) + QString::fromUtf8(kHelp));
    return kBadArguments;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vizeru-cli"));
    int code = 0;
    QTimer::singleShot(0, &app, [&] {
        code = run(QCoreApplication::arguments().mid(1));
        QCoreApplication::exit(code);
    });
    app.exec();
    return code;
}
