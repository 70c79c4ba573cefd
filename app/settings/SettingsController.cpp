/*
 * Converts the settings record to and from JSON and owns the current copy for the running program.
 * One table pairs each key with its kind of field; reading and writing both walk it, so a new
 * option needs one row there and, if its kind is new, a rule in readKey() and writeKey(). Edits
 * work on a copy, which setCurrent() stores and announces before persist() writes it out. Whether
 * anything beyond the remember flag is written depends on that flag.
 */
#include "settings/SettingsController.h"

#include "common/Log.h"

#include <cstdint>
#include <limits>
#include <variant>

namespace vizeru {

namespace {

// A stored value this key cannot take; the key falls back to its default.
class WrongValue : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Gives texts such as "settings key 'locale' holds number, expected a text", which load() writes
// to the log.
[[noreturn]] void wrongType(const std::string& key, const Json& value, const char* expected)
{
    throw WrongValue("settings key '" + key + "' holds " + value.type_name() + ", expected " + expected);
}

// A null value counts as missing, so both lead to the default. The pointer refers into the map and
// is valid only while the map lives unchanged.
const Json* lookup(const Json& map, const std::string& key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return nullptr;
    return &*it;
}

// How each kind of key is read, one rule per kind.
struct IntField
{
    // A pointer to member names the field without a record, so one rule serves all integer options
    // and is applied with s.*member.
    int AppSettings::*member;
};
struct RealField
{
    double AppSettings::*member;
};
struct BoolField
{
    bool AppSettings::*member;
};
struct TextField
{
    QString AppSettings::*member;
};
// The enum kinds and the formats carry no member pointer: each belongs to a single field, which
// its rule names directly.
struct ThemeField
{
};
struct LocaleField
{
};
struct AudioModeField
{
};
struct FormatsField
{
};
// A list of texts; a value that is not one is wrong, as for the formats.
struct TextListField
{
    QStringList AppSettings::*member;
};
using Field = std::variant<IntField, RealField, BoolField, TextField, ThemeField, LocaleField, AudioModeField,
                           FormatsField, TextListField>;

// key is both the name looked up when reading and the name written, so changing it makes values
// stored under the old name unreachable.
struct KeyDescriptor
{
    const char* key;
    Field field;
};

// The table order is the order in which keys are written.
const KeyDescriptor kKeys[] = {
    {"theme_mode", ThemeField{}},
    {"locale", LocaleField{}},
    {"always_on_top", BoolField{&AppSettings::always_on_top}},
    {"remember_settings", BoolField{&AppSettings::remember_settings}},
    {"demo_mode", BoolField{&AppSettings::demo_mode}},
    {"selected_formats", FormatsField{}},
    {"custom_formats", TextField{&AppSettings::custom_formats}},
    {"custom_formats_enabled", BoolField{&AppSettings::custom_formats_enabled}},
    {"audio_fingerprint_mode", AudioModeField{}},
    {"audio_chunk_seconds", IntField{&AppSettings::audio_chunk_seconds}},
    {"audio_overlap", BoolField{&AppSettings::audio_overlap}},
    {"audio_threshold", RealField{&AppSettings::audio_threshold}},
    {"audio_max_lag", IntField{&AppSettings::audio_max_lag}},
    {"audio_size_filter_enabled", BoolField{&AppSettings::audio_size_filter_enabled}},
    {"audio_size_tolerance", RealField{&AppSettings::audio_size_tolerance}},
    {"tmk_pdqf_enabled", BoolField{&AppSettings::tmk_pdqf_enabled}},
    {"tmk_c1_threshold", RealField{&AppSettings::tmk_c1_threshold}},
    {"tmk_c2_threshold", RealField{&AppSettings::tmk_c2_threshold}},
    {"tmk_duration_tolerance_pct", RealField{&AppSettings::tmk_duration_tolerance_pct}},
    {"tmk_duration_tolerance_sec", RealField{&AppSettings::tmk_duration_tolerance_sec}},
    {"tmk_max_comparisons_per_needle", IntField{&AppSettings::tmk_max_comparisons_per_needle}},
    {"tmk_use_faiss_if_available", BoolField{&AppSettings::tmk_use_faiss_if_available}},
    {"tmk_hash_timeout_sec", IntField{&AppSettings::tmk_hash_timeout_sec}},
    {"tmk_query_timeout_sec", IntField{&AppSettings::tmk_query_timeout_sec}},
    {"tmk_match_mirrored", BoolField{&AppSettings::tmk_match_mirrored}},
    {"clip_similarity_threshold", RealField{&AppSettings::clip_similarity_threshold}},
    {"clip_package_id", TextField{&AppSettings::clip_package_id}},
    {"clip_frame_count", IntField{&AppSettings::clip_frame_count}},
    {"clip_duration_tolerance_pct", RealField{&AppSettings::clip_duration_tolerance_pct}},
    {"clip_duration_tolerance_sec", RealField{&AppSettings::clip_duration_tolerance_sec}},
    {"clip_max_matches_per_video", IntField{&AppSettings::clip_max_matches_per_video}},
    {"clip_embedding_timeout_sec", IntField{&AppSettings::clip_embedding_timeout_sec}},
    {"keep_rules", TextListField{&AppSettings::keep_rules}},
    {"keep_preferred_folders", TextListField{&AppSettings::keep_preferred_folders}},
    {"reference_folders", TextListField{&AppSettings::reference_folders}},
};

QString toQString(const Json& text)
{
    return QString::fromStdString(text.get<std::string>());
}

Json textJson(const QString& text)
{
    return text.toStdString();
}

// Merges several lambdas into one visitor. std::visit needs a call for each alternative, so adding
// a kind to Field without a rule for it fails to compile.
template <class... Fs> struct Overloaded : Fs...
{
    using Fs::operator()...;
};
// Lets Overloaded{...} take its base types from the lambdas it is given.
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

// Reads one key into out, or throws WrongValue. A missing key leaves most fields at the value out
// already has, but the enum kinds and the formats are set to their defaults explicitly.
void readKey(const Json& map, const std::string& key, const Field& field, AppSettings& out)
{
    const Json* v = lookup(map, key);
    std::visit(Overloaded{
                   [&](const IntField& f) {
                       if (!v)
                           return;
                       // A number with a fraction part, even 8.0, is not an integer to the JSON
                       // library and is reported as a wrong type.
                       if (!v->is_number_integer())
                           wrongType(key, *v, "an integer");
                       // Integers beyond 32 bits (hand-edited files) are clamped to the
                       // nearest value the record can hold.
                       constexpr int lo = std::numeric_limits<int>::min();
                       constexpr int hi = std::numeric_limits<int>::max();
                       // Unsigned values are handled apart because one above the signed 64-bit
                       // range would change its value if read as int64. 3000000000 takes this
                       // branch and becomes 2147483647.
                       if (v->is_number_unsigned()) {
                           const auto value = v->get<std::uint64_t>();
                           out.*f.member = value > std::uint64_t(hi) ? hi : int(value);
                           return;
                       }
                       const auto value = v->get<std::int64_t>();
                       // Negative numbers from the file arrive here; -3000000000 is raised to
                       // -2147483648.
                       out.*f.member = value < lo ? lo : value > hi ? hi : int(value);
                   },
                   [&](const RealField& f) {
                       // Real keys are lenient: anything but a number keeps the default.
                       const auto it = map.find(key);
                       // Any number is accepted, so an integer such as 80 is fine for a real
                       // option. A wrong type is neither thrown nor reported, unlike for the other
                       // kinds.
                       if (it != map.end() && it->is_number())
                           out.*f.member = it->get<double>();
                   },
                   [&](const BoolField& f) {
                       if (!v)
                           return;
                       if (!v->is_boolean())
                           wrongType(key, *v, "a boolean");
                       out.*f.member = v->get<bool>();
                   },
                   [&](const TextField& f) {
                       if (!v)
                           return;
                       if (!v->is_string())
                           wrongType(key, *v, "a text");
                       out.*f.member = toQString(*v);
                   },
                   [&](const ThemeField&) {
                       if (v && !v->is_string())
                           wrongType(key, *v, "a text");
                       // An unknown text is not an error: anything but "dark" means light. The
                       // language and audio mode rules below work the same way.
                       out.theme_mode =
                           v && v->get<std::string>() == "dark" ? ThemeMode::dark : ThemeMode::light;
                   },
                   [&](const LocaleField&) {
                       if (v && !v->is_string())
                           wrongType(key, *v, "a text");
                       out.locale = v && v->get<std::string>() == "zh" ? AppLocale::zh : AppLocale::en;
                   },
                   [&](const AudioModeField&) {
                       if (v && !v->is_string())
                           wrongType(key, *v, "a text");
                       out.audio_fingerprint_mode = v && v->get<std::string>() == "fast120"
                                                        ? AudioFingerprintMode::fast120
                                                        : AudioFingerprintMode::chunked;
                   },
                   [&](const FormatsField&) {
                       // Cleared before anything can fail. If a later element is wrong, the texts
                       // added so far are dropped when fromJson() reads the key again from an
                       // empty object.
                       out.selected_formats.clear();
                       if (!v)
                           return;
                       if (!v->is_array())
                           wrongType(key, *v, "a list");
                       for (const Json& element : *v) {
                           if (!element.is_string())
                               wrongType(key, element, "a list of texts");
                           addToOrderedSet(out.selected_formats, toQString(element));
                       }
                   },
                   [&](const TextListField& f) {
                       if (!v)
                           return;
                       if (!v->is_array())
                           wrongType(key, *v, "a list");
                       // Collected apart and assigned only when the whole list is good. These
                       // lists can have non-empty defaults, as keep_rules has, and a wrong element
                       // must leave the default untouched.
                       QStringList values;
                       for (const Json& element : *v) {
                           if (!element.is_string())
                               wrongType(key, element, "a list of texts");
                           // Repeated texts are dropped and the first position is kept, which
                           // matters for keep_rules, where order decides.
                           addToOrderedSet(values, toQString(element));
                       }
                       out.*f.member = values;
                   },
               },
               field);
}

// The counterpart of readKey(). The enum names written here must stay the ones readKey() compares
// with; a name changed on one side only would be read back as the default.
Json writeKey(const Field& field, const AppSettings& s)
{
    return std::visit(Overloaded{
                          [&](const IntField& f) -> Json { return s.*f.member; },
                          [&](const RealField& f) -> Json { return s.*f.member; },
                          [&](const BoolField& f) -> Json { return s.*f.member; },
                          [&](const TextField& f) -> Json { return textJson(s.*f.member); },
                          [&](const ThemeField&) -> Json { return textJson(themeModeName(s.theme_mode)); },
                          [&](const LocaleField&) -> Json { return textJson(localeName(s.locale)); },
                          [&](const AudioModeField&) -> Json {
                              return textJson(audioFingerprintModeName(s.audio_fingerprint_mode));
                          },
                          [&](const FormatsField&) -> Json {
                              // Starts as an explicit array so that an empty set is written as []
                              // and not as null, which reading would treat as a missing key.
                              Json list = Json::array();
                              for (const QString& f : s.selected_formats)
                                  list.push_back(textJson(f));
                              return list;
                          },
                          [&](const TextListField& f) -> Json {
                              Json list = Json::array();
                              for (const QString& value : s.*f.member)
                                  list.push_back(textJson(value));
                              return list;
                          },
                      },
                      field);
}

} // namespace

SettingsController::SettingsController(SettingsStorage& storage, QObject* parent)
    : QObject(parent), m_storage(storage)
{}

// Does not throw for values of a wrong type; their texts go to problems, which may be null and is
// otherwise emptied first.
AppSettings SettingsController::fromJson(const Json& map, QStringList* problems)
{
    // One bad value must not cost the user every other option: each key is read on its
    // own and falls back to its default alone.
    AppSettings loaded;
    if (problems)
        problems->clear();
    for (const KeyDescriptor& d : kKeys) {
        try {
            readKey(map, d.key, d.field, loaded);
        } catch (const WrongValue& e) {
            // Every key is missing from an empty object, so this second read cannot throw and
            // leaves the field at its default, whatever the failed read had done to it.
            readKey(Json::object(), d.key, d.field, loaded);
            if (problems)
                problems->append(QString::fromUtf8(e.what()));
        }
    }
    return loaded;
}

// Returned as a list of pairs, so the table order survives even if the JSON type sorts its keys.
std::vector<std::pair<std::string, Json>> SettingsController::toJson(const AppSettings& settings)
{
    std::vector<std::pair<std::string, Json>> values;
    values.reserve(std::size(kKeys));
    for (const KeyDescriptor& d : kKeys)
        values.emplace_back(d.key, writeKey(d.field, settings));
    return values;
}

// Only reads: a value that was ignored stays in storage until a later write replaces it. Listeners
// are told only when the result differs from the current record.
void SettingsController::load()
{
    QStringList problems;
    const AppSettings loaded = fromJson(m_storage.map(), &problems);
    for (const QString& problem : problems)
        logLine(QStringLiteral("Settings value ignored, default used: ") + problem);
    setCurrent(loaded);
}

// The edit works on a copy, so listeners see one change however many fields it touches, and an
// edit that throws leaves the current record alone.
void SettingsController::change(const std::function<void(AppSettings&)>& edit)
{
    AppSettings next = m_settings;
    edit(next);
    // This flag has its own path in setRememberSettings(). If an edit could switch it off here,
    // persist() would return early and the choice itself would never be stored.
    next.remember_settings = m_settings.remember_settings;
    // This flag is not the user's to change: it keeps the loaded value for the whole run.
    next.tmk_pdqf_enabled = m_settings.tmk_pdqf_enabled;
    setCurrent(next);
    persist();
}

void SettingsController::toggleTheme()
{
    change([](AppSettings& s) {
        s.theme_mode = s.theme_mode == ThemeMode::light ? ThemeMode::dark : ThemeMode::light;
    });
}

void SettingsController::toggleLanguage()
{
    change([](AppSettings& s) { s.locale = s.locale == AppLocale::en ? AppLocale::zh : AppLocale::en; });
}

void SettingsController::setRememberSettings(bool remember)
{
    AppSettings next = m_settings;
    next.remember_settings = remember;
    setCurrent(next);
    // Written whatever the new value is, so that switching it off is remembered too. Switching it
    // on then writes the whole record, which brings in changes made while nothing was being
    // stored.
    m_storage.set("remember_settings", remember);
    if (remember)
        persist();
}

void SettingsController::persist()
{
    if (!m_settings.remember_settings)
        return;
    // One write of the whole map: the file ends up exactly as after writing the keys one by
    // one, without rewriting it once a key.
    m_storage.setMany(toJson(m_settings));
}

// Replaces the whole record, including the two flags change() protects, and does not write it to
// storage.
void SettingsController::reset(const AppSettings& settings)
{
    setCurrent(settings);
}

void SettingsController::setCurrent(const AppSettings& settings)
{
    // An equal record is not announced, so listeners do no needless work. The new record is stored
    // before the signal, so a directly connected slot that asks the controller already gets the
    // new values.
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit settingsChanged(m_settings);
}

} // namespace vizeru
