#include "CliCommands.h"
#include "CliSupport.h"

#include "common/AtomicFile.h"
#include "common/TextEscape.h"
#include "scan/Paths.h"
#include "scan/ScanController.h"
#include "scan/ScanReport.h"
#include "settings/SettingsController.h"

#include <QCoreApplication>
#include <memory>
#include <nlohmann/json.hpp>

namespace vizeru::cli {

namespace {

Json scanJson(const ScanState& state)
{
    // Reserved up front: an ordered object grows by copying its members, which for tens of
    // thousands of files costs more than the walk that found them.
    Json files = Json::array();
    files.get_ref<Json::array_t&>().reserve(size_t(state.files.size()));
    for (const VideoFile& f : state.files) {
        Json file = Json::object();
        file.get_ref<Json::object_t&>().reserve(5);
        file["path"] = f.path.toStdString();
        file["name"] = f.name.toStdString();
        file["extension"] = f.extension.toStdString();
        file["size"] = f.size;
        file["modified_ms"] = f.modifiedMs();
        files.push_back(std::move(file));
    }
    Json counts = Json::object();
    for (auto it = state.formatCounts.cbegin(); it != state.formatCounts.cend(); ++it)
        counts[it.key().toStdString()] = it.value();
    Json out = Json::object();
    out["directory"] = state.directory.value_or(QString()).toStdString();
    out["files"] = std::move(files);
    out["format_counts"] = std::move(counts);
    out["duration_ms"] =
        state.scanDuration ? Json(double(state.scanDuration->count()) / 1000.0) : Json(nullptr);
    out["skipped_folders"] = state.skippedFolders;
    out["unreadable_files"] = state.unreadableFiles;
    return out;
}

} // namespace

int runScan(const QStringList& words, SettingsStorage& storage)
{
    const Arguments args = parseArguments(words, {QStringLiteral("formats"), QStringLiteral("report")},
                                          {QStringLiteral("json")});
    if (!args.error.isEmpty() || args.positional.size() != 1) {
        printErr(
            (args.error.isEmpty() ? QStringLiteral("scan needs exactly one directory") : args.error) +
            QStringLiteral("\nUsage: vizeru-cli scan DIR [--formats .mp4,.mkv] [--report FILE] [--json]\n"));
        return kBadArguments;
    }
    QStringList formats;
    if (auto text = args.value(QStringLiteral("formats"))) {
        formats = parseFormats(*text);
    } else {
        SettingsController settings(storage);
        settings.load();
        formats = defaultFormats(storage, settings.settings());
    }
    if (formats.isEmpty()) {
        printErr(QStringLiteral("No formats selected.\n"));
        return kFailed;
    }

    ScanController scan;
    scan.setDirectory(args.positional.first());
    const bool showProgress = stderrIsTerminal();
    if (showProgress)
        QObject::connect(&scan, &ScanController::stateChanged, [](const ScanState& s) {
            if (s.isScanning && s.filesFound > 0)
                printErr(QStringLiteral("\rScanning... %1 files").arg(s.filesFound));
        });
    auto error = std::make_shared<std::optional<QString>>();
    if (!waitFor([&](std::function<void()> finish) {
            scan.scan(formats, [error, finish](std::optional<QString> failure) {
                *error = failure;
                finish();
            });
        }))
        return stopExitCode();
    if (showProgress)
        printErr(QStringLiteral("\r\033[K"));
    if (*error) {
        printErr(QStringLiteral("Error scanning: ") + **error + QLatin1Char('\n'));
        return kFailed;
    }
    const ScanState& state = scan.state();
    if (const auto reportPath = args.value(QStringLiteral("report"))) {
        // The same report as "Save Results" on the results page, in the scan's order.
        if (const auto failure = writeFileAtomically(
                *reportPath, buildScanReport(state.files, state.skippedFolders, state.unreadableFiles))) {
            printErr(QStringLiteral("Error saving: ") + *failure + QLatin1Char('\n'));
            return kFailed;
        }
    }
    if (args.flag(QStringLiteral("json"))) {
        const std::string text = scanJson(state).dump(-1, ' ', false, Json::error_handler_t::replace);
        printOut(QString::fromStdString(text) + QLatin1Char('\n'));
    } else {
        QString text = QStringLiteral("Directory: %1\nFiles: %2\n")
                           .arg(escapeControlCharacters(*state.directory))
                           .arg(state.files.size());
        for (auto it = state.formatCounts.cbegin(); it != state.formatCounts.cend(); ++it)
            text += QStringLiteral("  %1: %2\n").arg(it.key()).arg(it.value());
        if (state.skippedFolders > 0)
            text += QStringLiteral("Folders skipped (cannot be listed): %1\n").arg(state.skippedFolders);
        if (state.unreadableFiles > 0)
            text += QStringLiteral("Files not examined: %1\n").arg(state.unreadableFiles);
        text +=
            QStringLiteral("Scan time: %1 ms\n").arg(double(state.scanDuration->count()) / 1000.0, 0, 'f', 1);
        printOut(text);
    }
    return kOk;
}

} // namespace vizeru::cli
