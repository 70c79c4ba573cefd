/*
 * Runs the settings through their whole round trip: a JSON file in a scoped home is read by
 * SettingsStorage, turned into an AppSettings record by SettingsController, changed, and written
 * back. The tests pin the defaults and the key order, the rule for each kind of wrong stored
 * value, when changes reach the file, and that each key belongs to its own field. They share Env,
 * which writes the file before the storage is initialised; load() is a separate step that each
 * test calls when it needs stored values. A restart is played by a second storage and controller
 * on the same home.
 */
#include "settings/SettingsController.h"
#include "LogCapture.h"
#include "TestEnv.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <array>
#include <functional>
#include <gtest/gtest.h>

using namespace vizeru;
using vizeru::test::LogCapture;
using vizeru::test::readFile;
using vizeru::test::ScopedHome;
using vizeru::test::writeFile;

namespace {

// The 35 keys in the order in which they are written. The tests take the count, the order and the
// names from here, so a new setting needs its key at the matching place in this list.
const char* const kAllKeys[] = {"theme_mode",
                                "locale",
                                "always_on_top",
                                "remember_settings",
                                "demo_mode",
                                "selected_formats",
                                "custom_formats",
                                "custom_formats_enabled",
                                "audio_fingerprint_mode",
                                "audio_chunk_seconds",
                                "audio_overlap",
                                "audio_threshold",
                                "audio_max_lag",
                                "audio_size_filter_enabled",
                                "audio_size_tolerance",
                                "tmk_pdqf_enabled",
                                "tmk_c1_threshold",
                                "tmk_c2_threshold",
                                "tmk_duration_tolerance_pct",
                                "tmk_duration_tolerance_sec",
                                "tmk_max_comparisons_per_needle",
                                "tmk_use_faiss_if_available",
                                "tmk_hash_timeout_sec",
                                "tmk_query_timeout_sec",
                                "tmk_match_mirrored",
                                "clip_similarity_threshold",
                                "clip_package_id",
                                "clip_frame_count",
                                "clip_duration_tolerance_pct",
                                "clip_duration_tolerance_sec",
                                "clip_max_matches_per_video",
                                "clip_embedding_timeout_sec",
                                "keep_rules",
                                "keep_preferred_folders",
                                "reference_folders"};

// The order of the members matters: the home must be in place before the storage looks for its
// file, and the controller holds on to the storage. They are destroyed in the reverse order, so
// the controller goes first.
struct Env
{
    ScopedHome home;
    SettingsStorage storage;
    SettingsController controller{storage};

    // The file has to exist before initialise() runs. With nullptr there is no file, as on a first
    // start. The controller still has its defaults afterwards, because load() is left to the test.
    explicit Env(const char* file = nullptr)
    {
        if (file)
            writeFile(path(), file);
        storage.initialise();
    }
    QString path() const { return home.cacheRoot() + QStringLiteral("/settings.json"); }
};

} // namespace

TEST(AppSettings, DefaultsMatchTheTable)
{
    const AppSettings s;
    const auto json = SettingsController::toJson(s);
    // An ASSERT, because the loop below uses the same index for both lists.
    ASSERT_EQ(json.size(), std::size(kAllKeys));
    Json map = Json::object();
    for (size_t i = 0; i < json.size(); ++i) {
        EXPECT_EQ(json[i].first, kAllKeys[i]) << "keys are written in table order";
        // The expected text has its keys in table order and not in alphabetical order, so it
        // matches only while Json keeps the order of insertion.
        map[json[i].first] = json[i].second;
    }
    // Comparing text and not values also pins the kind of each number: 80.0 is a real key and 120
    // an integer key, and the load rules below treat the two differently.
    EXPECT_EQ(
        map.dump(),
        R"({"theme_mode":"light","locale":"en","always_on_top":false,"remember_settings":true,"demo_mode":false,)"
        R"("selected_formats":[],"custom_formats":"","custom_formats_enabled":false,"audio_fingerprint_mode":"chunked",)"
        R"("audio_chunk_seconds":120,"audio_overlap":true,"audio_threshold":80.0,"audio_max_lag":200,)"
        R"("audio_size_filter_enabled":false,"audio_size_tolerance":10.0,"tmk_pdqf_enabled":true,)"
        R"("tmk_c1_threshold":0.7,"tmk_c2_threshold":0.7,"tmk_duration_tolerance_pct":0.2,)"
        R"("tmk_duration_tolerance_sec":5.0,"tmk_max_comparisons_per_needle":50,"tmk_use_faiss_if_available":true,)"
        R"("tmk_hash_timeout_sec":120,"tmk_query_timeout_sec":120,"tmk_match_mirrored":false,)"
        R"("clip_similarity_threshold":85.0,)"
        R"("clip_package_id":"clip-vit-base-patch32","clip_frame_count":8,"clip_duration_tolerance_pct":0.2,)"
        R"("clip_duration_tolerance_sec":8.0,"clip_max_matches_per_video":50,"clip_embedding_timeout_sec":180,)"
        R"("keep_rules":["highestResolution","highestBitRate","longest","largest"],"keep_preferred_folders":[],)"
        R"("reference_folders":[]})");
}

