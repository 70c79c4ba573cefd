/*
 * Writes files through writeFileAtomically in temporary folders and inspects what is on disk
 * afterwards. The first suite runs once per Durability value and covers replacement, failed writes
 * and leftovers. The second takes a layout function per case, writes through the symbolic link it
 * planted and looks for the content in the real file. The last two tests cover permission bits and
 * targets such as pipes and devices. The function returns an optional error text, so a false
 * result means success throughout.
 */
#include "common/AtomicFile.h"
#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace vizeru;
using vizeru::test::readFile;

class AtomicFile : public ::testing::TestWithParam<Durability>
{
};

// Success and failure share one folder, so the listing at the end also proves that the two failed
// writes left nothing beside the one good file.
TEST_P(AtomicFile, ReplacesWholeAndLeavesNothingBehindOnFailure)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/settings.json");
    // The first content is longer than the second, so overwriting in place without truncation
    // would leave a visible tail after "second".
    ASSERT_FALSE(writeFileAtomically(path, "first version, longer", GetParam()));
    ASSERT_FALSE(writeFileAtomically(path, "second", GetParam()));
    EXPECT_EQ(readFile(path), QByteArray("second"));
    // Three bits are looked at: read for others and write for the owner must be set, execute for
    // the owner must not. 0644 passes, while 0600 fails on the read bit.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOwner | QFile::ExeOwner),
              QFile::ReadOther | QFile::WriteOwner)
        << "a new file gets the usual permissions, not the temporary file's 0600";

    // The target is a folder: the rename fails, the folder stays, no temporary file remains.
    const QString blocked = dir.path() + QStringLiteral("/blocked");
    // The inner folder makes the target non-empty, so it could not be cleared away as an empty
    // folder either.
    QDir().mkpath(blocked + QStringLiteral("/inner"));
    const auto error = writeFileAtomically(blocked, "x", GetParam());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(QStringLiteral("Cannot write file, path = '"))) << error->toStdString();
    EXPECT_TRUE(QFileInfo(blocked).isDir());

    // With no parent folder the write fails at an earlier step than the rename, which is why the
    // expected text differs from the one above.
    const auto missingFolder =
        writeFileAtomically(dir.path() + QStringLiteral("/no/such/file"), "x", GetParam());
    ASSERT_TRUE(missingFolder);
    EXPECT_TRUE(missingFolder->startsWith(QStringLiteral("Cannot open file")))
        << missingFolder->toStdString();

    // Hidden files are listed too, because a temporary file may start with a dot. The blocked
    // folder does not show up, since only files are asked for.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("settings.json")});
}

INSTANTIATE_TEST_SUITE_P(Modes, AtomicFile, ::testing::Values(Durability::synced, Durability::renamedOnly));

// How the target of a write is laid out before it; the write must land in the real file.
struct LinkCase
{
    // Becomes the suffix of the test's name, so it must be unique and consist of letters, digits
    // or underscores.
    const char* name;
    // Creates the layout under dir; returns the path written to and the file that must
    // hold the content afterwards.
    std::function<std::pair<QString, QString>(const QString& dir)> layout;
};

class AtomicFileLinks : public ::testing::TestWithParam<LinkCase>
{
};

