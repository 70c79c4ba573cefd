/*
 * Holds what the commands share: argument parsing, output, format selection and waits that a stop
 * signal can end. A signal travels from onStopSignal through a pipe to a QSocketNotifier, which
 * leaves the event loops from ordinary code; waitFor then returns false and the command can clean
 * up. installStopSignals needs an existing QCoreApplication, which owns the notifier.
 */
#include "CliSupport.h"

#include "scan/VideoFormats.h"
#include "settings/AppSettings.h"
#include "settings/SettingsStorage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace vizeru::cli {

// "--report=" yields an empty string, a missing option nullopt.
std::optional<QString> Arguments::value(const QString& name) const
{
    const auto it = values.constFind(name);
    if (it == values.constEnd())
        return std::nullopt;
    return *it;
}

Arguments parseArguments(const QStringList& words, const QStringList& valueOptions,
                         const QStringList& flagOptions)
{
    Arguments args;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        if (!w.startsWith(QStringLiteral("--")) || w == QStringLiteral("--")) {
            args.positional.append(w);
            continue;
        }
        QString name = w.mid(2);
        QString inlineValue;
        // The first "=" splits: "--report=a=b.txt" gives the name "report" and the value
        // "a=b.txt".
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        const bool hasInline = eq >= 0;
        if (hasInline) {
            inlineValue = name.mid(eq + 1);
            name = name.left(eq);
        }
        if (valueOptions.contains(name)) {
            if (hasInline) {
                args.values.insert(name, inlineValue);
                args.everyValue[name].append(inlineValue);
            } else if (i + 1 < words.size()) {
                // The next word is taken whatever it looks like: "--report --json" makes "--json"
                // the value and sets no flag.
                args.values.insert(name, words[++i]);
                args.everyValue[name].append(words[i]);
            } else {
                args.error = QStringLiteral("Option --%1 needs a value").arg(name);
                return args;
            }
        } else if (flagOptions.contains(name) && !hasInline) {
            args.flags.append(name);
        } else {
            // "--json=1" ends here too, as a flag takes no value.
            args.error = QStringLiteral("Unknown option --%1").arg(name);
            return args;
        }
    }
    return args;
}

namespace {

int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_stopSignal = 0;

// Runs between any two instructions, so it keeps to calls allowed in a signal handler. The flag is
// set before the write, so stopExitCode() is nonzero once the notifier wakes.
void onStopSignal(int signal)
{
    g_stopSignal = signal;
    // The default action again: a second signal is not delayed by a clean-up that hangs.
    std::signal(signal, SIG_DFL);
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

void installStopSignals()
{
    // On failure the default signal actions stay in place and a signal ends the process at once.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char byte;
        // Drains the pipe; O_NONBLOCK makes the read on an empty pipe fail instead of hanging
        // here.
        while (::read(g_signalPipe[0], &byte, 1) > 0) {
        }
        notifier->setEnabled(false);
        // Ends the main loop and every nested wait of the command.
        QCoreApplication::exit(stopExitCode());
    });
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// SIGINT (2) gives 130, SIGTERM (15) gives 143, no signal 0.
int stopExitCode()
{
    return g_stopSignal ? 128 + int(g_stopSignal) : 0;
}

bool waitFor(const std::function<void(std::function<void()> finish)>& start)
{
    if (g_stopSignal)
        return false;
    QEventLoop loop;
    // Shared, so that a late call after the wait has ended (and loop is gone) does nothing.
    auto finished = std::make_shared<bool>(false);
    auto* loopPointer = &loop;
    auto alive = std::make_shared<QEventLoop*>(loopPointer);
    start([finished, alive] {
        *finished = true;
        if (*alive)
            (*alive)->quit();
    });
    // start may have called finish already, and a quit() before exec() has no effect, so the loop
    // would never end. A signal arriving after this check still ends it, through the byte waiting
    // in the pipe.
    if (!*finished && !g_stopSignal)
        loop.exec();
    *alive = nullptr;
    return *finished;
}

void printOut(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void printOutBytes(std::string_view utf8)
{
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

void printErr(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

bool stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

// Passes the text off as the custom formats setting, so --formats follows the same rules as that
// setting.
QStringList parseFormats(const QString& text)
{
    AppSettings s;
    s.custom_formats_enabled = true;
    s.custom_formats = text;
    return s.effectiveFormats();
}

} // namespace vizeru::cli

namespace vizeru::cli {

// With no stored selection, all built-in formats are selected in a copy; the caller's settings and
// the storage stay unchanged.
QStringList defaultFormats(const SettingsStorage& storage, const AppSettings& settings)
{
    if (storage.get("selected_formats"))
        return settings.effectiveFormats();
    AppSettings firstStart = settings;
    firstStart.selected_formats = allBuiltInFormats();
    return firstStart.effectiveFormats();
}

} // namespace vizeru::cli
