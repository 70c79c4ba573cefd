#pragma once

#include <QString>
#include <QStringList>

namespace vizeru {

enum class ThemeMode
{
    light,
    dark
};
enum class AppLocale
{
    en,
    zh
};
enum class AudioFingerprintMode
{
    chunked,
    fast120
};

// Every user option. Field names are the JSON keys of settings.json; the order of the
// fields is the order in which they are written.
struct AppSettings
{
    ThemeMode theme_mode = ThemeMode::light;
    AppLocale locale = AppLocale::en;
    bool always_on_top = false;
    bool remember_settings = true;
    bool demo_mode = false;
    QStringList selected_formats; // a set in insertion order, each with a leading "."
    QString custom_formats;       // comma-separated
    bool custom_formats_enabled = false;
    AudioFingerprintMode audio_fingerprint_mode = AudioFingerprintMode::chunked;
    int audio_chunk_seconds = 120;
    bool audio_overlap = true;
    double audio_threshold = 80.0;
    int audio_max_lag = 200;
    bool audio_size_filter_enabled = false;
    double audio_size_tolerance = 10.0;
    bool tmk_pdqf_enabled = true;
    double tmk_c1_threshold = 0.7;
    double tmk_c2_threshold = 0.7;
    double tmk_duration_tolerance_pct = 0.2;
    double tmk_duration_tolerance_sec = 5.0;
    int tmk_max_comparisons_per_needle = 50;
    bool tmk_use_faiss_if_available = true;
    int tmk_hash_timeout_sec = 120;
    int tmk_query_timeout_sec = 120;
    bool tmk_match_mirrored = false; // also compare each pair with one picture mirrored
    double clip_similarity_threshold = 85.0;
    QString clip_package_id = QStringLiteral("clip-vit-base-patch32");
    int clip_frame_count = 8;
    double clip_duration_tolerance_pct = 0.2;
    double clip_duration_tolerance_sec = 8.0;
    int clip_max_matches_per_video = 50;
    int clip_embedding_timeout_sec = 180;
    // Which file of a group is kept: rule names (KeepRule), the first that tells two files
    // apart decides. Best quality by default.
    QStringList keep_rules = {QStringLiteral("highestResolution"), QStringLiteral("highestBitRate"),
                              QStringLiteral("longest"), QStringLiteral("largest")};
    QStringList keep_preferred_folders; // for the rule preferredFolder
    // Folders whose files are never marked for deletion nor deleted.
    QStringList reference_folders;

    bool isEnglish() const { return locale == AppLocale::en; }

    // Extensions a scan from the stored settings uses: the selected ones in set order, then
    // the custom ones (trimmed, lower-cased, dotted) that are not already present.
    QStringList effectiveFormats() const;

    bool operator==(const AppSettings&) const = default;
};

QString themeModeName(ThemeMode mode);
QString localeName(AppLocale locale);
QString audioFingerprintModeName(AudioFingerprintMode mode);

// Adds a text to an insertion-ordered set held in a list.
void addToOrderedSet(QStringList& set, const QString& value);

} // namespace vizeru
