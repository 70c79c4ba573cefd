#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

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
    QHash<QString, QString> values;
    QStringList flags;
    QString error; // set when an option is unknown or lacks its value

    std::optional<QString> value(const QString& name) const;
    bool flag(const QString& name) const { return flags.contains(name); }
};

Arguments parseArguments(const QStringList& words, const QStringList& valueOptions,
                         const QStringList& flagOptions);

void printOut(const QString& text);
void printErr(const QString& text);
bool stderrIsTerminal();

// "--formats .mp4,MKV" → [".mp4", ".mkv"] (trimmed, lower-cased, dotted, no duplicates).
QStringList parseFormats(const QString& text);

} // namespace vizeru::cli
