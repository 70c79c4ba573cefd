#include "CliSupport.h"

#include "settings/AppSettings.h"

#include <QHash>
#include <cstdio>
#include <unistd.h>

namespace vizeru::cli {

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
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        const bool hasInline = eq >= 0;
        if (hasInline) {
            inlineValue = name.mid(eq + 1);
            name = name.left(eq);
        }
        if (valueOptions.contains(name)) {
            if (hasInline) {
                args.values.insert(name, inlineValue);
            } else if (i + 1 < words.size()) {
                args.values.insert(name, words[++i]);
            } else {
                args.error = QStringLiteral("Option --%1 needs a value").arg(name);
                return args;
            }
        } else if (flagOptions.contains(name) && !hasInline) {
            args.flags.append(name);
        } else {
            args.error = QStringLiteral("Unknown option --%1").arg(name);
            return args;
        }
    }
    return args;
}

void printOut(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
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

QStringList parseFormats(const QString& text)
{
    AppSettings s;
    s.custom_formats_enabled = true;
    s.custom_formats = text;
    return s.effectiveFormats();
}

} // namespace vizeru::cli