// One stored file per row: the check holds after the load, and a value that fell back to
// its default is named in the log (and only then).
struct LoadCase
{
    // Also becomes the name of the generated test, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    const char* file;
    // Says whether the log must name an ignored value. It is not true for every default: null,
    // unknown text and a wrong type in a real key give the default silently.
    bool fallsBack;
    std::function<bool(const AppSettings&)> check;
};

// Carries nothing but the parameter type; the setup is done in the test body because Env needs the
// file of the row.
class SettingsLoad : public ::testing::TestWithParam<LoadCase>
{
};

// Loads the file of one row and then looks at two results, the record and the log, since a value
// can be correct while the report about it is missing or superfluous.
TEST_P(SettingsLoad, AppliesTheRuleOfEachKey)
{
    const LoadCase& c = GetParam();
    Env env(c.file);
    // Must be in place before load(), which is where the values are judged and reported.
    LogCapture log;

    env.controller.load();
    EXPECT_TRUE(c.check(env.controller.settings()));
    // Compared for equality, so a report without a reason fails as well as a missing one.
    EXPECT_EQ(log.contains(QStringLiteral("Settings value ignored, default used: ")), c.fallsBack)
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

// A dark theme, Chinese and a lag of 7 beside the bad value: one wrong value must not cost
// the user any of them.
#define BESIDE R"("theme_mode": "dark", "locale": "zh", "audio_max_lag": 7)"
// The defaults are light, English and 200, so each of the three values shows by itself whether it
// survived. A load that gave up and reset the whole record would fail here.
bool keptBeside(const AppSettings& s)
{
    return s.theme_mode == ThemeMode::dark && s.locale == AppLocale::zh && s.audio_max_lag == 7;
}

// Number rules in the rows below: a real key takes an integer, so 75 becomes 75.0, and silently
// uses its default for text, a list or null. An integer key refuses 60.0 although it is whole, and
// text, with a report. An integer that is too big is no wrong type: 3000000000 becomes 2147483647
// and -3000000000 becomes -2147483648, without a report. Booleans take neither 1 nor "false". The
// BESIDE literal is joined to its neighbours by the compiler, so the text before it must end with
// a comma.
INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsLoad,
    ::testing::Values(
        LoadCase{"darkChinese", R"({"theme_mode": "dark", "locale": "zh"})", false,
                 [](const AppSettings& s) {
                     // Starts from the defaults and compares the whole record, so a load that
                     // touched a third field would fail too.
                     AppSettings expected;
                     expected.theme_mode = ThemeMode::dark;
                     expected.locale = AppLocale::zh;
                     return s == expected && !s.isEnglish();
                 }},
        LoadCase{"realKeyTakesInteger", R"({"audio_threshold": 75})", false,
                 [](const AppSettings& s) { return s.audio_threshold == 75.0; }},
        LoadCase{"realKeyIgnoresText", R"({"audio_threshold": "75", "tmk_c1_threshold": [1]})", false,
                 [](const AppSettings& s) { return s.audio_threshold == 80.0 && s.tmk_c1_threshold == 0.7; }},
        LoadCase{"realKeyNullIsDefault", R"({"clip_similarity_threshold": null})", false,
                 [](const AppSettings& s) { return s.clip_similarity_threshold == 85.0; }},
        LoadCase{"integerKeyReal", R"({"audio_chunk_seconds": 60.0, )" BESIDE "}", true,
                 [](const AppSettings& s) { return s.audio_chunk_seconds == 120 && keptBeside(s); }},
        LoadCase{"integerKeyText", R"({"clip_frame_count": "8", )" BESIDE "}", true,
                 [](const AppSettings& s) { return s.clip_frame_count == 8 && keptBeside(s); }},
        LoadCase{"integerAbove32Bits", R"({"tmk_hash_timeout_sec": 3000000000, )" BESIDE "}", false,
                 [](const AppSettings& s) { return s.tmk_hash_timeout_sec == 2147483647 && keptBeside(s); }},
        LoadCase{"integerAbove63Bits", R"({"tmk_query_timeout_sec": 18446744073709551615, )" BESIDE "}",
                 false,
                 [](const AppSettings& s) { return s.tmk_query_timeout_sec == 2147483647 && keptBeside(s); }},
        LoadCase{"integerBelow32Bits", R"({"clip_frame_count": -3000000000, )" BESIDE "}", false,
                 [](const AppSettings& s) { return s.clip_frame_count == -2147483647 - 1 && keptBeside(s); }},
        LoadCase{"integerKeyNullIsDefault", R"({"audio_max_lag": null, "clip_frame_count": 16})", false,
                 [](const AppSettings& s) { return s.audio_max_lag == 200 && s.clip_frame_count == 16; }},
        LoadCase{"boolKeyNumber", R"({"always_on_top": 1, "demo_mode": true, )" BESIDE "}", true,
                 [](const AppSettings& s) { return !s.always_on_top && s.demo_mode && keptBeside(s); }},
        LoadCase{"boolKeyText", R"({"remember_settings": "false", )" BESIDE "}", true,
                 [](const AppSettings& s) { return s.remember_settings && keptBeside(s); }},
        LoadCase{"textKeyNumber", R"({"custom_formats": 5, "custom_formats_enabled": true, )" BESIDE "}",
                 true,
                 [](const AppSettings& s) {
                     // The default is an empty text, so this is what the number 5 falls back to.
                     // The switch next to it is stored correctly and must stay on.
                     return s.custom_formats.isEmpty() && s.custom_formats_enabled && keptBeside(s);
                 }},
        LoadCase{"textKeyNullIsDefault", R"({"clip_package_id": null, "custom_formats": " mkv "})", false,
                 [](const AppSettings& s) {
                     // Null counts as "not set" and gives the default without a report. The spaces
                     // around mkv stay as typed, because trimming is left to effectiveFormats().
                     return s.clip_package_id == QStringLiteral("clip-vit-base-patch32") &&
                            s.custom_formats == QStringLiteral(" mkv ");
                 }},
        LoadCase{"unknownLocaleIsEnglish", R"({"locale": "fr", "theme_mode": "blue"})", false,
                 [](const AppSettings& s) {
                     // A text that is not a known name has the right type, so it becomes the
                     // default silently. The next two rows store another type, and that is
                     // reported.
                     return s.locale == AppLocale::en && s.theme_mode == ThemeMode::light;
                 }},
        LoadCase{"localeNonText", R"({"locale": 1, "theme_mode": "dark", "audio_max_lag": 7})", true,
                 [](const AppSettings& s) {
                     // The neighbours are written out here because BESIDE contains a locale of its
                     // own and the key would stand in the file twice.
                     return s.locale == AppLocale::en && s.theme_mode == ThemeMode::dark &&
                            s.audio_max_lag == 7;
                 }},
        LoadCase{"themeNonText", R"({"theme_mode": true, "locale": "zh", "audio_max_lag": 7})", true,
                 [](const AppSettings& s) {
                     // Written out for the same reason as the row before, this time because BESIDE
                     // contains a theme_mode.
                     return s.theme_mode == ThemeMode::light && s.locale == AppLocale::zh &&
                            s.audio_max_lag == 7;
                 }},
        LoadCase{
            "audioModeFast", R"({"audio_fingerprint_mode": "fast120"})", false,
            [](const AppSettings& s) { return s.audio_fingerprint_mode == AudioFingerprintMode::fast120; }},
        LoadCase{
            "audioModeOtherText", R"({"audio_fingerprint_mode": "FAST120"})", false,
            [](const AppSettings& s) { return s.audio_fingerprint_mode == AudioFingerprintMode::chunked; }},
        LoadCase{"audioModeNumber", R"({"audio_fingerprint_mode": 120, )" BESIDE "}", true,
                 [](const AppSettings& s) {
                     // The number is reported, while the row above shows that "FAST120" is not:
                     // names are compared with their case, and an unknown one quietly means
                     // chunked.
                     return s.audio_fingerprint_mode == AudioFingerprintMode::chunked && keptBeside(s);
                 }},
        LoadCase{"formatsKeepTheirCase", R"({"selected_formats": [".mp4", ".MKV", ".mp4"]})", false,
                 [](const AppSettings& s) {
                     // The second ".mp4" is dropped and the first keeps its place. ".MKV" stays in
                     // capitals, because lower case is applied later, by effectiveFormats().
                     return s.selected_formats == QStringList{QStringLiteral(".mp4"), QStringLiteral(".MKV")};
                 }},
        LoadCase{"formatsNullIsEmpty", R"({"selected_formats": null})", false,
                 [](const AppSettings& s) { return s.selected_formats.isEmpty(); }},
        LoadCase{"formatsNonTextElement", R"({"selected_formats": [".mp4", 4], )" BESIDE "}", true,
                 [](const AppSettings& s) { return s.selected_formats.isEmpty() && keptBeside(s); }},
        LoadCase{"formatsText", R"({"selected_formats": ".mp4", )" BESIDE "}", true,
                 [](const AppSettings& s) { return s.selected_formats.isEmpty() && keptBeside(s); }},
        LoadCase{"keepListsLoadAsStored",
                 R"({"keep_rules": ["oldest", "largest"], "reference_folders": ["/m/archive", "/m/a b"],)"
                 R"( "keep_preferred_folders": ["/m/best"]})",
                 false,
                 [](const AppSettings& s) {
                     // The stored rules replace the four default ones and are not merged with
                     // them. Order and spaces in folder names are kept.
                     return s.keep_rules ==
                                QStringList{QStringLiteral("oldest"), QStringLiteral("largest")} &&
                            s.reference_folders ==
                                QStringList{QStringLiteral("/m/archive"), QStringLiteral("/m/a b")} &&
                            s.keep_preferred_folders == QStringList{QStringLiteral("/m/best")};
                 }},
        LoadCase{"keepRulesNonList",
                 R"({"keep_rules": "oldest", "reference_folders": ["/m", 3], )" BESIDE "}", true,
                 [](const AppSettings& s) {
                     // A list is taken whole or not at all: the 3 costs "/m" its place too, so the
                     // folders end up empty. For keep_rules the fallback is the default list of
                     // four rules, not an empty one.
                     return s.keep_rules == AppSettings().keep_rules && s.reference_folders.isEmpty() &&
                            keptBeside(s);
                 }},
        LoadCase{
            "severalWrongValues",
            R"({"theme_mode": "dark", "clip_embedding_timeout_sec": 1.5, "demo_mode": 0, "locale": "zh",)"
            R"( "audio_max_lag": 7, "clip_package_id": "mine"})",
            true,
            [](const AppSettings& s) {
                // Two wrong values stand between correct ones: 1.5 for an integer key and 0 for a
                // boolean. "mine" comes after both, so it also shows that reading goes on to the
                // end of the file.
                return s.clip_embedding_timeout_sec == 180 && !s.demo_mode && keptBeside(s) &&
                       s.clip_package_id == QStringLiteral("mine");
            }}),
    [](const auto& info) { return std::string(info.param.name); });