// The leftover check goes by name: a last dot followed by exactly six characters, as in
// settings.json.Ab12Cd, counts as a temporary file. The layouts' own names end in json, four
// characters, or have no dot, so a new layout must avoid six-character extensions.
TEST_P(AtomicFileLinks, WritesThroughTheLinkAndKeepsIt)
{
    QTemporaryDir dir;
    const auto [written, real] = GetParam().layout(dir.path());
    // Link state and target are noted before the write, because a write that replaced the link
    // would destroy what they are compared with.
    const bool linked = QFileInfo(written).isSymLink();
    const QString linkTarget = QFileInfo(written).symLinkTarget();

    ASSERT_FALSE(writeFileAtomically(written, "new content"));
    EXPECT_EQ(readFile(real), QByteArray("new content"));
    if (linked) {
        EXPECT_TRUE(QFileInfo(written).isSymLink()) << "the link is not replaced by a plain file";
        EXPECT_EQ(QFileInfo(written).symLinkTarget(), linkTarget);
    }
    // Nothing but the files of the layout remains in either folder.
    for (const QString& folder : {QFileInfo(written).absolutePath(), QFileInfo(real).absolutePath()})
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            EXPECT_FALSE(name.contains(QLatin1Char('.')) && name.section(QLatin1Char('.'), -1).size() == 6)
                << "temporary file left: " << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AtomicFileLinks,
    ::testing::Values(
        LinkCase{"absoluteLink",
                 [](const QString& dir) {
                     QDir().mkpath(dir + QStringLiteral("/real"));
                     vizeru::test::writeFile(dir + QStringLiteral("/real/settings.json"), "old");
                     QFile::link(dir + QStringLiteral("/real/settings.json"),
                                 dir + QStringLiteral("/link.json"));
                     return std::pair{dir + QStringLiteral("/link.json"),
                                      dir + QStringLiteral("/real/settings.json")};
                 }},
        LinkCase{
            "relativeLinkChain",
            [](const QString& dir) {
                // The real folder is not made here; this layout relies on the writeFile helper to
                // create it.
                vizeru::test::writeFile(dir + QStringLiteral("/real/settings.json"), "old");
                // The chain runs two -> a/one -> ../real/settings.json. The last step is relative
                // to the folder a, so resolving it against the folder of "two" would point outside
                // the temporary folder.
                QDir().mkpath(dir + QStringLiteral("/a"));
                ::symlink("../real/settings.json",
                          QFile::encodeName(dir + QStringLiteral("/a/one")).constData());
                ::symlink("a/one", QFile::encodeName(dir + QStringLiteral("/two")).constData());
                return std::pair{dir + QStringLiteral("/two"), dir + QStringLiteral("/real/settings.json")};
            }},
        LinkCase{
            "danglingLinkCreatesTarget",
            [](const QString& dir) {
                // Only the folder of the target exists; the file itself has to be created by the
                // write through the link.
                QDir().mkpath(dir + QStringLiteral("/real"));
                QFile::link(dir + QStringLiteral("/real/new.json"), dir + QStringLiteral("/link.json"));
                return std::pair{dir + QStringLiteral("/link.json"), dir + QStringLiteral("/real/new.json")};
            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AtomicFileModes, AnExistingFileKeepsItsPermissions)
{
    QTemporaryDir dir;
    // The modes are one tighter than usual, one with group access, one executable and one
    // read-only. 0444 can still be replaced, since a rename needs write access to the folder and
    // not to the old file.
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755), mode_t(0444)}) {
        const QString path = dir.path() + QStringLiteral("/file-%1").arg(mode, 0, 8);
        vizeru::test::writeFile(path, "old");
        // Set with chmod because, unlike a mode given at creation, it is not reduced by the umask.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        ASSERT_FALSE(writeFileAtomically(path, "new"));
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
        // bits.
        EXPECT_EQ(st.st_mode & 07777, mode) << "mode " << std::oct << mode;
        EXPECT_EQ(readFile(path), QByteArray("new"));
    }
}

TEST(AtomicFileModes, ATargetThatIsNoRegularFileIsRefused)
{
    QTemporaryDir dir;
    const QString fifo = dir.path() + QStringLiteral("/fifo");
    // A plain blocking open of a pipe for writing waits for a reader, so a missing type check
    // could hang here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString toNull = dir.path() + QStringLiteral("/null-link");
    // The link itself lies in the temporary folder, so the type check has to look at what it
    // resolves to.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), toNull));
    for (const QString& path : {fifo, toNull}) {
        const auto error = writeFileAtomically(path, "x");
        ASSERT_TRUE(error) << path.toStdString();
        EXPECT_TRUE(error->contains(QStringLiteral("not a regular file"))) << error->toStdString();
    }
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_TRUE(QFileInfo(toNull).isSymLink());
    // The pipe and the link are the two entries. Without the System filter QDir would leave the
    // pipe out and the count would be wrong.
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                  .size(),
              2);
}
