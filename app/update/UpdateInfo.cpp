/*
 * Turns a downloaded manifest body into an update offer or nothing. updateOffer decodes and parses
 * the bytes, parseUpdateInfo picks out the known keys through optionalText, and isNewerVersion
 * decides whether the result is worth offering. Malformed input throws, while a missing,
 * unreadable or older version just yields no offer.
 */
#include "update/UpdateInfo.h"

#include "common/VizeruError.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <array>

namespace vizeru {

namespace {

std::optional<QString> optionalText(const nlohmann::json& manifest, const char* key)
{
    const auto it = manifest.find(key);
    // An explicit null reads the same as a missing key.
    if (it == manifest.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw VizeruError(QStringLiteral("update manifest key '%1' is %2, expected a text")
                              .arg(QString::fromLatin1(key), QString::fromLatin1(it->type_name())));
    return QString::fromStdString(it->get<std::string>());
}

// Always yields three numbers: "10.1" gives 10, 1, 0, and "10.0.7-rc" gives 10, 0, 0 because
// "7-rc" does not parse.
std::array<qint64, 3> versionParts(const QString& version)
{
    std::array<qint64, 3> parts{0, 0, 0};
    const QStringList pieces = version.split(QLatin1Char('.'));
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        const qint64 value = pieces.at(i).toLongLong(&ok, 10); // surrounding spaces and a sign allowed
        parts[size_t(i)] = ok ? value : 0;
    }
    return parts;
}

} // namespace

std::optional<QString> UpdateInfo::releaseNotes(bool english) const
{
    if (english)
        return releaseNotesEn ? releaseNotesEn : releaseNotesZh;
    return releaseNotesZh ? releaseNotesZh : releaseNotesEn;
}

UpdateInfo parseUpdateInfo(const nlohmann::json& manifest)
{
    UpdateInfo info;
    static const QRegularExpression leadingV(QStringLiteral("^[Vv]"));
    // Left in place, the "v" of "v10.0.7" would make the major part unparsable and count as 0.
    info.version = optionalText(manifest, "version").value_or(QString()).remove(leadingV);
    info.downloadUrl = optionalText(manifest, "download_url").value_or(QString());
    info.releaseNotesEn = optionalText(manifest, "release_notes_en");
    info.releaseNotesZh = optionalText(manifest, "release_notes_zh");
    return info;
}

bool isNewerVersion(const QString& remote, const QString& local)
{
    const auto r = versionParts(remote);
    const auto l = versionParts(local);
    // The first differing part decides, so 10.0.12 beats 10.0.7 (12 > 7) although it sorts lower
    // as text.
    for (size_t i = 0; i < 3; ++i) {
        if (r[i] != l[i])
            return r[i] > l[i];
    }
    return false;
}

std::optional<UpdateInfo> updateOffer(const QByteArray& body, const QString& localVersion)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(body);
    // Meaningful only after the decode above; bad bytes become replacement characters that could
    // still parse as JSON.
    if (utf8.hasError())
        throw VizeruError(QStringLiteral("the update manifest is not valid UTF-8"));
    nlohmann::json manifest;
    try {
        manifest = nlohmann::json::parse(text.toStdString());
    } catch (const nlohmann::json::exception& e) {
        throw VizeruError(QStringLiteral("the update manifest is not valid JSON: ") +
                          QString::fromUtf8(e.what()));
    }
    // find() on a non-object reports every key as absent, so an array would otherwise pass
    // silently as a manifest without a version.
    if (!manifest.is_object())
        throw VizeruError(QStringLiteral("the update manifest is not a JSON object"));
    UpdateInfo info = parseUpdateInfo(manifest);
    if (info.version.isEmpty() || !isNewerVersion(info.version, localVersion))
        return std::nullopt;
    return info;
}

} // namespace vizeru
