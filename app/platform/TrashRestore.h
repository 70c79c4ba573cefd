#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace vizeru {

// One item of a freedesktop Trash: the file kept there, its info file, and where it came from.
struct TrashEntry
{
    QString trashedPath;  // <trash>/files/<name>
    QString infoPath;     // <trash>/info/<name>.trashinfo
    QString originalPath; // absolute
    QDateTime deletedAt;  // local time, to the second; invalid when the info file gave none
};

// The Trash folders a file at this path may have gone to: the home Trash ($XDG_DATA_HOME/Trash)
// and, on another file system, the top folder's .Trash/<uid> and .Trash-<uid>.
QStringList trashFoldersFor(const QString& originalPath);

// The newest entry of those Trash folders that came from the path (the one a deletion just made).
std::optional<TrashEntry> findTrashEntry(const QString& originalPath);

// An info file's text: the original path (relative paths taken below topFolder) and the date.
std::optional<TrashEntry> parseTrashInfo(const QByteArray& text, const QString& topFolder);

enum class RestoreOutcome
{
    restored,
    notInTrash, // no entry came from that path (emptied, or restored by someone else)
    placeTaken, // something is at the original path now: nothing was overwritten
    failed,     // the move itself failed (the reason is logged)
};

// Puts the newest Trash entry of the path back where it was and removes its info file. Never
// replaces anything: a place that is taken, even at the last moment, leaves the file in the Trash.
// A folder that is gone is made again.
RestoreOutcome restoreFromTrash(const QString& originalPath);

} // namespace vizeru
