#include "common/SavePath.h"

namespace vizeru {

QString withDefaultExtension(const QString& path, const QString& extension)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    // A leading dot names a hidden file, not an extension; a trailing one holds none.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < name.size() - 1)
        return path;
    if (name.isEmpty())
        return path;
    return name.endsWith(QLatin1Char('.')) ? path + extension : path + QLatin1Char('.') + extension;
}

} // namespace vizeru
