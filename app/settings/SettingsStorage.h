#pragma once

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace vizeru {

using Json = nlohmann::ordered_json;

// Moves a file to the Trash and reports whether it is there now (never fails otherwise).
using TrashRequest = std::function<void(const QString& path, std::function<void(bool)> done)>;

// The stored key → JSON map behind AppSettings and settings.json. One instance per process,
// created at the composition root; used on the GUI (or CLI main) thread only.
class SettingsStorage
{
public:
    SettingsStorage() = default;
    SettingsStorage(const SettingsStorage&) = delete;
    SettingsStorage& operator=(const SettingsStorage&) = delete;

    // Runs once: creates the cache root, then reads settings.json into the map. Any failure
    // is logged and leaves the map empty; a file that is there but cannot be used (not a
    // regular file, too large, not JSON, nested too deep) is first renamed to a dated
    // "settings.json.<yyyyMMdd-HHmmss>.damaged" so no later save overwrites it.
    // rootOverride is for tests and the CLI only.
    void initialise(const QString& rootOverride = {});
    bool isInitialised() const { return m_initialised; }

    // settings.json path once the root was found or created; empty otherwise.
    QString filePath() const { return m_filePath; }

    std::optional<Json> get(const std::string& key) const;
    const Json& map() const { return m_map; }

    // Store one value (kept at its place, or appended when new), then save.
    void set(const std::string& key, Json value);
    // Store several values in order, then save once.
    void setMany(const std::vector<std::pair<std::string, Json>>& values);
    void setWindowSize(double width, double height);

    // Writes the whole map; false (and a log line) when it could not be written.
    bool save();

    // Empties the map and sends the file to the Trash (deleting it when that fails).
    // done gets nothing on success, or the error that ended the clearing.
    void clear(const TrashRequest& trash, std::function<void(std::optional<QString>)> done);

    // The map a non-empty settings.json text holds; throws std::exception when the text is not
    // JSON, nests too deep or is not an object.
    static Json decode(const QByteArray& text);

    // The exact text written to settings.json for a map.
    static QByteArray encode(const Json& map);

    // Whether a value holds arrays or objects more than maxDepth levels deep.
    static bool nestsTooDeep(const Json& value, int maxDepth);

private:
    Json m_map = Json::object();
    QString m_filePath;
    bool m_initialised = false;
};

} // namespace vizeru
