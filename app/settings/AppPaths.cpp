#include "settings/AppPaths.h"

#include <QDir>
#include <QtGlobal>

namespace vizeru {

namespace {
QString baseFolder()
{
    const QString data = userDataHome();
    return data.isEmpty() ? QDir::tempPath() : data;
}
} // namespace

QString userDataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return {};
    // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::cleanPath(home + QStringLiteral("/.local/share"));
}

QString applicationCacheRootPath()
{
    return baseFolder() + QStringLiteral("/VantrelVizeruCache");
}

QString modelsBasePath()
{
    return baseFolder() + QStringLiteral("/VantrelVizeruModels");
}

} // namespace vizeru
