/*
 * Table-driven checks of the path string helpers: normal form, comparison key, containment under a
 * root, and name with extension. Inputs are literals and no files are created, so Windows and
 * POSIX forms are tested side by side.
 */
#include "scan/Paths.h"

#include <gtest/gtest.h>

using namespace vizeru;

TEST(Paths, NormalizePath)
{
    // ".." cannot climb above "/" or "C:\", but a relative path keeps what it cannot cancel: in
    // "../a/../../b" the second ".." removes "a" and the third stays, giving "../../b". A path
    // that cancels out completely becomes ".", not an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"a/./b/../c/", "a/c"},
        {"/Users/x/../y", "/Users/y"},
        {"/Users//x///y/", "/Users/x/y"},
        {"/..", "/"},
        {"/", "/"},
        {"", "."},
        {".", "."},
        {"./", "."},
        {"../a/../../b", "../../b"},
        {"a/..", "."},
        {"videos", "videos"},
        // Names that only start with dots are ordinary; "." and ".." at the end still count.
        {"/a/.hidden/..x/.../b", "/a/.hidden/..x/.../b"},
        {"/a/b/.", "/a/b"},
        {"a/b/..", "a"},
        {"/a\\b/c", "/a\\b/c"}, // a backslash is an ordinary character in POSIX names
        {"C:\\Users\\x\\..\\y\\", "C:\\Users\\y"},
        {"c:/Videos/./a//b", "c:\\Videos\\a\\b"},
        {"C:\\..", "C:\\"},
        {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(normalizePath(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
}

TEST(Paths, CompareKeyAndUnderRoot)
{
    // Only the drive path is lowered and given forward slashes; the POSIX path keeps its case.
    EXPECT_EQ(pathCompareKey(QStringLiteral("C:\\Videos\\A.MP4")), QStringLiteral("c:/videos/a.mp4"));
    EXPECT_EQ(pathCompareKey(QStringLiteral("/Videos/A.MP4")), QStringLiteral("/Videos/A.MP4"));

    struct Case
    {
        const char* file;
        const char* root;
        bool under;
    };
    // The root counts as under itself, and ".." is resolved before comparing: "/m/../x/a.mp4" is
    // really "/x/a.mp4".
    const Case cases[] = {
        {"/m/a.mp4", "/m", true},
        {"/m/a.mp4", "/m/", true},
        {"/m", "/m", true},
        {"/media/a.mp4", "/m", false}, // a shared prefix is not a parent folder
        {"/m/../x/a.mp4", "/m", false},
        {"/M/a.mp4", "/m", false}, // POSIX paths keep their case
        {"/a.mp4", "/", true},
        {"C:\\Movies\\a.mp4", "c:/movies", true},
        {"C:\\Movies2\\a.mp4", "C:\\Movies", false},
        {"videos/a.mp4", "videos", true},
        {"a.mp4", ".", true}, // the current folder holds every relative path below it
        {"../a.mp4", ".", false},
        {"/abs/a.mp4", ".", false},
        {"../x/a.mp4", "..", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isUnderRoot(QString::fromUtf8(c.file), QString::fromUtf8(c.root)), c.under)
            << c.file << " under " << c.root;
}

TEST(Paths, NameAndExtension)
{
    // The extension starts at the last dot unless that dot opens the name, so ".mp4" has none
    // while "..mp4" has ".mp4". Case is kept.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/v/Clip.MP4", "Clip.MP4", ".MP4"},
        {"/v/movie.backup.mkv", "movie.backup.mkv", ".mkv"},
        {"/v/.mp4", ".mp4", ""},
        {"/v/noext", "noext", ""},
        {"/v/..mp4", "..mp4", ".mp4"},
        {"/v/trailing.", "trailing.", "."},
        {"/v/.hidden/x.mov", "x.mov", ".mov"},
        {"plain.avi", "plain.avi", ".avi"},
    };
    for (const auto& [path, name, ext] : cases) {
        const QString base = pathBaseName(QString::fromUtf8(path));
        EXPECT_EQ(base, QString::fromUtf8(name)) << path;
        EXPECT_EQ(pathExtension(base), QString::fromUtf8(ext)) << path;
    }
}
