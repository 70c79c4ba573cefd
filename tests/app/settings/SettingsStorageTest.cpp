/*
 * Exercises the settings store against real files under a scoped home: a test plants something, or
 * nothing, at the settings path, runs initialise(), and compares the map, the captured log and the
 * bytes on disk. Input that cannot be used has to be set aside and replaced at the next save,
 * while a failed write must leave the values in memory. Because set() saves at once, tests read
 * the file right after it. The scoped home is created before the storage, since the paths come
 * from the environment; the path functions are checked here too.
 */
#include "settings/SettingsStorage.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "settings/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vizeru;
using vizeru::test::LogCapture;
using vizeru::test::readFile;
using vizeru::test::ScopedFilePermissionsApply;
using vizeru::test::ScopedHome;
using vizeru::test::writeFile;

namespace {

// Built from the cache root instead of asking the storage, so that filePath() can be compared with
// an independent answer.
QString settingsPath(const ScopedHome& home)
{
    return home.cacheRoot() + QStringLiteral("/settings.json");
}

// Whatever was set aside beside the settings file, by name.
QStringList damagedCopies(const ScopedHome& home)
{
    // QDir::System is needed because FIFOs and links to devices are left out of a listing without
    // it, and the hostile cases set aside exactly such things.
    return QDir(home.cacheRoot())
        .entryList({QStringLiteral("settings.json.*.damaged")},
                   QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

struct InitCase
{
    // Becomes the end of the test's name, so it must be unique in the suite and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    const char* content; // nullptr: no file
    // Compared as text with the compact dump, so the order of the keys counts as well as their
    // values.
    const char* expectedMap;
    // Decides two things: whether the error line is logged and whether exactly one damaged copy is
    // left behind.
    bool logsError;
};

class SettingsStorageInit : public ::testing::TestWithParam<InitCase>
{
};

TEST_P(SettingsStorageInit, ReadsFileOrFallsBackToEmptyMap)
{
    const InitCase& c = GetParam();
    ScopedHome home;
    // Tests the pointer, not the length: "" still writes a file of zero bytes, which must load as
    // an empty map without an error, while nullptr leaves no file at all.
    if (c.content)
        writeFile(settingsPath(home), c.content);
    LogCapture log;
    SettingsStorage storage;
    storage.initialise();

    EXPECT_TRUE(storage.isInitialised());
    EXPECT_EQ(storage.filePath(), settingsPath(home)) << "the file handle is known even when reading fails";
    EXPECT_EQ(storage.map().dump(), std::string(c.expectedMap));
    EXPECT_EQ(log.contains(QStringLiteral("Error initializing SettingsStorage: ")), c.logsError);
    const QStringList kept = damagedCopies(home);
    if (c.logsError) {
        // The damaged file is kept beside the new one under a dated name, so nothing the
        // user had is lost when the next save writes a fresh file.
        ASSERT_EQ(kept.size(), 1);
        // Eight digits, a hyphen and six digits stand between the old name and the ending. The
        // pattern is anchored at both ends, so an added counter would fail here, where there is
        // only one copy.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^settings\\.json\\.\\d{8}-\\d{6}\\.damaged$"))
                        .match(kept.first())
                        .hasMatch())
            << kept.first().toStdString();
        EXPECT_EQ(readFile(home.cacheRoot() + QLatin1Char('/') + kept.first()), QByteArray(c.content));
        ASSERT_TRUE(storage.save());
        EXPECT_EQ(readFile(home.cacheRoot() + QLatin1Char('/') + kept.first()), QByteArray(c.content));
    } else {
        EXPECT_TRUE(kept.isEmpty());
    }
}

// The array and the quoted text are valid JSON, but only an object can serve as the settings map,
// so both count as damaged. The bytes FF and FE cannot occur in UTF-8. The last case has its keys
// out of alphabetical order, so a map that sorted them would fail.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsStorageInit,
    ::testing::Values(InitCase{"missing", nullptr, "{}", false}, InitCase{"empty", "", "{}", false},
                      InitCase{"invalidJson", "{\"theme_mode\": ", "{}", true},
                      InitCase{"array", "[1, 2]", "{}", true}, InitCase{"text", "\"dark\"", "{}", true},
                      InitCase{"badUtf8", "{\"custom_formats\": \"\xff\xfe\"}", "{}", true},
                      InitCase{"keepsFileOrder",
                               "{\"zeta\": 1, \"alpha\": {\"x\": [true]}, \"locale\": \"zh\"}",
                               "{\"zeta\":1,\"alpha\":{\"x\":[true]},\"locale\":\"zh\"}", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsStorage, ASecondDamagedFileDoesNotReplaceTheFirstCopy)
{
    ScopedHome home;
    // Each round needs a new storage, because an initialised one does not read again. Both rounds
    // can fall within the same second, so a name made from the time alone would not keep the two
    // copies apart.
    for (const char* content : {"{broken one", "{broken two"}) {
        writeFile(settingsPath(home), content);
        SettingsStorage storage;
        storage.initialise();
    }
    QStringList contents;
    for (const QString& name : damagedCopies(home))
        contents.append(QString::fromUtf8(readFile(home.cacheRoot() + QLatin1Char('/') + name)));
    // Sorted by content, so the check does not depend on which name each copy was given.
    contents.sort();
    EXPECT_EQ(contents, (QStringList{QStringLiteral("{broken one"), QStringLiteral("{broken two")}));
}

// Something other than a small JSON file stands where settings.json belongs. Each must be
// refused in bounded time and memory, set aside under a dated name, and the next save
// must write a fresh file.
struct HostileCase
{
    const char* name;
    // Puts the hostile thing at the given path. It returns nothing because the ASSERT macros used
    // in some cases work only in functions returning void.
    std::function<void(const QString& path)> plant;
    bool directory; // the thing set aside is a folder
};

class SettingsStorageHostile : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P(SettingsStorageHostile, IsSetAsideAndTheDefaultsApply)
{
    const HostileCase& c = GetParam();
    ScopedHome home;
    // Neither mkfifo nor QFile::link creates parent folders, so the cache root must exist before
    // the case plants anything in it.
    QDir().mkpath(home.cacheRoot());
    c.plant(settingsPath(home));
    LogCapture log;
    SettingsStorage storage;
    storage.initialise();

    EXPECT_EQ(storage.map().dump(), "{}");
    EXPECT_TRUE(log.contains(QStringLiteral("Error initializing SettingsStorage: ")));
    const QStringList kept = damagedCopies(home);
    ASSERT_EQ(kept.size(), 1);
    // QFileInfo follows links, so the link to /dev/zero is reported as a device, not as a folder.
    // Only the planted directory, moved as a whole, gives true.
    EXPECT_EQ(QFileInfo(home.cacheRoot() + QLatin1Char('/') + kept.first()).isDir(), c.directory);

    storage.set("locale", "zh");
    EXPECT_EQ(readFile(settingsPath(home)), QByteArray("{\n  \"locale\": \"zh\"\n}"));
}

// nested(2) gives {"theme_mode": "dark", "extra": [[]]}. The surrounding object is one more level,
// so the text is levels + 1 containers deep.
std::string nested(int levels)
{
    std::string text = "{\"theme_mode\": \"dark\", \"extra\": ";
    text.append(size_t(levels), '[');
    text.append(size_t(levels), ']');
    return text + "}";
}

// Each case defeats a plain read in its own way: opening a FIFO waits for a writer, /dev/zero
// never ends, a folder has no content to read, and 100,000 levels can exhaust the stack of a
// recursive parser.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsStorageHostile,
    ::testing::Values(
        HostileCase{
            "fifo",
            [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
            false},
        HostileCase{"linkToDevZero",
                    [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); },
                    false},
        HostileCase{"directory", [](const QString& path) { QDir().mkpath(path + QStringLiteral("/inner")); },
                    true},
        HostileCase{"nested100000Levels",
                    [](const QString& path) { writeFile(path, QByteArray::fromStdString(nested(100000))); },
                    false},
        HostileCase{"tooLarge",
                    [](const QString& path) {
                        // 5 * 1024 * 1024 is 5,242,880 characters of padding inside otherwise
                        // valid JSON, so its size is the sole ground for refusing it.
                        writeFile(path, "{\"pad\": \"" + QByteArray(5 * 1024 * 1024, 'x') + "\"}");
                    },
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsStorage, ModeratelyNestedUnknownKeysLoadAndSurvive)
{
    ScopedHome home;
    writeFile(settingsPath(home), QByteArray::fromStdString(nested(200)));
    SettingsStorage storage;
    storage.initialise();
    ASSERT_TRUE(storage.get("extra").has_value());
    ASSERT_TRUE(storage.save());
    EXPECT_TRUE(damagedCopies(home).isEmpty());
    // Without the outer object, the value of "extra" is 200 arrays inside one another, so its
    // compact dump is 200 opening and 200 closing brackets; a level lost in loading or saving
    // would show.
    EXPECT_EQ(Json::parse(readFile(settingsPath(home)).toStdString())["extra"].dump(),
              std::string(200, '[') + std::string(200, ']'));
}

TEST(SettingsStorage, WhateverLoadsAtTheNestingLimitCanBeSavedAgain)
{
    // Reading and writing share one limit: a file that loads but could not be written would
    // lose every later change.
    struct Case
    {
        int levels;
        bool loads;
    };
    // The limit is 256 containers, the outer object included: nested(255) is 256 deep and loads,
    // nested(256) is 257 deep and is set aside.
    for (const Case& c : {Case{254, true}, Case{255, true}, Case{256, false}, Case{257, false}}) {
        SCOPED_TRACE(c.levels);
        ScopedHome home;
        writeFile(settingsPath(home), QByteArray::fromStdString(nested(c.levels)));
        SettingsStorage storage;
        storage.initialise();
        EXPECT_EQ(storage.get("extra").has_value(), c.loads);
        EXPECT_EQ(damagedCopies(home).isEmpty(), c.loads);
        // Saves the whole map, not just this key. With 255 levels the writer therefore has to
        // accept the deepest map that the reader let in.
        storage.set("locale", "zh");
        const Json saved = Json::parse(readFile(settingsPath(home)).toStdString());
        EXPECT_EQ(saved.value("locale", ""), "zh") << "the change reached the file";
        // After a refusal the new file holds only the locale; otherwise the deep value has to come
        // through the save as well.
        EXPECT_EQ(saved.contains("extra"), c.loads);
    }
}

TEST(SettingsStorage, RefusesToWriteAMapNestedTooDeep)
{
    ScopedHome home;
    SettingsStorage storage;
    storage.initialise();
    storage.set("locale", "zh");
    const QByteArray before = readFile(settingsPath(home));
    Json deep = Json::array();
    // Builds from the outside in. The pointer moves to the newly added array, and the parent is
    // not touched again, so the pointer stays valid.
    Json* innermost = &deep;
    for (int i = 0; i < 100000; ++i) {
        innermost->push_back(Json::array());
        innermost = &innermost->back();
    }
    LogCapture log;
    storage.set("extra", std::move(deep));
    EXPECT_TRUE(log.contains(QStringLiteral("Error saving settings: ")));
    // The refusal has to come before the file is replaced: the bytes written by the first set()
    // are still there.
    EXPECT_EQ(readFile(settingsPath(home)), before);
}

TEST(SettingsStorage, InitialisesOnlyOnce)
{
    ScopedHome home;
    writeFile(settingsPath(home), "{\"a\": 1}");
    SettingsStorage storage;
    storage.initialise();
    // A different key, so that a second read would show up as {"b":2} in the dump.
    writeFile(settingsPath(home), "{\"b\": 2}");
    storage.initialise();
    EXPECT_EQ(storage.map().dump(), "{\"a\":1}");
}

TEST(SettingsStorage, EncodesWithTwoSpacesIntegersPlainAndRealsWithDecimalPoint)
{
    Json map = Json::object();
    map["theme_mode"] = "dark";
    map["audio_chunk_seconds"] = 120;
    // The stored type decides the form: this real keeps its point as 80.0, while the integer 120
    // above is written without one.
    map["audio_threshold"] = 80.0;
    map["tmk_c1_threshold"] = 0.7;
    map["window_width"] = 1050.0;
    map["remember_settings"] = true;
    map["selected_formats"] = Json::array({".mp4", ".mkv"});
    map["custom_formats"] = "视频";
    map["empty"] = Json::array();
    // Keys keep the order in which they were added, text outside ASCII stays as UTF-8 instead of
    // being escaped, an empty array stays on one line, and no newline follows the last brace.
    const QByteArray expected = "{\n"
                                "  \"theme_mode\": \"dark\",\n"
                                "  \"audio_chunk_seconds\": 120,\n"
                                "  \"audio_threshold\": 80.0,\n"
                                "  \"tmk_c1_threshold\": 0.7,\n"
                                "  \"window_width\": 1050.0,\n"
                                "  \"remember_settings\": true,\n"
                                "  \"selected_formats\": [\n"
                                "    \".mp4\",\n"
                                "    \".mkv\"\n"
                                "  ],\n"
                                "  \"custom_formats\": \"视频\",\n"
                                "  \"empty\": []\n"
                                "}";
    EXPECT_EQ(SettingsStorage::encode(map), expected);
}

TEST(SettingsStorage, SetKeepsPlaceOfExistingKeysAndAppendsNewOnes)
{
    ScopedHome home;
    writeFile(settingsPath(home), "{\"unknown\": {\"x\": 1}, \"locale\": \"en\"}");
    SettingsStorage storage;
    storage.initialise();
    storage.set("theme_mode", "dark");
    storage.set("locale", "zh");
    // The width is passed as a whole number but expected as 900.0, so window sizes are held as
    // reals.
    storage.setWindowSize(900, 700.5);
    EXPECT_EQ(readFile(settingsPath(home)),
              QByteArray("{\n  \"unknown\": {\n    \"x\": 1\n  },\n  \"locale\": \"zh\",\n"
                         "  \"theme_mode\": \"dark\",\n  \"window_width\": 900.0,\n"
                         "  \"window_height\": 700.5\n}"));
}

TEST(SettingsStorage, WriteFailureIsLoggedAndRetriedByTheNextSave)
{
    ScopedHome home;
    SettingsStorage storage;
    // Has to run before the folder is made: initialise() would otherwise set the folder aside as
    // damaged, and the write below would succeed.
    storage.initialise();
    // A folder where the file should be makes every write fail, even for root.
    QDir().mkpath(settingsPath(home));
    LogCapture log;
    storage.set("locale", "zh");
    EXPECT_TRUE(log.contains(QStringLiteral("Error saving settings: ")));
    EXPECT_EQ(storage.get("locale")->get<std::string>(), "zh") << "the value stays in memory";

    QDir(settingsPath(home)).removeRecursively();
    // Sets another key on purpose: a save writes the whole map, so the locale that failed earlier
    // reaches the file with it.
    storage.set("theme_mode", "dark");
    EXPECT_EQ(readFile(settingsPath(home)),
              QByteArray("{\n  \"locale\": \"zh\",\n  \"theme_mode\": \"dark\"\n}"));
}

TEST(SettingsStorage, FailedSaveLeavesThePreviousFileWhole)
{
    ScopedHome home;
    SettingsStorage storage;
    storage.initialise();
    storage.set("locale", "zh");
    const QByteArray before = readFile(settingsPath(home));
    // Temporary files are made in the same folder; a read-only folder makes the save fail
    // before the old file is touched, though the file itself could still be written over.
    QFile::setPermissions(home.cacheRoot(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        const ScopedFilePermissionsApply asAUser; // root would write anyway
        LogCapture log;
        storage.set("locale", "en");
        EXPECT_TRUE(log.contains(QStringLiteral("Error saving settings: ")));
    }
    // Write permission is given back before the home goes out of scope, since entries cannot be
    // removed from a folder that is read-only.
    QFile::setPermissions(home.cacheRoot(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readFile(settingsPath(home)), before);
}

TEST(SettingsStorage, RootThatCannotBeCreatedMeansNothingIsEverSaved)
{
    ScopedHome home;
    // The data folder's parent is a file, so the cache root cannot exist.
    writeFile(home.home() + QStringLiteral("/.local"), "not a folder");
    LogCapture log;
    SettingsStorage storage;
    storage.initialise();
    EXPECT_TRUE(log.contains(QStringLiteral("Error initializing SettingsStorage: ")));
    // Unlike a file that cannot be read, a root that cannot be made leaves no path at all. save()
    // then reports false, and values live in memory only.
    EXPECT_TRUE(storage.filePath().isEmpty());
    storage.set("locale", "zh");
    EXPECT_FALSE(storage.save());
    EXPECT_EQ(storage.get("locale")->get<std::string>(), "zh");
}

TEST(AppPaths, FollowXdgDataHomeWithFallbacks)
{
    ScopedHome home;
    EXPECT_EQ(applicationCacheRootPath(), home.home() + QStringLiteral("/.local/share/VantrelVizeruCache"));
    EXPECT_EQ(modelsBasePath(), home.home() + QStringLiteral("/.local/share/VantrelVizeruModels"));

    // The slash at the end must not be doubled in the result.
    qputenv("XDG_DATA_HOME", "/srv/data/");
    EXPECT_EQ(applicationCacheRootPath(), QStringLiteral("/srv/data/VantrelVizeruCache"));
    qputenv("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(applicationCacheRootPath(), home.home() + QStringLiteral("/.local/share/VantrelVizeruCache"))
        << "a relative XDG_DATA_HOME is ignored";

    // Without HOME: the account's home, never a shared temporary folder (see AppPathsTest).
    const QString account = QDir::cleanPath(QFile::decodeName(::getpwuid(::getuid())->pw_dir));
    // XDG_DATA_HOME still holds the relative path, so it is passed over and HOME is next. An empty
    // HOME has to count as none, just like the unset one below.
    qputenv("HOME", "");
    EXPECT_EQ(applicationCacheRootPath(), account + QStringLiteral("/.local/share/VantrelVizeruCache"));
    qunsetenv("HOME");
    EXPECT_EQ(modelsBasePath(), account + QStringLiteral("/.local/share/VantrelVizeruModels"));
}

struct ClearCase
{
    const char* name;
    bool fileExists;
    bool trashSucceeds;
    bool deleteFails;
};

class SettingsStorageClear : public ::testing::TestWithParam<ClearCase>
{
};

TEST_P(SettingsStorageClear, EmptiesMapAndRemovesFile)
{
    const ClearCase& c = GetParam();
    ScopedHome home;
    SettingsStorage storage;
    storage.initialise();
    storage.set("locale", "zh");
    if (!c.fileExists)
        QFile::remove(settingsPath(home));
    const QString trashed = home.home() + QStringLiteral("/trashed.json");
    int trashCalls = 0;
    // Answers before it returns, so the result is already set when clear() comes back. The file is
    // moved only if the case lets the trash succeed; a refusal leaves it in place for the
    // fallback.
    TrashRequest trash = [&](const QString& path, std::function<void(bool)> done) {
        ++trashCalls;
        if (c.deleteFails) {
            // Swap the file for a non-empty folder so that neither delete can succeed.
            QFile::remove(path);
            QDir().mkpath(path + QStringLiteral("/inner"));
        }
        done(c.trashSucceeds && QFile::rename(path, trashed));
    };
    LogCapture log;
    // The outer optional tells whether the callback ran at all, the inner one whether it brought
    // an error. A single level could not tell success from no answer.
    std::optional<std::optional<QString>> result;
    storage.clear(trash, [&](std::optional<QString> error) { result = error; });

    ASSERT_TRUE(result.has_value()) << "the fake trash answers at once";
    EXPECT_EQ(storage.map().dump(), "{}");
    // Without a file there is nothing to move, so the trash is not asked, and the noFile case ends
    // without an error.
    EXPECT_EQ(trashCalls, c.fileExists ? 1 : 0);
    EXPECT_EQ(log.contains(QStringLiteral("Trash failed, falling back to delete")),
              c.fileExists && !c.trashSucceeds);
    EXPECT_EQ(log.contains(QStringLiteral("Error moving to trash: ")), c.deleteFails);
    EXPECT_EQ(result->has_value(), c.deleteFails);
    if (!c.deleteFails) {
        EXPECT_FALSE(QFileInfo::exists(settingsPath(home)));
    }
    EXPECT_EQ(QFileInfo::exists(trashed), c.fileExists && c.trashSucceeds);

    // The handle stays known: the next save creates the file again.
    if (!c.deleteFails) {
        storage.set("theme_mode", "dark");
        EXPECT_EQ(readFile(settingsPath(home)), QByteArray("{\n  \"theme_mode\": \"dark\"\n}"));
    }
}

// In deleteFailsTwice the trash puts a folder with content at the path and refuses. The fallback
// delete fails on it too, so both log lines appear and the callback gets an error, yet the map is
// still emptied.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsStorageClear,
                         ::testing::Values(ClearCase{"trashed", true, true, false},
                                           ClearCase{"trashRefusedThenDeleted", true, false, false},
                                           ClearCase{"deleteFailsTwice", true, false, true},
                                           ClearCase{"noFile", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });
