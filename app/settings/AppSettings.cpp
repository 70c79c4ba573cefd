/*
 * Derives the list of scan extensions from the settings and gives the enum options the names under
 * which they are stored. Insertion order is kept throughout, with the first occurrence of a
 * duplicate deciding its place.
 */
#include "settings/AppSettings.h"

namespace vizeru {

QStringList AppSettings::effectiveFormats() const
{
    QStringList formats;
    for (const QString& f : selected_formats)
        addToOrderedSet(formats, f);
    const QString custom = custom_formats.trimmed();
    if (custom_formats_enabled && !custom.isEmpty()) {
        const QStringList pieces = custom.split(QLatin1Char(','));
        for (const QString& raw : pieces) {
            // Only custom pieces are normalised; selected formats are taken as they stand. "MP4,
            // .mkv,,mp4" adds ".mp4" and ".mkv": the empty piece is skipped and the repeat is
            // dropped.
            QString piece = raw.trimmed().toLower();
            if (piece.isEmpty())
                continue;
            if (!piece.startsWith(QLatin1Char('.')))
                piece.prepend(QLatin1Char('.'));
            addToOrderedSet(formats, piece);
        }
    }
    return formats;
}

QString themeModeName(ThemeMode mode)
{
    return mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

QString localeName(AppLocale locale)
{
    return locale == AppLocale::zh ? QStringLiteral("zh") : QStringLiteral("en");
}

QString audioFingerprintModeName(AudioFingerprintMode mode)
{
    return mode == AudioFingerprintMode::fast120 ? QStringLiteral("fast120") : QStringLiteral("chunked");
}

void addToOrderedSet(QStringList& set, const QString& value)
{
    if (!set.contains(value))
        set.append(value);
}

} // namespace vizeru
