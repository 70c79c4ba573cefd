#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace vizeru {

// The application's own version as the update check compares it.
inline constexpr char kAppVersion[] = "10.0.7";

// The parsed update manifest.
struct UpdateInfo
{
    QString version;     // without a leading "V"/"v"; empty when absent
    QString downloadUrl; // empty when absent
    std::optional<QString> releaseNotesEn;
    std::optional<QString> releaseNotesZh;

    // Notes in the interface language, or the other language's when these are absent (an
    // empty text counts as present).
    std::optional<QString> releaseNotes(bool english) const;

    bool operator==(const UpdateInfo&) const = default;
};

// Reads the four keys of a manifest object; other keys are ignored. Throws VizeruError when a
// key is present with a value that is neither text nor null.
UpdateInfo parseUpdateInfo(const nlohmann::json& manifest);

// Whether remote is newer than local, comparing major.minor.patch numerically: parts that do
// not parse count as 0, missing parts as 0, parts after the third are ignored.
bool isNewerVersion(const QString& remote, const QString& local);

// A manifest body as the check reads it: the manifest when it names a version newer than
// localVersion, nothing otherwise. Throws VizeruError when the body is not UTF-8, not JSON, not
// an object, or has a key of the wrong type.
std::optional<UpdateInfo> updateOffer(const QByteArray& body, const QString& localVersion);

} // namespace vizeru
