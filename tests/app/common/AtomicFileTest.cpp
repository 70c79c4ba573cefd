#include "common/AtomicFile.h"
#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vizeru;
using vizeru::test::readFile;

class AtomicFile : public ::testing::TestWithParam<Durability>
{
};

TEST_P(AtomicFile, ReplacesWholeAndLeavesNothingBehindOnFailure)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/settings.json");
    ASSERT_FALSE(writeFileAtomically(path, "first version, longer", GetParam()));
    ASSERT_FALSE(writeFileAtomically(path, "second", GetParam()));
    EXPECT_EQ(readFile(path), QByteArray("second"));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOwner | QFile::ExeOwner),
              QFile::ReadOther | QFile::WriteOwner)
        << "a new file gets the usual permissions, not the temporary file's 0600";

    // The target is a folder: the rename fails, the folder stays, no temporary file remains.
    const QString blocked = dir.path() + QStringLiteral("/blocked");
    QDir().mkpath(blocked + QStringLiteral("/inner"));
    const auto error = writeFileAtomically(blocked, "x", GetParam());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(QStringLiteral("Cannot write file, path = '"))) << error->toStdString();
    EXPECT_TRUE(QFileInfo(blocked).isDir());

    const auto missingFolder =
        writeFileAtomically(dir.path() + QStringLiteral("/no/such/file"), "x", GetParam());
    ASSERT_TRUE(missingFolder);
    EXPECT_TRUE(missingFolder->startsWith(QStringLiteral("Cannot open file")))
        << missingFolder->toStdString();

    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("settings.json")});
}

INSTANTIATE_TEST_SUITE_P(Modes, AtomicFile, ::testing::Values(Durability::synced, Durability::renamedOnly));
