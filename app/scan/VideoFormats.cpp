/*
 * Turns typed extensions into the ".ext" form and merges them with the selected formats.
 */
#include "scan/VideoFormats.h"

#include "settings/AppSettings.h"

namespace vizeru {

QStringList customExtensions(bool enabled, const QString& text)
{
    QStringList extensions;
    const QString trimmed = text.trimmed();
    if (!enabled || trimmed.isEmpty())
        return extensions;
    for (const QString& piece : trimmed.split(QLatin1Char(','))) {
        QString extension = piece.trimmed().toLower();
        if (extension.isEmpty())
            continue;
        // " MP4, .mkv," becomes ".mp4" and ".mkv". Repeats are kept here; scanExtensions drops
        // them when merging.
        if (!extension.startsWith(QLatin1Char('.')))
            extension.prepend(QLatin1Char('.'));
        extensions << extension;
    }
    return extensions;
}

QStringList scanExtensions(const QStringList& selected, const QStringList& custom)
{
    // The selection comes first and keeps its order.
    QStringList extensions = selected;
    for (const QString& extension : custom)
        addToOrderedSet(extensions, extension);
    return extensions;
}

} // namespace vizeru
