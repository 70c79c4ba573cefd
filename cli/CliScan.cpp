/*
 * Searches one directory for video files and prints the outcome as text or JSON, with an optional
 * report file. runScan settles the formats first, then starts a ScanController and blocks in
 * waitFor until the scan's callback or a stop signal ends the wait. The finished ScanState feeds
 * the report, the JSON and the text alike. Progress and errors go to stderr, so stdout carries
 * nothing but the result and can be piped.
 */
#include "CliCommands.h"
#include "CliSupport.h"

#include "common/AtomicFile.h"
#include "common/TextEscape.h"
#include "scan/Paths.h"
#include "scan/ScanController.h"
#include "scan/ScanReport.h"
#include "settings/SettingsController.h"

#include <QCoreApplication>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

namespace vizeru::cli {

namespace {

// A string as the library dumps it (invalid text replaced, as for the whole document): only the
// values are dumped one at a time, without a tree of them for every file.
void appendJsonString(std::string& out, const QString& text)
{
    // dump() of a string brings its own quotes and escapes, so callers add none around the value.
    out += Json(text.toStdString()).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void appendNumber(std::string& out, qint64 value)
{
    // The longest qint64, -9223372036854775808, takes 20 characters, so 24 are enough. to_chars
    // writes no terminating zero, hence the length taken from the end pointer.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out.append(digits, size_t(end - digits));
}

// The text of dump(-1) of the scan object, written directly: a tree of JSON values for tens of
// thousands of files, dumped and then converted twice, took longer than the walk that found
// them and tripled the command's memory.
std::string scanJson(const ScanState& state)
{
    std::string out;
    // An estimate that saves regrowing: 1000 files reserve 160512 bytes. Longer paths only make
    // the string grow again.
    out.reserve(size_t(state.files.size()) * 160 + 512);
    out += "{\"directory\":";
    appendJsonString(out, state.directory.value_or(QString()));
    out += ",\"files\":[";
    bool first = true;
    for (const VideoFile& f : state.files) {
        out += first ? "{\"path\":" : ",{\"path\":";
        first = false;
        appendJsonString(out, f.path);
        out += ",\"name\":";
        appendJsonString(out, f.name);
        out += ",\"extension\":";
        appendJsonString(out, f.extension);
        out += ",\"size\":";
        appendNumber(out, f.size);
        out += ",\"modified_ms\":";
        appendNumber(out, f.modifiedMs());
        out += '}';
    }
    // Starts as object() because a default Json is null: with no counts the output must still be
    // {}.
    Json counts = Json::object();
    for (auto it = state.formatCounts.cbegin(); it != state.formatCounts.cend(); ++it)
        counts[it.key().toStdString()] = it.value();
    out += "],\"format_counts\":";
    out += counts.dump(-1, ' ', false, Json::error_handler_t::replace);
    out += ",\"duration_ms\":";
    // Dividing by 1000 gives milliseconds with a fraction, so a count of 1500 becomes 1.5. Without
    // a duration the key is still written, with null.
    out += (state.scanDuration ? Json(double(state.scanDuration->count()) / 1000.0) : Json(nullptr)).dump();
    out += ",\"skipped_folders\":";
    appendNumber(out, state.skippedFolders);
    out += ",\"unreadable_files\":";
    appendNumber(out, state.unreadableFiles);
    out += "}\n";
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
    // --formats replaces the stored choice completely; the settings are not even loaded then.
    if (auto text = args.value(QStringLiteral("formats"))) {
        formats = parseFormats(*text);
    } else {
        SettingsController settings(storage);
        settings.load();
        formats = defaultFormats(storage, settings.settings());
    }
    // Reached from either source of formats. The words were well formed, so this is kFailed
    // without the usage text, not kBadArguments.
    if (formats.isEmpty()) {
        printErr(QStringLiteral("No formats selected.\n"));
        return kFailed;
    }

    ScanController scan;
    scan.setListingNiceness(0); // nothing here waits on an event loop
    scan.setDirectory(args.positional.first());
    const bool showProgress = stderrIsTerminal();
    if (showProgress)
        QObject::connect(&scan, &ScanController::stateChanged, [](const ScanState& s) {
            if (s.isScanning && s.filesFound > 0)
                printErr(QStringLiteral("\rScanning... %1 files").arg(s.filesFound));
        });
    // Shared with the callback, which could still be called after a stop signal has ended the
    // wait; it then writes to memory that it keeps alive itself.
    auto error = std::make_shared<std::optional<QString>>();
    if (!waitFor([&](std::function<void()> finish) {
            scan.scan(formats, [error, finish](std::optional<QString> failure) {
                *error = failure;
                finish();
            });
        }))
        return stopExitCode();
    // Wipes the live counter before an error or the result appears on the same terminal line.
    if (showProgress)
        printErr(QStringLiteral("\r\033[K"));
    // *error tells whether the scan failed, **error is its message.
    if (*error) {
        printErr(QStringLiteral("Error scanning: ") + **error + QLatin1Char('\n'));
        return kFailed;
    }
    const ScanState& state = scan.state();
    // Saved before stdout is written, so a failed save ends the command with kFailed and no result
    // printed.
    if (const auto reportPath = args.value(QStringLiteral("report"))) {
        // The same report as "Save Results" on the results page, in the scan's order.
        if (const auto failure = writeFileAtomically(
                *reportPath, buildScanReport(state.files, state.skippedFolders, state.unreadableFiles))) {
            printErr(QStringLiteral("Error saving: ") + *failure + QLatin1Char('\n'));
            return kFailed;
        }
    }
    if (args.flag(QStringLiteral("json"))) {
        // The JSON is already UTF-8 and goes out as bytes, without a conversion to QString and
        // back.
        printOutBytes(scanJson(state));
    } else {
        QString text = QStringLiteral("Directory: %1\nFiles: %2\n")
                           .arg(escapeControlCharacters(*state.directory))
                           .arg(state.files.size());
        for (auto it = state.formatCounts.cbegin(); it != state.formatCounts.cend(); ++it)
            text += QStringLiteral("  %1: %2\n").arg(it.key()).arg(it.value());
        // The text mentions skipped folders and unexamined files when there are some; the JSON has
        // both numbers even at zero.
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
