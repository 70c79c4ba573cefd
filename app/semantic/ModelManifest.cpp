/*
 * Turns the published JSON list of model packages into ModelPackage values and supplies the names
 * and error texts shown for them. fetchManifest gets the body, parseManifestBody checks that it is
 * UTF-8 text holding a JSON object, and parseManifestJson converts the packages one by one;
 * filterForHost then keeps those for this machine. A failure on this path is thrown, so a caller
 * gets the whole list or none of it. A small table of known models supplies order, labels and
 * repositories for their ids. Some error texts are recognised again by their wording, so the
 * throwing and the translating functions must change together.
 */
#include "semantic/ModelManifest.h"

#include "common/LocalText.h"
#include "common/Log.h"
#include "tools/ToolLocator.h"
#include "update/HttpGet.h"
#include "update/WebAddresses.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <cmath>

namespace vizeru {

namespace {

constexpr char kTextContext[] = "vizeru::ModelManifest";

struct KnownModel
{
    const char* id;
    const char* label; // English; the Chinese is in the translation
    const char* repo;
};

// The order of the rows counts: the index is the rank by which installed packages are sorted, and
// the first row's repository is the last resort of modelRepository. QT_TRANSLATE_NOOP only marks a
// label for translation; modelLabel looks it up later under kTextContext, so both must name the
// same context.
const KnownModel kKnownModels[] = {
    {"clip-vit-base-patch32", QT_TRANSLATE_NOOP("vizeru::ModelManifest", "Fast"),
     "Xenova/clip-vit-base-patch32"},
    {"clip-vit-base-patch16", QT_TRANSLATE_NOOP("vizeru::ModelManifest", "Balanced"),
     "Xenova/clip-vit-base-patch16"},
    {"clip-vit-large-patch14", QT_TRANSLATE_NOOP("vizeru::ModelManifest", "Accurate"),
     "Xenova/clip-vit-large-patch14"},
};

QString typeErrorText(const char* key, const nlohmann::json& value, const char* expected)
{
    return QStringLiteral("Model manifest member '%1' is %2, expected %3.")
        .arg(QString::fromLatin1(key), QString::fromLatin1(value.type_name()), QString::fromLatin1(expected));
}

// A missing member gives nothing, but one that is present with another type throws, and that
// includes null.
std::optional<QString> optionalString(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (!it->is_string())
        throw ManifestTypeError(typeErrorText(key, *it, "a string"));
    return QString::fromStdString(it->get<std::string>());
}

// Milder than optionalString: a value that cannot be read as an integer counts as absent and does
// not reject the manifest.
std::optional<qint64> optionalInteger(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? std::nullopt : lenientInteger(*it);
}

} // namespace

std::optional<qint64> lenientInteger(const nlohmann::json& value)
{
    if (value.is_number_integer())
        return value.is_number_unsigned() ? qint64(value.get<quint64>()) : value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bound lies just below 2^63 (about 9.223e18), so the rounded number fits a qint64.
        // Converting NaN, an infinity or a larger double would be undefined.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            return std::nullopt;
        return qint64(std::round(d)); // std::round: halves away from zero
    }
    if (value.is_string()) {
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
        // Only a sign and decimal digits pass: " +42 " gives 42, while "4.2" and "1e3" are absent.
        // After this test toLongLong can fail only because the number is too large.
        if (!digits.match(text).hasMatch())
            return std::nullopt;
        bool ok = false;
        const qint64 n = text.toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

ModelPackage parseModelPackage(const nlohmann::json& object)
{
    if (!object.is_object())
        throw ManifestTypeError(QStringLiteral("Model manifest package is %1, expected an object.")
                                    .arg(QString::fromLatin1(object.type_name())));
    ModelPackage p;
    // Without the member the struct's own default stays, here "clip-package"; the version below
    // works alike.
    if (auto v = optionalString(object, "id"))
        p.id = *v;
    if (auto v = optionalString(object, "version"))
        p.version = *v;
    p.platform = optionalString(object, "platform").value_or(QString());
    p.arch = optionalString(object, "arch").value_or(QString());
    p.downloadUrl = optionalString(object, "download_url").value_or(QString());
    p.sha256 = optionalString(object, "sha256").value_or(QString()).toLower();
    // 0 stands for an unknown size; the installation then skips its length check.
    p.sizeBytes = optionalInteger(object, "size_bytes").value_or(0);
    p.entryPath = optionalString(object, "entry_path").value_or(QString());
    p.modelName = optionalString(object, "model_name");
    p.modelRepo = optionalString(object, "model_repo");
    p.embeddingDimension = optionalInteger(object, "embedding_dimension");
    p.licenseName = optionalString(object, "license_name");
    p.licenseUrl = optionalString(object, "license_url");
    return p;
}

ModelManifest parseManifestJson(const nlohmann::json& manifest)
{
    ModelManifest out;
    optionalString(manifest, "published_at"); // read, not used; a non-string rejects the manifest
    const auto packages = manifest.find("packages");
    // No list of packages means an empty manifest and no error. A single bad element, in contrast,
    // throws out of the loop below and rejects all the packages.
    if (packages == manifest.end() || !packages->is_array())
        return out;
    for (const auto& element : *packages)
        out.packages.append(parseModelPackage(element));
    return out;
}

ModelManifest parseManifestBody(const QByteArray& body, const QString& mediaType)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(body);
    if (utf8.hasError())
        throw VizeruError(QStringLiteral("CLIP manifest response is not valid UTF-8."));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw ManifestError(QStringLiteral("CLIP manifest response is empty."));
    // A web page sent with status 200 would otherwise be reported as broken JSON. Either sign is
    // enough: text that begins with '<', or an HTML media type.
    if (trimmed.startsWith(QLatin1Char('<')) || mediaType.contains(QLatin1String("html")))
        throw ManifestError(QStringLiteral("CLIP manifest URL returned HTML instead of JSON."));
    nlohmann::json manifest;
    try {
        manifest = nlohmann::json::parse(text.toStdString());
    } catch (const nlohmann::json::exception&) {
        // The parser's own message is replaced by a fixed one, because manifestErrorMessage looks
        // for these words.
        throw ManifestError(QStringLiteral("CLIP manifest contains invalid JSON."));
    }
    if (!manifest.is_object())
        throw ManifestError(QStringLiteral("CLIP manifest is not a JSON object."));
    return parseManifestJson(manifest);
}

QString modelManifestUrl()
{
    return modelSiteUrl() + QStringLiteral("/clip/clip-models.json");
}

ModelManifest fetchManifest(const QString& url, const ManifestLimits& limits)
{
    HttpStageLimits stages;
    stages.connectMs = limits.connectMs;
    stages.responseMs = limits.responseMs;
    stages.bodyMs = limits.bodyMs;
    // No output device and no progress callback are passed, as a package download does; the body
    // is taken from the response.
    const HttpResponse response = httpGet(url, "application/json", stages, nullptr, {}, limits.cancel);
    if (response.status != 200)
        throw VizeruError(
            QStringLiteral("CLIP manifest request failed with status %1.").arg(response.status));
    return parseManifestBody(response.body, response.mediaType);
}

QList<ModelPackage> filterForHost(const QList<ModelPackage>& packages)
{
    const QString arch = hostArchitecture();
    QList<ModelPackage> out;
    // Both comparisons are exact, so an entry for "Linux" with a capital letter is dropped.
    for (const ModelPackage& p : packages)
        if (p.platform == QLatin1String(kModelPlatform) && p.arch == arch)
            out.append(p);
    return out;
}

QList<ModelPackage> packagesForThisHost(const QString& url, const ManifestLimits& limits)
{
    return filterForHost(fetchManifest(url, limits).packages);
}

int knownModelIndex(const QString& id)
{
    for (int i = 0; i < int(std::size(kKnownModels)); ++i)
        if (id == QLatin1String(kKnownModels[i].id))
            return i;
    return -1;
}

const QStringList& knownModelIds()
{
    // Built once, at the first call; C++ makes that initialisation thread-safe, and the returned
    // reference stays valid until the program ends.
    static const QStringList ids = [] {
        QStringList out;
        for (const KnownModel& m : kKnownModels)
            out.append(QString::fromLatin1(m.id));
        return out;
    }();
    return ids;
}

// The table's translated label comes first, even when the manifest names the model differently.
// The names from the manifest and then from the installed record serve ids outside the table, and
// the id itself is the last choice. Either pointer may be null.
QString modelLabel(const QString& id, const ModelPackage* manifestEntry,
                   const InstalledModelPackage* installed, bool english)
{
    if (const int i = knownModelIndex(id); i >= 0)
        return LocalText(english).translate(kTextContext, kKnownModels[i].label);
    if (manifestEntry && manifestEntry->modelName)
        return *manifestEntry->modelName;
    if (installed && installed->modelName)
        return *installed->modelName;
    return id;
}

// Here the given repository beats the table, the reverse of modelLabel. A blank one counts as not
// given, and an unknown id ends at the first row, so the result is never empty; checkComplete
// builds file paths from it.
QString modelRepository(const QString& id, const std::optional<QString>& modelRepo)
{
    if (modelRepo && !modelRepo->trimmed().isEmpty())
        return modelRepo->trimmed();
    if (const int i = knownModelIndex(id); i >= 0)
        return QString::fromLatin1(kKnownModels[i].repo);
    return QString::fromLatin1(kKnownModels[0].repo);
}

// Case and surrounding blanks do not matter for the match, but an unknown name is returned just as
// it came, not trimmed or lower-cased.
QString displayPlatform(const QString& platform)
{
    const QString p = platform.trimmed().toLower();
    if (p == QLatin1String("macos"))
        return QStringLiteral("macOS");
    if (p == QLatin1String("windows"))
        return QStringLiteral("Windows");
    if (p == QLatin1String("linux"))
        return QStringLiteral("Linux");
    return platform;
}

QString displayArchitecture(const QString& arch)
{
    const QString a = arch.trimmed().toLower();
    if (a == QLatin1String("arm64"))
        return QStringLiteral("ARM64");
    if (a == QLatin1String("x86_64") || a == QLatin1String("x86-64"))
        return QStringLiteral("x64");
    return arch;
}

QString strippedErrorMessage(const QString& text)
{
    static const QRegularExpression typeWord(QStringLiteral("^Exception:\\s*"));
    QString out = text;
    out.remove(typeWord);
    return out;
}

// Works on the text alone, since the exception's type is gone by then. A message that matches none
// of the cases is shown untranslated, without its leading type word.
QString manifestErrorMessage(const QString& errorText, bool english)
{
    const QString message = strippedErrorMessage(errorText);
    const LocalText text(english);
    if (message.contains(QLatin1String("returned HTML instead of JSON")) ||
        message.contains(QLatin1String("Unexpected character")))
        return text.translate("vizeru::ModelManifest", "Model manifest URL returned HTML instead of JSON.");
    if (message.contains(QLatin1String("contains invalid JSON")))
        return text.translate("vizeru::ModelManifest", "Model manifest contains invalid JSON.");
    if (message == QLatin1String(kModelSiteUnreachable))
        return text.translate("vizeru::ModelManifest", "Could not reach the model site.");
    return message;
}

QString modelSiteErrorText(const std::exception& error)
{
    // The pointer form of dynamic_cast gives null for other exceptions, which then keep their own
    // text. The constant returned below is what manifestErrorMessage compares with for equality.
    if (dynamic_cast<const HttpUnreachableError*>(&error)) {
        // The network's own words ("Host … not found") mean little to a person; they stay in
        // the log for whoever looks into it.
        logLine(QStringLiteral("Model site not reached: ") + exceptionText(error));
        return QString::fromLatin1(kModelSiteUnreachable);
    }
    return exceptionText(error);
}

} // namespace vizeru
