// settings.json as the settings store reads it at start, then every key as the settings record
// reads it. Any text gives an exception or a map; the record read from a map, written back and
// read again is the same record, with no value falling back to its default.

#include "FuzzSupport.h"
#include "settings/SettingsController.h"
#include "settings/SettingsStorage.h"

using namespace vizeru;
using vizeru::fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json map;
    try {
        map = SettingsStorage::decode(fuzz::bytesOf(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    require(map.is_object());

    // What the application would save for this map must load back as the same map.
    require(SettingsStorage::decode(SettingsStorage::encode(map)) == map);

    const AppSettings loaded = SettingsController::fromJson(map);
    Json written = Json::object();
    for (auto& [key, value] : SettingsController::toJson(loaded))
        written[key] = std::move(value);
    QStringList problems;
    const AppSettings again =
        SettingsController::fromJson(SettingsStorage::decode(SettingsStorage::encode(written)), &problems);
    require(problems.isEmpty());
    require(again == loaded);
    return 0;
}
