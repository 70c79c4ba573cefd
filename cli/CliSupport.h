#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string_view>

namespace vizeru {
class SettingsStorage;
struct AppSettings;
} // namespace vizeru

namespace vizeru::cli {

enum ExitCode
{
    kOk = 0,
    kFailed = 1,
    kBadArguments = 2
};

// Options after the command words: "--name value" pairs and bare flags; positional words kept.
struct Arguments
{
    QStringList positional;
    QHash<QString, QString> values;         // the last value of each option
    QHash<QString, QStringList> everyValue; // every value of each option, in order (repeatable options)
    QStringList flags;
    QString error; // set when an option is unknown or lacks its value

    std::optional<QString> value(const QString& name) const;
    QStringList allValues(const QString& name) const { return everyValue.value(name); }
    bool flag(const QString& name) const { return flags.contains(name); }
};

Arguments parseArguments(const QStringList& words, const QStringList& valueOptions,
                         const QStringList& flagOptions);

void printOut(const QString& text);
void printOutBytes(std::string_view utf8); // text already in UTF-8
void printErr(const QString& text);
bool stderrIsTerminal();

// Starts an asynchronous operation and waits for it: start gets the function that ends the
// wait. The operation may finish before start returns (nothing to do), so the wait only
// begins when it has not yet ended. False when a stop signal ended the wait first; the
// command then returns stopExitCode() at once.
[[nodiscard]] bool waitFor(const std::function<void(std::function<void()> finish)>& start);

// SIGTERM and SIGINT end every wait, so that the command unwinds through its destructors
// (engines stopped, workers joined, temporary files removed). A second signal kills as usual.
void installStopSignals();
int stopExitCode(); // 128 + the signal

// "--formats .mp4,MKV" → [".mp4", ".mkv"] (trimmed, lower-cased, dotted, no duplicates).
QStringList parseFormats(const QString& text);

// The formats a command uses without --formats: the stored selection with the custom formats,
// or the built-in list when no selection was ever stored (as the window on its first start).
QStringList defaultFormats(const SettingsStorage& storage, const AppSettings& settings);

} // namespace vizeru::cli
