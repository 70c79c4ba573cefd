/*
 * Finds an item in the Trash by the path it was deleted from and moves it back without overwriting
 * anything. restoreFromTrash asks findTrashEntry, which goes through the folders from
 * trashFoldersFor, reads their info files with parseTrashInfo and keeps the latest match whose
 * item is still there. The move comes next, and the info file is removed only after it succeeds,
 * so a failed restore leaves the entry to be found again.
 */
#include "platform/TrashRestore.h"

#include "common/BoundedFile.h"
#include "common/Log.h"
#include "settings/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
// Defined here for C library headers that lack the name; the value is the kernel's flag.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace vizeru {

namespace {

constexpr qint64 kInfoFileLimit = 64 * 1024;

// lstat does not follow links, so a dangling link counts as occupying its place. Any error other
// than ENOENT, such as a folder that may not be searched, also counts as occupied, since absence
// was not shown.
bool occupied(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

// The top folder of the file system the path is on (the path's folder may be gone: its nearest
// existing ancestor tells).
QString topFolderOf(const QString& path)
{
    QDir dir = QFileInfo(path).absoluteDir();
    while (!dir.exists() && !dir.isRoot())
        if (!dir.cdUp())
            break;
    // An empty result makes trashFoldersFor leave out the folders at the top of the file system.
    const QStorageInfo storage(dir.absolutePath());
    return storage.isValid() ? storage.rootPath() : QString();
}

QString errorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Moves without ever replacing: the kernel refuses when the target exists. A file system
// without that kind of rename gets a hard link and an unlink, which refuse a taken place too.
RestoreOutcome moveWithoutReplacing(const QString& from, const QString& to)
{
    // The system calls need the name in the file system's encoding, not UTF-16.
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return RestoreOutcome::restored;
    if (errno == EEXIST)
        return RestoreOutcome::placeTaken;
    // Only these errors mean that this kind of rename is not available. Others, such as a move
    // across file systems, go straight to the failure below.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        if (::link(src.constData(), dst.constData()) == 0) {
            // The item is already back under its old name, so a failed unlink is only logged and
            // the result stays restored.
            if (::unlink(src.constData()) != 0)
                logLine(QStringLiteral("Restored '%1', but its copy in the Trash stays (%2)")
                            .arg(to, errorText()));
            return RestoreOutcome::restored;
        }
        if (errno == EEXIST)
            return RestoreOutcome::placeTaken;
    }
    logLine(QStringLiteral("Could not restore '%1' from the Trash (%2)").arg(to, errorText()));
    return RestoreOutcome::failed;
}

} // namespace

// Gives the places to search, home Trash first, whether or not they exist. For user id 1000 and
// top folder /mnt/usb the others are /mnt/usb/.Trash/1000 and /mnt/usb/.Trash-1000.
QStringList trashFoldersFor(const QString& originalPath)
{
    QStringList folders;
    const QString dataHome = userDataHome();
    if (!dataHome.isEmpty())
        folders << QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
    const QString top = topFolderOf(originalPath);
    if (!top.isEmpty()) {
        const QString uid = QString::number(::getuid());
        for (const QString& folder : {QDir(top).filePath(QStringLiteral(".Trash/") + uid),
                                      QDir(top).filePath(QStringLiteral(".Trash-") + uid)})
            if (!folders.contains(QDir::cleanPath(folder)))
                folders << QDir::cleanPath(folder);
    }
    return folders;
}