#undef BESIDE

TEST(SettingsController, AWrongValueIsNamedInTheLogAndTheOthersAreWrittenBack)
{
    Env env(R"({"audio_chunk_seconds": 60.0, "theme_mode": "dark", "my_extra": {"keep": [1]},)"
            R"( "remember_settings": false, "custom_formats": "webm"})");
    LogCapture log;
    env.controller.load();
    // The report names the key and the type that was found, so a user can find the entry in the
    // file.
    EXPECT_TRUE(log.contains(QStringLiteral("Settings value ignored, default used: settings key "
                                            "'audio_chunk_seconds' holds number")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    // The stored false has to be in force after the load, or switching it on below would prove
    // nothing.
    EXPECT_FALSE(env.controller.settings().remember_settings);

    // Switching remembering on writes what was loaded, not the defaults, and keeps the
    // key nobody here knows.
    env.controller.setRememberSettings(true);
    const Json written = Json::parse(readFile(env.path()).toStdString());
    EXPECT_EQ(written["theme_mode"], "dark");
    EXPECT_EQ(written["custom_formats"], "webm");
    // The default that replaced the unusable 60.0 is now stored as an integer, so the next load
    // accepts it without a report.
    EXPECT_EQ(written["audio_chunk_seconds"], 120);
    // An unknown key survives with its nested content, which protects settings written by
    // something else that uses the file.
    EXPECT_EQ(written["my_extra"], Json::parse(R"({"keep": [1]})"));
}

TEST(SettingsController, FirstChangeWritesAll31KeysAfterUnknownOnes)
{
    Env env(R"({"theme_mode": "dark", "my_extra": [1, 2], "locale": "fr"})");
    env.controller.load();
    // One changed field is enough to write the complete record, not just the key that differs.
    env.controller.change([](AppSettings& s) { s.audio_max_lag = 300; });

    const Json written = Json::parse(readFile(env.path()).toStdString());
    std::vector<std::string> keys;
    for (const auto& item : written.items())
        keys.push_back(item.key());
    // Keys already in the file keep their place; the others follow in table order.
    std::vector<std::string> expected{"theme_mode", "my_extra", "locale"};
    // The file had two known keys and one unknown one. The loop adds the 33 known keys that were
    // missing, which makes 36 in total.
    for (const char* key : kAllKeys)
        if (std::string(key) != "theme_mode" && std::string(key) != "locale")
            expected.emplace_back(key);
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(written["locale"], "en") << "an unknown locale is written back as English";
    EXPECT_EQ(written["my_extra"], Json::array({1, 2}));
    EXPECT_EQ(written["audio_max_lag"], 300);
}

TEST(SettingsController, RememberRule)
{
    // There is no file and no load(), so the controller works on the defaults: light, English and
    // remembering on. The first toggle therefore gives dark and is written at once.
    Env env;
    env.controller.toggleTheme();
    ASSERT_TRUE(env.controller.settings().theme_mode == ThemeMode::dark);
    // Kept for the last check, where the file must differ from this first state.
    const QByteArray remembered = readFile(env.path());

    // Switching remembering off stores that key alone.
    env.controller.setRememberSettings(false);
    Json file = Json::parse(readFile(env.path()).toStdString());
    EXPECT_EQ(file["remember_settings"], false);
    // Still the value that was persisted before, as the theme had not changed since.
    EXPECT_EQ(file["theme_mode"], "dark");

    // While off, changes apply to the running application only.
    const QByteArray offFile = readFile(env.path());
    env.controller.toggleTheme();
    env.controller.toggleLanguage();
    EXPECT_EQ(env.controller.settings().theme_mode, ThemeMode::light);
    EXPECT_EQ(env.controller.settings().locale, AppLocale::zh);
    // Compared byte by byte, so even rewriting the file with other formatting would count as a
    // change.
    EXPECT_EQ(readFile(env.path()), offFile);

    // The next start loads the values of the last persist, remembering still off.
    {
        // A new storage reads the file anew, as a start of the application would. The first
        // controller stays alive with its unsaved light theme and Chinese, which must not show up
        // here.
        SettingsStorage again;
        again.initialise();
        SettingsController reloaded(again);
        reloaded.load();
        EXPECT_EQ(reloaded.settings().theme_mode, ThemeMode::dark);
        EXPECT_FALSE(reloaded.settings().remember_settings);
    }

    // Switching it on writes the current values at once.
    env.controller.setRememberSettings(true);
    file = Json::parse(readFile(env.path()).toStdString());
    // Light and Chinese were set while remembering was off. They reach the file now, although
    // neither is changed again.
    EXPECT_EQ(file["theme_mode"], "light");
    EXPECT_EQ(file["locale"], "zh");
    EXPECT_EQ(file["remember_settings"], true);
    EXPECT_NE(readFile(env.path()), remembered);
}

TEST(SettingsController, ChangesNotifyAndKeepTheFixedFlag)
{
    // The stored false differs from the default and from the true requested below, so the result
    // shows that the loaded value is the one that stays.
    Env env(R"({"tmk_pdqf_enabled": false})");
    env.controller.load();
    QSignalSpy spy(&env.controller, &SettingsController::settingsChanged);
    env.controller.change([](AppSettings& s) {
        s.demo_mode = true;
        s.tmk_pdqf_enabled = true;
    });
    // Two fields are set in a single change(), and listeners are told once for the whole step.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(env.controller.settings().demo_mode);
    EXPECT_FALSE(env.controller.settings().tmk_pdqf_enabled) << "no control changes this flag";
    // The file has to agree with the record: the refused value must not reach the disk either.
    EXPECT_EQ(Json::parse(readFile(env.path()).toStdString())["tmk_pdqf_enabled"], false);
}

TEST(SettingsController, EveryKeyIsSavedFromAndLoadedIntoItsOwnField)
{
    // Every field gets a value no default and no other field of its kind has, so a key wired to
    // another field, on the way out or in, shows in the file or after the reload. Booleans have
    // one other value only: three rounds give each of them its own pattern. remember_settings
    // stays on; its rule has a test of its own.
    AppSettings record;
    record.theme_mode = ThemeMode::dark;
    record.locale = AppLocale::zh;
    record.selected_formats = {QStringLiteral(".mkv"), QStringLiteral(".avi")};
    record.custom_formats = QStringLiteral("abc, .xyz");
    record.audio_fingerprint_mode = AudioFingerprintMode::fast120;
    record.audio_chunk_seconds = 61;
    record.audio_threshold = 81.5;
    // Values are picked close to the default but different from it, such as 202 for 200, and also
    // different from the other integers, so a mix-up between two lag, count or timeout keys cannot
    // go unnoticed.
    record.audio_max_lag = 202;
    record.audio_size_tolerance = 11.5;
    record.tmk_c1_threshold = 0.61;
    record.tmk_c2_threshold = 0.62;
    record.tmk_duration_tolerance_pct = 0.25;
    record.tmk_duration_tolerance_sec = 5.5;
    record.tmk_max_comparisons_per_needle = 51;
    record.tmk_hash_timeout_sec = 121;
    record.tmk_query_timeout_sec = 122;
    record.clip_similarity_threshold = 86.5;
    record.clip_package_id = QStringLiteral("clip-test-package");
    record.clip_frame_count = 9;
    record.clip_duration_tolerance_pct = 0.35;
    record.clip_duration_tolerance_sec = 8.5;
    record.clip_max_matches_per_video = 52;
    record.clip_embedding_timeout_sec = 181;
    record.tmk_match_mirrored = true;
    // The expected values are JSON text and are compared with dump(), which checks the type as
    // well: 61 must not be written as 61.0, nor a name as a number.
    const std::vector<std::pair<std::string, std::string>> fixed = {
        {"theme_mode", R"("dark")"},
        {"locale", R"("zh")"},
        {"remember_settings", "true"},
        {"selected_formats", R"([".mkv",".avi"])"},
        {"custom_formats", R"("abc, .xyz")"},
        {"audio_fingerprint_mode", R"("fast120")"},
        {"audio_chunk_seconds", "61"},
        {"audio_threshold", "81.5"},
        {"audio_max_lag", "202"},
        {"audio_size_tolerance", "11.5"},
        {"tmk_c1_threshold", "0.61"},
        {"tmk_c2_threshold", "0.62"},
        {"tmk_duration_tolerance_pct", "0.25"},
        {"tmk_duration_tolerance_sec", "5.5"},
        {"tmk_max_comparisons_per_needle", "51"},
        {"tmk_hash_timeout_sec", "121"},
        {"tmk_query_timeout_sec", "122"},
        {"tmk_match_mirrored", "true"},
        {"clip_similarity_threshold", "86.5"},
        {"clip_package_id", R"("clip-test-package")"},
        {"clip_frame_count", "9"},
        {"clip_duration_tolerance_pct", "0.35"},
        {"clip_duration_tolerance_sec", "8.5"},
        {"clip_max_matches_per_video", "52"},
        {"clip_embedding_timeout_sec", "181"},
    };
    // Per round, the booleans in this order: off by default, then on by default.
    bool AppSettings::*const booleans[] = {
        &AppSettings::always_on_top,
        &AppSettings::demo_mode,
        &AppSettings::custom_formats_enabled,
        &AppSettings::audio_size_filter_enabled,
        &AppSettings::audio_overlap,
        &AppSettings::tmk_pdqf_enabled,
        &AppSettings::tmk_use_faiss_if_available,
    };
    // Runs parallel to the member pointers above and to the columns of the rounds. The three are
    // tied together by index alone, so an entry added to one needs its counterpart in the other
    // two.
    const char* const booleanKeys[] = {
        "always_on_top", "demo_mode",        "custom_formats_enabled",    "audio_size_filter_enabled",
        "audio_overlap", "tmk_pdqf_enabled", "tmk_use_faiss_if_available"};
    // The first round is the opposite of every default here. Read down the columns, the seven
    // patterns all differ, for example true, true, false for demo_mode and true, false, true for
    // custom_formats_enabled, so two swapped keys disagree in at least one round.
    const std::array<bool, 7> rounds[] = {
        {true, true, true, true, false, false, false},
        {true, true, false, false, false, true, true},
        {true, false, true, false, false, true, false},
    };
    for (const std::array<bool, 7>& round : rounds) {
        // The trace number identifies the round by three of its flags: 7 for the first, 4 for the
        // second and 2 for the third.
        SCOPED_TRACE(round[1] * 4 + round[2] * 2 + round[3]);
        AppSettings values = record;
        std::vector<std::pair<std::string, std::string>> expected = fixed;
        for (std::size_t i = 0; i < round.size(); ++i) {
            // Sets the field through its member pointer, and the next line expects the same value
            // under the key with the same index.
            values.*booleans[i] = round[i];
            expected.emplace_back(booleanKeys[i], round[i] ? "true" : "false");
        }
        // Written as persisting writes them: all keys of the record at once. (Through change()
        // tmk_pdqf_enabled and remember_settings would keep their loaded values.)
        Env env;
        env.storage.setMany(SettingsController::toJson(values));

        const Json written = Json::parse(readFile(env.path()).toStdString());
        // Ensures that no key is left out and that no extra one is written, which the loop below
        // would not notice.
        EXPECT_EQ(written.size(), std::size(kAllKeys));
        for (const auto& [key, value] : expected) {
            // Must stop the test: written is const, and reading a missing key of a const Json
            // object with [] is undefined.
            ASSERT_TRUE(written.contains(key)) << key;
            EXPECT_EQ(written[key].dump(), value) << key;
        }

        // Reading back through a fresh storage makes the file the only source. The comparison of
        // whole records then covers the way in, as the text check above covered the way out.
        SettingsStorage again;
        again.initialise();
        SettingsController reloaded(again);
        reloaded.load();
        EXPECT_TRUE(reloaded.settings() == values) << "a field came back with another key's value";
    }
}

// Pins how the chosen formats and the typed ones become one list: selected first, then the custom
// text split at commas, trimmed, put in lower case and given a leading dot, without empty parts or
// repeats.
TEST(AppSettings, EffectiveFormats)
{
    struct Case
    {
        QStringList selected;
        const char* custom;
        // When false, the custom text is ignored but stays in the settings, as the second row
        // shows with the same text as the first.
        bool enabled;
        QStringList expected;
    };
    // In the first row " MKV, .Ts,, mp4 " splits into MKV, .Ts, an empty part and mp4. These
    // become .mkv and .ts, nothing, and .mp4, which is already selected and not added again. In
    // the last row m2ts and .M2TS both become .m2ts, so it appears once. A text of blanks or
    // commas adds nothing.
    const Case cases[] = {
        {{".mp4"}, " MKV, .Ts,, mp4 ", true, {".mp4", ".mkv", ".ts"}},
        {{".mp4"}, " MKV, .Ts,, mp4 ", false, {".mp4"}},
        {{}, "   ", true, {}},
        {{".mov", ".avi"}, ",,", true, {".mov", ".avi"}},
        {{}, "m2ts,.M2TS", true, {".m2ts"}},
    };
    for (const Case& c : cases) {
        AppSettings s;
        s.selected_formats = c.selected;
        s.custom_formats = QString::fromUtf8(c.custom);
        s.custom_formats_enabled = c.enabled;
        // The lists are compared with their order, so the selected formats must stay in front in
        // the order they were chosen.
        EXPECT_EQ(s.effectiveFormats(), c.expected) << c.custom;
    }
}
