#include "settings/AppPaths.h"

#include "common/Log.h"
#include "common/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vizeru {

namespace {

// The account's home from the password database, for a process started without HOME.
QString accountHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir || found->pw_dir[0] != '/')
        return {};
    return QDir::cleanPath(QFile::decodeName(found->pw_dir));
}

} // namespace

// Last resort without any home: a folder of this user alone in the temporary folder. A shared
// name there could be created first by someone else, so it must be ours, a real folder, and
// closed to others; otherwise there is no folder at all.
QString privateFolderIn(const QString& parent)
{
    const QString folder = parent + QStringLiteral("/VantrelVizeru-%1").arg(::getuid());
    return ensurePrivateFolder(folder) ? folder : QString();
}

namespace {

QString baseFolder()
{
    const QString data = userDataHome();
    if (!data.isEmpty())
        return data;
    const QString home = accountHome();
    if (!home.isEmpty())
        return home + QStringLiteral("/.local/share");
    return privateFolderIn(QDir::tempPath());
}

QString inBase(const char* name)
{
    const QString base = baseFolder();
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + QLatin1String(name);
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
    return inBase("VantrelVizeruCache");
}

QString modelsBasePath()
{
    return inBase("VantrelVizeruModels");
}

} // namespace vizeru
