#include "platform/Trash.h"

#include "settings/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vizeru {

namespace {

// Qt reports success even when it had to improvise a trash folder (for example in the
// current folder when the data folder is missing), so the place is checked.
bool isInTrashFolder(const QString& trashedPath)
{
    const QFileInfo item(trashedPath);
    const QDir files = item.dir();
    if (files.dirName() != QLatin1String("files"))
        return false;
    QDir trash = files;
    trash.cdUp();
    const QString name = trash.dirName();
    if (trash.absolutePath() == QDir::cleanPath(userDataHome() + QStringLiteral("/Trash")))
        return true;
    if (name.startsWith(QLatin1String(".Trash-")))
        return true;
    QDir parent = trash;
    parent.cdUp();
    return parent.dirName() == QLatin1String(".Trash");
}

} // namespace

bool moveToTrash(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo(absolute).exists() && !QFileInfo(absolute).isSymLink())
        return false;
    const QString dataHome = userDataHome();
    if (!dataHome.isEmpty())
        QDir().mkpath(dataHome);
    QString trashed;
    if (!QFile::moveToTrash(absolute, &trashed))
        return false;
    if (isInTrashFolder(trashed))
        return true;
    // Not a real Trash: put the item back where it was and report failure.
    QFile::rename(trashed, absolute);
    return false;
}

} // namespace vizeru
