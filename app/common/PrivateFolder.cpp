/*
 * Creates a folder if needed, then checks whatever stands at the path, new or old.
 */
#include "common/PrivateFolder.h"

#include "common/Log.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vizeru {

bool ensurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        logLine(QStringLiteral("Cannot create the private folder, path = '%1'").arg(path));
        return false;
    }
    struct stat st
    {
    };
    // lstat does not follow links, so a link to a folder fails S_ISDIR. Mode 0750 fails too, since
    // 0750 & 077 leaves 050.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        logLine(
            QStringLiteral("Refusing a private folder that is not this user's alone, path = '%1'").arg(path));
        return false;
    }
    return true;
}

} // namespace vizeru
