/*
 * Builds the record of one found file, deriving name and lower-case extension from its path.
 */
#include "scan/VideoFile.h"

#include "common/FileSize.h"
#include "scan/Paths.h"

namespace vizeru {

qint64 VideoFile::modifiedMs() const
{
    qint64 ms = modifiedUs / 1000;
    // Division truncates towards zero: -1 gives 0 and is stepped down to -1, while -1000 is exact.
    if (modifiedUs % 1000 < 0)
        --ms;
    return ms;
}

QString VideoFile::toString() const
{
    return QStringLiteral("VideoFile(path: ") + path + QStringLiteral(", size: ") + formatFileSize(size) +
           QLatin1Char(')');
}

VideoFile makeVideoFile(const QString& path, qint64 size, qint64 modifiedUs)
{
    const QString name = pathBaseName(path);
    return VideoFile{path, name, pathExtension(name).toLower(), size, modifiedUs};
}

} // namespace vizeru
