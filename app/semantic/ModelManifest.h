#pragma once

#include "common/VizeruError.h"
#include "update/UpdateInfo.h" // isNewerVersion: the same version order as the update check

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <atomic>
#include <nlohmann/json.hpp>
#include <optional>

namespace vizeru {

// The platform name of model packages built for this application.
inline constexpr char kModelPlatform[] = "linux";
inline constexpr char kDefaultModelId[] = "clip-vit-base-patch32";

// One published model package.
struct ModelPackage
{
    QString id = QStringLiteral("clip-package");
    QString version = QStringLiteral("0.0.0");
    QString platform;
    QString arch;
    QString downloadUrl;
    QString sha256; // lower-cased
    qint64 sizeBytes = 0;
    QString entryPath;
    std::optional<QString> modelName;
    std::optional<QString> modelRepo;
    std::optional<qint64> embeddingDimension;
    std::optional<QString> licenseName;
    std::optional<QString> licenseUrl;

    bool operator==(const ModelPackage&) const = default;
};

// One installed model package (installed.json plus where it lives).
struct InstalledModelPackage
{
    QString id = QStringLiteral("clip-package");
    QString version = QStringLiteral("0.0.0");
    QString platform;
    QString arch;
    QString entryPath;        // relative, "/"-separated
    QString installDirectory; // <package directory>/current
    std::optional<QString> sha256;
    std::optional<qint64> sizeBytes;
    std::optional<QString> modelName;
    std::optional<QString> modelRepo;
    std::optional<qint64> embeddingDimension;
    std::optional<QString> licenseName;
    std::optional<QString> licenseUrl;
    std::optional<QDateTime> installedAt; // local time
    // Installed from a package file the user chose, not downloaded (installed.json
    // "installed_from": "file").
    bool installedFromFile = false;

    bool operator==(const InstalledModelPackage&) const = default;
};

struct ModelManifest
{
    QList<ModelPackage> packages;
};

// The manifest's own failures (empty body, a web page, broken JSON, not an object). Transport
// failures and statuses other than 200 are plain VizeruErrors.
class ManifestError : public VizeruError
{
public:
    using VizeruError::VizeruError;
};

// A member of the wrong type; rejects the whole manifest or record.
class ManifestTypeError : public VizeruError
{
public:
    using VizeruError::VizeruError;
};

// Integers read leniently: an integer as is, another number rounded half away from zero, a
// string of decimal digits parsed; anything else is absent.
std::optional<qint64> lenientInteger(const nlohmann::json& value);

ModelPackage parseModelPackage(const nlohmann::json& object);
ModelManifest parseManifestJson(const nlohmann::json& manifest);
// Checks and parses a response body; mediaType is the lower-cased type/subtype, or empty.
ModelManifest parseManifestBody(const QByteArray& body, const QString& mediaType);

struct ManifestLimits
{
    int connectMs = 10'000;
    int responseMs = 15'000;
    int bodyMs = 10'000;
    const std::atomic_bool* cancel = nullptr; // set: the fetch ends early with an error
};

// <model site>/clip/clip-models.json (the site from VIZERU_MODEL_SITE_URL, else the product
// site's default).
QString modelManifestUrl();

// Blocking: fetches and parses the manifest. Usable on any thread (runs its own event loop).
ModelManifest fetchManifest(const QString& url = modelManifestUrl(), const ManifestLimits& limits = {});
// The packages for "linux" and this machine's architecture, in manifest order.
QList<ModelPackage> filterForHost(const QList<ModelPackage>& packages);
QList<ModelPackage> packagesForThisHost(const QString& url = modelManifestUrl(),
                                        const ManifestLimits& limits = {});

// Position in the known-model table, or -1.
int knownModelIndex(const QString& id);
const QStringList& knownModelIds();

QString modelLabel(const QString& id, const ModelPackage* manifestEntry,
                   const InstalledModelPackage* installed, bool english);
QString modelRepository(const QString& id, const std::optional<QString>& modelRepo);
QString displayPlatform(const QString& platform);
QString displayArchitecture(const QString& arch);

// An error's message without a leading type word ("Exception: ").
QString strippedErrorMessage(const QString& text);
QString manifestErrorMessage(const QString& errorText, bool english);
// The text of a failed manifest fetch or package download, as manifestErrorMessage words it:
// kModelSiteUnreachable when no answer came (the network's own words go to the log), else the
// exception's text.
inline constexpr char kModelSiteUnreachable[] = "Could not reach the model site.";
QString modelSiteErrorText(const std::exception& error);

} // namespace vizeru