// Reads only the [Trash Info] section. Without a path there is no entry, but a missing or
// unreadable date just leaves deletedAt invalid. infoPath and trashedPath are left for
// findTrashEntry to fill in.
std::optional<TrashEntry> parseTrashInfo(const QByteArray& text, const QString& topFolder)
{
    bool inSection = false;
    std::optional<QString> path;
    QDateTime date;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Any other section header switches reading off again.
            inSection = line == "[Trash Info]";
            continue;
        }
        if (!inSection)
            continue;
        // The first Path line wins. With top folder /mnt/usb, "Path=docs/a%20b.txt" becomes
        // /mnt/usb/docs/a b.txt. Trimming comes before decoding, so encoded spaces at the ends of
        // a name survive.
        if (line.startsWith("Path=") && !path) {
            const QString decoded = QUrl::fromPercentEncoding(line.mid(5));
            if (decoded.isEmpty())
                return std::nullopt;
            path = QDir::isAbsolutePath(decoded) ? QDir::cleanPath(decoded)
                                                 : QDir::cleanPath(QDir(topFolder).filePath(decoded));
        } else if (line.startsWith("DeletionDate=") && !date.isValid()) {
            date = QDateTime::fromString(QString::fromLatin1(line.mid(13)), Qt::ISODate);
        }
    }
    if (!path)
        return std::nullopt;
    TrashEntry entry;
    entry.originalPath = *path;
    entry.deletedAt = date;
    return entry;
}

std::optional<TrashEntry> findTrashEntry(const QString& originalPath)
{
    // Cleaned in the same way as the paths from parseTrashInfo, because the two are compared as
    // plain strings.
    const QString wanted = QDir::cleanPath(QFileInfo(originalPath).absoluteFilePath());
    const QString top = topFolderOf(wanted);
    // Every naming of a second item of the same name keeps the start of the name.
    const QString prefix = QFileInfo(wanted).baseName();
    std::optional<TrashEntry> best;
    for (const QString& trash : trashFoldersFor(wanted)) {
        const QDir info(trash + QStringLiteral("/info"));
        const QStringList names =
            info.entryList({QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden, QDir::Name);
        // The home Trash gives absolute paths; a top folder's may be relative to that folder.
        const bool inTopFolder = !trash.startsWith(QDir::cleanPath(userDataHome()) + QLatin1Char('/'));
        for (const QString& name : names) {
            // Only a cheap filter that saves reading unrelated info files; the comparison of the
            // full original path decides. For a.tar.gz the prefix is "a", and for .profile it is
            // empty, so every name passes.
            if (!name.startsWith(prefix))
                continue;
            const QString infoPath = info.filePath(name);
            const BoundedRead read = readBoundedFile(infoPath, kInfoFileLimit);
            if (!read.ok())
                continue;
            std::optional<TrashEntry> entry =
                parseTrashInfo(read.content, inTopFolder ? top : QStringLiteral("/"));
            if (!entry || entry->originalPath != wanted)
                continue;
            entry->infoPath = infoPath;
            // The item has the info file's name without the suffix: info/a.txt.trashinfo belongs
            // to files/a.txt.
            entry->trashedPath = trash + QStringLiteral("/files/") + name.chopped(int(strlen(".trashinfo")));
            if (!occupied(entry->trashedPath))
                continue; // an info file whose item is gone
            // The latest deletion wins, and among equal dates the one examined last. An undated
            // entry does not displace a dated one, but an undated best gives way to whatever match
            // comes next.
            if (!best || !best->deletedAt.isValid() ||
                (entry->deletedAt.isValid() && entry->deletedAt >= best->deletedAt))
                best = std::move(entry);
        }
    }
    return best;
}

RestoreOutcome restoreFromTrash(const QString& originalPath)
{
    const std::optional<TrashEntry> entry = findTrashEntry(originalPath);
    if (!entry)
        return RestoreOutcome::notInTrash;
    // Checked before any folder is created. The move refuses a taken place as well, which covers a
    // file that appears in between.
    if (occupied(entry->originalPath))
        return RestoreOutcome::placeTaken;
    // The original folder may have been deleted since. If it cannot be created, the move fails and
    // reports that.
    QDir().mkpath(QFileInfo(entry->originalPath).absolutePath());
    const RestoreOutcome outcome = moveWithoutReplacing(entry->trashedPath, entry->originalPath);
    if (outcome == RestoreOutcome::restored && !QFile::remove(entry->infoPath))
        logLine(QStringLiteral("Restored '%1', but its Trash info file stays").arg(entry->originalPath));
    return outcome;
}

} // namespace vizeru
