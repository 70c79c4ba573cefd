#pragma once

#include <QStringList>

namespace vizeru {
class SettingsStorage;
}

namespace vizeru::cli {

// Each command gets the words after its name and returns the process exit code. They run
// inside the application's event loop, so they use the window's asynchronous code paths.
int runScan(const QStringList& words, SettingsStorage& storage);
int runCache(const QStringList& words, SettingsStorage& storage);
int runDetect(const QStringList& words, SettingsStorage& storage);
int runModel(const QStringList& words, SettingsStorage& storage);

// The detect command's lines of --help, with every method's word and options.
QString detectHelpText();

} // namespace vizeru::cli
