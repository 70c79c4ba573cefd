// Putting trashed files back: the info files of the freedesktop Trash say where from, the newest
// deletion of a path is the one restored, and nothing at the original place is ever replaced.
#include "platform/TrashRestore.h"
#include "TestEnv.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using namespace vizeru;
using vizeru::test::readFile;
using vizeru::test::ScopedHome;
using vizeru::test::writeFile;

// Feeds info texts straight to the parser, without touching the disk.
TEST(TrashRestore, InfoFilesAreRead)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        // The folder a relative Path is joined to: "/media/disk" and "Movies/x.mkv" give
        // "/media/disk/Movies/x.mkv". An absolute Path ignores it.
        QString top;
        // Empty when the text must yield no entry at all.
        std::optional<QString> path;
        // Left invalid where the text has no date; a missing date alone does not void an entry.
        QDateTime date;
    };
    const QDateTime noon(QDate(2026, 12, 18), QTime(12, 0, 5));
    // In the first case %E8%A7%86 is one character in UTF-8, so the escapes must be turned into
    // bytes before the bytes are read as text.
    const Case cases[] = {
        {"absolute, escaped",
         "[Trash Info]\nPath=/home/u/a%20b%20%E8%A7%86%E9%A2%91.mp4\nDeletionDate=2026-12-18T12:00:05\n", "/",
         QStringLiteral("/home/u/a b 视频.mp4"), noon},
        {"relative to the top folder", "[Trash Info]\nPath=Movies/x.mkv\nDeletionDate=2026-12-18T12:00:05\n",
         "/media/disk", QStringLiteral("/media/disk/Movies/x.mkv"), noon},
        {"blank lines and spaces, no date", "\n[Trash Info]\r\n  Path=/v/y.mp4  \r\n", "/",
         QStringLiteral("/v/y.mp4"), QDateTime()},
        {"a path outside the section", "Path=/v/z.mp4\n[Other]\nPath=/v/w.mp4\n", "/", std::nullopt,
         QDateTime()},
        {"no path", "[Trash Info]\nDeletionDate=2026-12-18T12:00:05\n", "/", std::nullopt, QDateTime()},
        {"an empty path", "[Trash Info]\nPath=\n", "/", std::nullopt, QDateTime()},
    };
    for (const Case& c : cases) {
        const std::optional<TrashEntry> entry = parseTrashInfo(c.text, c.top);
        // Stops on a mismatch, so the expected path can be dereferenced below whenever there is an
        // entry.
        ASSERT_EQ(entry.has_value(), c.path.has_value()) << c.name;
        if (!entry)
            continue;
        EXPECT_EQ(entry->originalPath, *c.path) << c.name;
        EXPECT_EQ(entry->deletedAt, c.date) << c.name;
    }
}

TEST(TrashRestore, AFileComesBackAndItsTrashEntryGoes)
{
    ScopedHome home;
    const QString video = home.home() + QStringLiteral("/Movies/a b 视频.mp4");
    writeFile(video, "first");
    ASSERT_TRUE(moveToTrash(video));
    const QString trashed = home.dataHome() + QStringLiteral("/Trash/files/a b 视频.mp4");
    const QString info = home.dataHome() + QStringLiteral("/Trash/info/a b 视频.mp4.trashinfo");
    ASSERT_TRUE(QFileInfo::exists(info));
    // Only membership is checked, since the list may name other Trash folders too.
    EXPECT_TRUE(trashFoldersFor(video).contains(home.dataHome() + QStringLiteral("/Trash")));

    EXPECT_EQ(restoreFromTrash(video), RestoreOutcome::restored);
    EXPECT_EQ(readFile(video), QByteArray("first"));
    EXPECT_FALSE(QFileInfo::exists(trashed));
    // The info file must go with the item, or a later restore would find an entry with nothing
    // behind it.
    EXPECT_FALSE(QFileInfo::exists(info));
    EXPECT_EQ(restoreFromTrash(video), RestoreOutcome::notInTrash) << "nothing left to restore";

    // Trashed again, its folder removed meanwhile: the folder is made again.
    ASSERT_TRUE(moveToTrash(video));
    // The trashed video was the only thing in this folder, so the restore has to recreate the
    // parent before moving the file back.
    ASSERT_TRUE(QDir(home.home() + QStringLiteral("/Movies")).removeRecursively());
    EXPECT_EQ(restoreFromTrash(video), RestoreOutcome::restored);
    EXPECT_EQ(readFile(video), QByteArray("first"));
}

TEST(TrashRestore, TheNewestDeletionOfAPathComesBack)
{
    ScopedHome home;
    const QString video = home.home() + QStringLiteral("/clip.mp4");
    writeFile(video, "older");
    ASSERT_TRUE(moveToTrash(video));
    // Info files tell time to the second.
    QThread::msleep(1100);
    // The pause exceeds a second, so the stamps must differ: a first deletion at 10.9 s is written
    // as 10, the second, at 12.0 s or later, as 12.
    writeFile(video, "newer");
    ASSERT_TRUE(moveToTrash(video));
    // Both deletions share one original path and file name, yet each keeps its own info file; the
    // second has not replaced the first.
    EXPECT_EQ(QDir(home.dataHome() + QStringLiteral("/Trash/info")).entryList(QDir::Files).size(), 2);

    EXPECT_EQ(restoreFromTrash(video), RestoreOutcome::restored);
    EXPECT_EQ(readFile(video), QByteArray("newer"));
    // Only the restored entry is gone; the older deletion stays in the Trash.
    EXPECT_EQ(QDir(home.dataHome() + QStringLiteral("/Trash/info")).entryList(QDir::Files).size(), 1);
}

TEST(TrashRestore, ATakenPlaceIsNeverOverwritten)
{
    ScopedHome home;
    const QString video = home.home() + QStringLiteral("/clip.mp4");
    writeFile(video, "trashed");
    ASSERT_TRUE(moveToTrash(video));
    const QString trashed = home.dataHome() + QStringLiteral("/Trash/files/clip.mp4");

    struct Case
    {
        const char* name;
        // Run inside the loop rather than while the table is built, because all the cases occupy
        // the same path.
        std::function<void()> takePlace;
    };
    // The dangling link is the subtle case: QFileInfo::exists follows links and reports false for
    // it, so a check by that alone would take the place for free.
    const Case cases[] = {
        {"a new file", [&] { writeFile(video, "new"); }},
        {"a folder", [&] { QDir().mkpath(video); }},
        {"a dangling link", [&] { QFile::link(home.home() + QStringLiteral("/nowhere"), video); }},
    };
    for (const Case& c : cases) {
        c.takePlace();
        EXPECT_EQ(restoreFromTrash(video), RestoreOutcome::placeTaken) << c.name;
        // A refused restore must leave both the item and its info file, or the next attempt would
        // have nothing to work from.
        EXPECT_EQ(readFile(trashed), QByteArray("trashed")) << c.name << ": still in the Trash";
        EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash/info/clip.mp4.trashinfo")));
        const QFileInfo place(video);
        // The link test is needed because isFile follows links and is false for a dangling one.
        // Each round must clear the place, or the next case and the final restore would meet the
        // leftovers.
        if (place.isSymLink() || place.isFile())
            QFile::remove(video);
        else
            QDir(video).removeRecursively();
    }
    // Three refusals in a row have not used up the entry.
    EXPECT_EQ(restoreFromTrash(video), RestoreOutcome::restored) << "once the place is free";
    EXPECT_EQ(readFile(video), QByteArray("trashed"));
}
