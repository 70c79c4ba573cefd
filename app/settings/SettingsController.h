#pragma once

#include "settings/AppSettings.h"
#include "settings/SettingsStorage.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

namespace vizeru {

// Holds the current AppSettings (replaced whole on every change) and writes them through
// SettingsStorage under the "Remember my settings" rule. GUI thread only.
class SettingsController final : public QObject
{
    Q_OBJECT
public:
    explicit SettingsController(SettingsStorage& storage, QObject* parent = nullptr);

    const AppSettings& settings() const { return m_settings; }
    SettingsStorage& storage() { return m_storage; }

    // Builds a record from the stored map and makes it current. A value of the wrong type
    // gives that key its default (logged); the other keys load as stored.
    void load();

    // Reads every key from a stored map; one line per value that fell back to its default.
    static AppSettings fromJson(const Json& map, QStringList* problems = nullptr);
    // Every key (34) in table order with the record's values.
    static std::vector<std::pair<std::string, Json>> toJson(const AppSettings& settings);

    // Changes fields of the record (never remember_settings: see setRememberSettings), makes
    // the result current and persists it.
    void change(const std::function<void(AppSettings&)>& edit);
    void toggleTheme();
    void toggleLanguage();
    void setRememberSettings(bool remember);

    // Writes every key when remembering is on; nothing otherwise.
    void persist();

    // Replaces the record without touching the file (used after the settings were cleared).
    void reset(const AppSettings& settings);

signals:
    void settingsChanged(const vizeru::AppSettings& settings);

private:
    void setCurrent(const AppSettings& settings);

    SettingsStorage& m_storage;
    AppSettings m_settings;
};

} // namespace vizeru
