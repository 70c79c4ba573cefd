/*
 * Keeps the model packages on disk: it locates the models folder, lists and deletes packages, and
 * installs them from a download or from a local zip. A package lives in packages/<id>, with its
 * files in "current" and its record in installed.json. Both ways of installing unpack into a
 * scratch folder and meet in installUnpacked, which builds a staging folder beside the installed
 * packages and swaps it in last, so a failure before that leaves the old copy alone. Looking up
 * the packages folder first brings older folder layouts up to date, so even a listing may move
 * files.
 */
#include "semantic/ModelStore.h"

#include "cache/AnalysisCache.h"
#include "common/AtomicFile.h"
#include "common/Log.h"
#include "common/VizeruError.h"
#include "semantic/PackageArchive.h"
#include "semantic/SemanticTools.h"
#include "settings/AppPaths.h"
#include "tools/ToolLocator.h"
#include "update/HttpGet.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vizeru {

namespace {

// Folder names that belong to a package's own top level. findPackageRoot uses them to tell a
// wrapper folder in the zip from the package itself.
const char* const kRootMarkers[] = {"bin", "lib", "runtime", "node_modules", "model-cache"};

// Working folders of an installation in the packages directory; never listed as packages.
const QLatin1String kWorkPrefix(".vizeru-");

QString joinPath(const QString& a, const QString& b)
{
    return a + QLatin1Char('/') + b;
}

// Deletes a tree; when that fails, the entries one by one, longest path first, then the folder.
void removeTreeHard(const QString& path)
{
    QDir dir(path);
    // exists() follows links and is false for a link whose target is gone; the second test makes
    // sure such a link is still removed.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return;
    // A link is removed itself; the tree it points to is left alone.
    if (QFileInfo(path).isSymLink() || !QFileInfo(path).isDir()) {
        QFile::remove(path);
        return;
    }
    if (dir.removeRecursively())
        return;
    QStringList entries;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next());
    // A folder's path is shorter than the path of anything in it, so "a/b/c" goes before "a/b" and
    // each folder is empty by the time rmdir gets to it, if its entries could be deleted.
    std::sort(entries.begin(), entries.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& e : entries) {
        const QFileInfo info(e);
        // A link to a folder also reports isDir(), but it has to be unlinked as a file.
        if (info.isDir() && !info.isSymLink())
            QDir().rmdir(e);
        else
            QFile::remove(e);
    }
    QDir().rmdir(path);
}

// Folders created, regular files copied, links skipped.
void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries) {
        if (e.isSymLink())
            continue;
        if (e.isDir())
            copyTree(e.absoluteFilePath(), joinPath(to, e.fileName()));
        else if (e.isFile())
            QFile::copy(e.absoluteFilePath(), joinPath(to, e.fileName()));
    }
}

// A wrong type throws as in the manifest, but listInstalledPackages catches it for each folder, so
// one damaged record hides only its own package.
std::optional<QString> optionalText(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (!it->is_string())
        throw ManifestTypeError(QStringLiteral("installed.json member '%1' is %2, expected a string.")
                                    .arg(QString::fromLatin1(key), QString::fromLatin1(it->type_name())));
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> optionalInteger(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? std::nullopt : lenientInteger(*it);
}

std::string utf8(const QString& s)
{
    return s.toStdString();
}

// Gives error messages a look at what was really unpacked: up to 12 names in name order, so that a
// large folder does not flood the text.
QString listingNames(const QString& root)
{
    const QStringList names = QDir(root).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    if (names.isEmpty())
        return QStringLiteral("(empty)");
    return names.mid(0, 12).join(QStringLiteral(", "));
}

QString fileSha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw VizeruError(QStringLiteral("Cannot read the download: %1").arg(f.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The hash reads the file through the device piece by piece, so a large package need not fit
    // into memory. toHex() gives lower-case digits, the form the comparison in installPackage
    // expects.
    if (!hash.addData(&f))
        throw VizeruError(QStringLiteral("Cannot read the download: %1").arg(f.errorString()));
    return QString::fromLatin1(hash.result().toHex());
}

bool isNativeLibraryName(const QString& name)
{
    // Matches "libx.so" as well as "libx.so.1.2", but not "libx.so.bak", as only numbers may
    // follow.
    static const QRegularExpression versionedSo(QStringLiteral("\\.so(\\.[0-9]+)*$"));
    return name.endsWith(QLatin1String(".node")) || versionedSo.match(name).hasMatch();
}

// Finds the entry script even when the package is nested otherwise than the entry says. The path
// as given wins, then a single file whose path ends with it, then a single file of the same name;
// the path returned is relative to root. For "lib/a.mjs", a lone "pkg/lib/a.mjs" is found by its
// ending. Several candidates are not guessed between: each match by ending is also a match by
// name, so two of them end in the error.
QString resolveEntryPath(const QString& root, const QString& entryPath)
{
    if (QFileInfo(joinPath(root, entryPath)).isFile())
        return entryPath;
    QString e = QDir::cleanPath(QString(entryPath).replace(QLatin1Char('\\'), QLatin1Char('/')));
    const QString lastName = e.section(QLatin1Char('/'), -1);
    QStringList full;
    QStringList byName;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString r = QDir(root).relativeFilePath(path);
        // The slash put before the path makes it match whole folder names: "mylib/a.mjs" does not
        // pass for "lib/a.mjs".
        if (r == e || r.endsWith(QLatin1Char('/') + e))
            full.append(r);
        if (r.section(QLatin1Char('/'), -1) == lastName)
            byName.append(r);
    }
    if (full.size() == 1)
        return full.first();
    if (byName.size() == 1)
        return byName.first();
    throw VizeruError(QStringLiteral("CLIP package is missing %1 after extraction. Top-level entries: %2.")
                          .arg(entryPath, listingNames(root)));
}

} // namespace

// Ids become folder names below packages, and deletion removes that folder with all its content.
// An empty id or "." would mean the packages folder itself, ".." the one above it, and a separator
// some other level.
bool isPlainFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool isSafeRelativePath(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')) || QDir::isAbsolutePath(path))
        return false;
    // Splits at both kinds of slash and refuses ".." only as a whole part: "a/../b" fails,
    // "a..b/c" passes.
    return !path.split(QRegularExpression(QStringLiteral("[/\\\\]"))).contains(QStringLiteral(".."));
}

InstalledModelPackage parseInstalledJson(const nlohmann::json& object, const QString& installDirectory)
{
    if (!object.is_object())
        throw ManifestTypeError(QStringLiteral("installed.json is not a JSON object."));
    InstalledModelPackage p;
    if (auto v = optionalText(object, "id"))
        p.id = *v;
    if (auto v = optionalText(object, "version"))
        p.version = *v;
    p.platform = optionalText(object, "platform").value_or(QString());
    p.arch = optionalText(object, "arch").value_or(QString());
    p.entryPath = optionalText(object, "entry_path").value_or(QString());
    // Comes from the caller and not from the record, which does not store it; so it stays right
    // after the models folder has moved.
    p.installDirectory = installDirectory;
    if (auto v = optionalText(object, "sha256"))
        p.sha256 = v->toLower();
    p.sizeBytes = optionalInteger(object, "size_bytes");
    p.modelName = optionalText(object, "model_name");
    p.modelRepo = optionalText(object, "model_repo");
    p.embeddingDimension = optionalInteger(object, "embedding_dimension");
    p.licenseName = optionalText(object, "license_name");
    p.licenseUrl = optionalText(object, "license_url");
    // A time that cannot be read leaves installedAt empty, and the package is listed all the same.
    // The text written by installedJsonText has no zone, which Qt reads as local time.
    if (auto v = optionalText(object, "installed_at")) {
        QDateTime at = QDateTime::fromString(*v, Qt::ISODateWithMs);
        if (at.isValid())
            p.installedAt = at.toLocalTime();
    }
    // An absent member compares unequal to "file", so a record without it counts as a download.
    p.installedFromFile = optionalText(object, "installed_from") == QStringLiteral("file");
    return p;
}

// The ordered JSON type keeps the members in the order they are set here. Empty optionals are left
// out and not written as null, because parseInstalledJson throws on a null text member.
QByteArray installedJsonText(const InstalledModelPackage& r)
{
    nlohmann::ordered_json o;
    o["id"] = utf8(r.id);
    o["version"] = utf8(r.version);
    o["platform"] = utf8(r.platform);
    o["arch"] = utf8(r.arch);
    o["entry_path"] = utf8(r.entryPath);
    if (r.sha256)
        o["sha256"] = utf8(*r.sha256);
    if (r.sizeBytes)
        o["size_bytes"] = *r.sizeBytes;
    if (r.modelName)
        o["model_name"] = utf8(*r.modelName);
    if (r.modelRepo)
        o["model_repo"] = utf8(*r.modelRepo);
    if (r.embeddingDimension)
        o["embedding_dimension"] = *r.embeddingDimension;
    if (r.licenseName)
        o["license_name"] = utf8(*r.licenseName);
    if (r.licenseUrl)
        o["license_url"] = utf8(*r.licenseUrl);
    if (r.installedAt) {
        // Local time with microseconds and no zone, e.g. 2025-03-01T14:05:09.123456.
        const QDateTime local = r.installedAt->toLocalTime();
        // Qt's time has milliseconds; the three added zeros fill the fraction up to microseconds.
        o["installed_at"] =
            utf8(local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000"));
    }
    if (r.installedFromFile)
        o["installed_from"] = "file";
    const std::string text = o.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Known models come first in the order of their table, then other ids alphabetically, and equal
// ids by installation time. With three known models, a foreign id gets rank 3, behind ranks 0 to
// 2. A missing time counts as 0 and so sorts ahead of real ones.
void sortInstalledPackages(QList<InstalledModelPackage>& list)
{
    const auto rank = [](const QString& id) {
        const int i = knownModelIndex(id);
        return i < 0 ? int(knownModelIds().size()) : i;
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const InstalledModelPackage& a, const InstalledModelPackage& b) {
                         if (rank(a.id) != rank(b.id))
                             return rank(a.id) < rank(b.id);
                         if (a.id != b.id)
                             return a.id < b.id;
                         const qint64 ta = a.installedAt ? a.installedAt->toMSecsSinceEpoch() : 0;
                         const qint64 tb = b.installedAt ? b.installedAt->toMSecsSinceEpoch() : 0;
                         return ta < tb;
                     });
}

ModelStore::ModelStore(AnalysisCache& cache, ToolLocator* tools, QString modelsBase)
    : m_cache(cache), m_tools(tools),
      m_modelsBase(modelsBase.isEmpty() ? modelsBasePath() : std::move(modelsBase))
{}

QString ModelStore::modelsDirectory()
{
    const QString dir = m_modelsBase + QStringLiteral("/models/clip/") + QLatin1String(kModelPlatform) +
                        QLatin1Char('/') + hostArchitecture();
    // Must run before the folder is created: moveOlderLocation does nothing once modelsDir exists,
    // so the old packages would stay behind.
    moveOlderLocation(dir);
    if (!QDir().mkpath(dir))
        throw VizeruError(QStringLiteral("Cannot create the models folder, path = '%1'").arg(dir));
    // Runs last so that it also converts a single-package layout that has just come from the older
    // location.
    moveSingleLayout(dir);
    return dir;
}

void ModelStore::moveOlderLocation(const QString& modelsDir)
{
    // An existing folder ends the matter, so the move is tried only until the new location is
    // there.
    if (QFileInfo::exists(modelsDir))
        return;
    QString older;
    try {
        older = m_cache.cacheRoot() + QStringLiteral("/models/clip/") + QLatin1String(kModelPlatform) +
                QLatin1Char('/') + hostArchitecture();
    } catch (const std::exception&) {
        // Without a cache root there is no older location to look in; the caller goes on with a
        // new folder.
        return;
    }
    if (!QFileInfo(older).isDir())
        return;
    // The rename needs the parent folder, but modelsDir itself must not be created yet, or a
    // filled one could not take its place.
    QDir().mkpath(QFileInfo(modelsDir).absolutePath());
    // One rename does it within a file system. Otherwise the entries are taken over one at a time
    // below.
    if (QDir().rename(older, modelsDir))
        return;
    QDir().mkpath(modelsDir);
    const QFileInfoList entries =
        QDir(older).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries) {
        const QString target = joinPath(modelsDir, e.fileName());
        if (e.isDir() && !e.isSymLink()) {
            copyTree(e.absoluteFilePath(), target);
            removeTreeHard(e.absoluteFilePath());
        } else {
            QFile::copy(e.absoluteFilePath(), target);
            QFile::remove(e.absoluteFilePath());
        }
    }
    removeTreeHard(older);
}

// Converts the layout that held one package directly in the models folder, as installed.json and
// "current", into packages/<id>. Either part may be there without the other. It runs at each
// lookup of the models folder and leaves at once when neither is found.
void ModelStore::moveSingleLayout(const QString& modelsDir)
{
    const QString oldRecord = joinPath(modelsDir, QStringLiteral("installed.json"));
    const QString oldCurrent = joinPath(modelsDir, QStringLiteral("current"));
    const bool hasRecord = QFileInfo(oldRecord).isFile();
    const bool hasCurrent = QFileInfo(oldCurrent).isDir();
    if (!hasRecord && !hasCurrent)
        return;
    std::optional<nlohmann::ordered_json> record;
    if (hasRecord) {
        QFile f(oldRecord);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = f.readAll();
            // The last argument turns exceptions off: broken JSON gives a discarded value, and the
            // record then counts as missing.
            auto parsed = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
            if (!parsed.is_discarded() && parsed.is_object())
                record = std::move(parsed);
        }
    }
    QString id;
    if (record) {
        const auto it = record->find("id");
        if (it != record->end() && it->is_string())
            id = QString::fromStdString(it->get<std::string>()).trimmed();
    }
    // A missing, blank or unusable id falls back to the default model, so that the files still get
    // a folder of their own.
    if (!isPlainFolderName(id))
        id = QString::fromLatin1(kDefaultModelId);
    const QString target = joinPath(joinPath(modelsDir, QStringLiteral("packages")), id);
    QDir().mkpath(target);
    const QString targetCurrent = joinPath(target, QStringLiteral("current"));
    if (hasCurrent) {
        // What is already in the new layout wins; the old copy is then only removed.
        if (!QFileInfo::exists(targetCurrent)) {
            if (!QDir().rename(oldCurrent, targetCurrent)) {
                copyTree(oldCurrent, targetCurrent);
                removeTreeHard(oldCurrent);
            }
        } else {
            removeTreeHard(oldCurrent);
        }
    }
    if (hasRecord) {
        const QString targetRecord = joinPath(target, QStringLiteral("installed.json"));
        // The id is written back before saving because it may have been trimmed or replaced by the
        // default. It must equal the folder's name, since deletePackage finds the folder by the
        // listed id.
        if (!QFileInfo::exists(targetRecord) && record) {
            (*record)["id"] = utf8(id);
            const std::string text = record->dump();
            writeFileAtomically(targetRecord, QByteArray(text.data(), qsizetype(text.size())));
        }
        QFile::remove(oldRecord);
    }
}

QString ModelStore::packagesDirectory()
{
    const QString dir = joinPath(modelsDirectory(), QStringLiteral("packages"));
    if (!QDir().mkpath(dir))
        throw VizeruError(QStringLiteral("Cannot create the packages folder, path = '%1'").arg(dir));
    return dir;
}

// The one place where an id becomes a path. Installation and deletion both take their folder from
// here, so neither can get past the name check.
QString ModelStore::packageDirectory(const QString& id)
{
    if (!isPlainFolderName(id))
        throw VizeruError(QStringLiteral("CLIP package id '%1' is not a plain folder name.").arg(id));
    return joinPath(packagesDirectory(), id);
}

// Each folder is judged on its own: one with a broken, empty or incomplete package is skipped, and
// the rest are still listed. Only a failure to get at the packages folder itself throws.
QList<InstalledModelPackage> ModelStore::listInstalledPackages()
{
    QList<InstalledModelPackage> out;
    const QString packages = packagesDirectory();
    const QFileInfoList folders =
        QDir(packages).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& folder : folders) {
        try {
            // A staging folder can already hold a full record and a "current" folder while an
            // installation is running, so only its name tells that it is not a package yet.
            if (folder.isSymLink() || folder.fileName().startsWith(kWorkPrefix))
                continue;
            const QString recordPath = joinPath(folder.absoluteFilePath(), QStringLiteral("installed.json"));
            const QString current = joinPath(folder.absoluteFilePath(), QStringLiteral("current"));
            if (!QFileInfo(recordPath).isFile() || !QFileInfo(current).isDir())
                continue;
            QFile f(recordPath);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder.decode(f.readAll());
            if (decoder.hasError() || text.trimmed().isEmpty())
                continue;
            // Throws on invalid JSON, and parseInstalledJson throws on members of a wrong type;
            // the handler below passes over this folder.
            const auto json = nlohmann::json::parse(text.toStdString());
            InstalledModelPackage p = parseInstalledJson(json, current);
            if (!isPlainFolderName(p.id) || p.entryPath.isEmpty())
                continue;
            // Either file is enough: the entry script the record names, or the script at its usual
            // place in the package.
            if (!QFileInfo(joinPath(current, p.entryPath)).isFile() &&
                !QFileInfo(joinPath(current, QStringLiteral("lib/clip-video-match.mjs"))).isFile())
                continue;
            out.append(std::move(p));
        } catch (const std::exception&) {
            continue; // that folder only
        }
    }
    sortInstalledPackages(out);
    return out;
}

// A package that is not there is no error, so a repeated deletion does nothing. An id that is not
// a plain folder name throws before any file is touched.
void ModelStore::deletePackage(const QString& id)
{
    const QString dir = packageDirectory(id);
    if (QFileInfo::exists(dir))
        removeTreeHard(dir);
}

namespace {

// A working folder this old was left by an installation that did not finish.
constexpr qint64 kLeftoverAgeSecs = 3600;

// Cancelling is by polling: the steps of an installation call this between them, and a step under
// way ends first unless it watches the flag itself. A null pointer means that the caller cannot
// cancel.
void throwIfCancelled(const std::atomic_bool* cancel)
{
    if (cancel && cancel->load())
        throw VizeruError(QStringLiteral("The installation was cancelled."));
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Folders, regular files with their permissions and links as they are: a package's own links
// (inside it, as the archive check allows) keep working in the copy.
void copyTreeExactly(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        throw VizeruError(QStringLiteral("Cannot create folder, path = '%1'").arg(to));
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries) {
        const QString target = joinPath(to, e.fileName());
        // Has to come before isDir(), which follows links: a link to a folder would otherwise be
        // copied as a full folder.
        if (e.isSymLink()) {
            // readlink() does not end the text with a zero. The zero-filled buffer, read to one
            // byte less than its size, does. The target text is used unchanged, so relative links
            // stay relative.
            std::array<char, 4096> link{};
            const ssize_t n =
                ::readlink(QFile::encodeName(e.absoluteFilePath()).constData(), link.data(), link.size() - 1);
            if (n < 0 || ::symlink(link.data(), QFile::encodeName(target).constData()) != 0)
                throw VizeruError(QStringLiteral("Cannot copy the link '%1': %2")
                                      .arg(e.absoluteFilePath(), errnoText(errno)));
        } else if (e.isDir()) {
            copyTreeExactly(e.absoluteFilePath(), target);
        } else if (!QFile::copy(e.absoluteFilePath(), target)) {
            // QFile::copy does not replace an existing file, so the target tree has to be new.
            throw VizeruError(QStringLiteral("Cannot copy '%1' to '%2'").arg(e.absoluteFilePath(), target));
        }
    }
}

// A rename, or across file systems (the models folder linked to another disk) a copy and then
// the removal of the source.
void moveTree(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return;
    // Kept at once, since later calls may change errno. Only EXDEV, two different file systems,
    // can be solved by copying; other errors are reported.
    const int error = errno;
    if (error != EXDEV)
        throw VizeruError(
            QStringLiteral("Cannot move the package into place, path = '%1' (%2)").arg(to, errnoText(error)));
    try {
        copyTreeExactly(from, to);
    } catch (...) {
        // The half-made copy goes and the source stays complete, as it is removed only after the
        // whole copy has worked.
        removeTreeHard(to);
        throw;
    }
    removeTreeHard(from);
}

// Puts the prepared package folder where the installed one is, in one step where the file
// system allows it. Returns where the previous installation now is (to be removed), or nothing
// when there was none. On failure the previous installation is where it was.
std::optional<QString> swapIn(const QString& prepared, const QString& packageDir, const QString& asideName)
{
    const QByteArray from = QFile::encodeName(prepared);
    const QByteArray to = QFile::encodeName(packageDir);
    const QFileInfo existing(packageDir);
    // First installation of this id: nothing has to be kept, and a plain rename is enough. A link
    // without a target still counts as existing and takes the exchange below.
    if (!existing.exists() && !existing.isSymLink()) {
        if (::rename(from.constData(), to.constData()) != 0)
            throw VizeruError(QStringLiteral("Cannot move the package into place, path = '%1' (%2)")
                                  .arg(packageDir, errnoText(errno)));
        return std::nullopt;
    }
    // The exchange swaps the two names in a single step, so there is no moment without an
    // installed package. Afterwards the prepared path holds the previous installation, which is
    // why that path is returned.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return prepared;
    // These three codes are taken to mean that the exchange itself is not on offer here. Anything
    // else is a real failure, and nothing has been moved.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        throw VizeruError(QStringLiteral("Cannot move the package into place, path = '%1' (%2)")
                              .arg(packageDir, errnoText(errno)));
    // No exchange on this file system: two renames, the first undone when the second fails.
    const QString aside = joinPath(QFileInfo(packageDir).absolutePath(), asideName);
    const QByteArray asideBytes = QFile::encodeName(aside);
    // The aside name starts with the working prefix, so the listing skips it, and removeLeftovers
    // finds it later if the process ends between the two renames.
    if (::rename(to.constData(), asideBytes.constData()) != 0)
        throw VizeruError(QStringLiteral("Cannot move the previous installation aside, path = '%1' (%2)")
                              .arg(packageDir, errnoText(errno)));
    if (::rename(from.constData(), to.constData()) != 0) {
        // Saved before the rename that undoes the first step, which may set errno again; the
        // message has to give the cause of the failure.
        const int error = errno;
        ::rename(asideBytes.constData(), to.constData());
        throw VizeruError(QStringLiteral("Cannot move the package into place, path = '%1' (%2)")
                              .arg(packageDir, errnoText(error)));
    }
    return aside;
}

// Working folders of installations that ended without their clean-up (the process was killed).
void removeLeftovers(const QString& packagesDir)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList entries =
        QDir(packagesDir)
            .entryInfoList({kWorkPrefix + QLatin1Char('*')},
                           QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // The age limit spares the folder of an installation that another process may be running. One
    // last changed 3600 seconds ago stays, one of 3601 seconds goes, and a time in the future
    // gives a negative age and stays too.
    for (const QFileInfo& e : entries)
        if (e.lastModified().toUTC().secsTo(now) > kLeftoverAgeSecs)
            removeTreeHard(e.absoluteFilePath());
}

// Steps into a single wrapper folder: a zip with only "my-model/lib/…" gives the path of
// "my-model". If the only folder is one of the package's own, such as "lib", the unpacked folder
// itself is the root, and so it is when there are several entries.
QString findPackageRoot(const QString& extractDir)
{
    const QFileInfoList top =
        QDir(extractDir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (top.size() == 1 && top.first().isDir() && !top.first().isSymLink()) {
        const QString name = top.first().fileName();
        if (std::none_of(std::begin(kRootMarkers), std::end(kRootMarkers),
                         [&](const char* m) { return name == QLatin1String(m); }))
            return top.first().absoluteFilePath();
    }
    return extractDir;
}

// Checks for the script, the model's config and its vision model before anything is put in place.
// For "clip-vit-base-patch16" without a repository of its own, the config must be at
// model-cache/Xenova/clip-vit-base-patch16/config.json. All missing files are collected, so one
// error names them together.
void checkComplete(const QString& root, const QString& id, const std::optional<QString>& modelRepo)
{
    const QString repo = modelRepository(id, modelRepo).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList required = {
        QStringLiteral("lib/clip-video-match.mjs"), QStringLiteral("model-cache/%1/config.json").arg(repo),
        QStringLiteral("model-cache/%1/onnx/vision_model_quantized.onnx").arg(repo)};
    QStringList missing;
    for (const QString& r : required)
        if (!QFileInfo::exists(joinPath(root, r)))
            missing.append(r);
    if (!missing.isEmpty())
        throw VizeruError(
            QStringLiteral("CLIP package extraction is incomplete. Missing %1. Top-level entries: %2.")
                .arg(missing.join(QStringLiteral(", ")), listingNames(root)));
}

// What a package file says about itself: its package.json names the id and version (the
// builder writes them); the model folder is the one below model-cache that holds a config.
ModelPackage describePackageFile(const QString& root)
{
    ModelPackage entry;
    // The zip is not asked for its platform; it is entered as one for this machine.
    entry.platform = QLatin1String(kModelPlatform);
    entry.arch = hostArchitecture();
    entry.entryPath = QStringLiteral("lib/clip-video-match.mjs");
    QFile file(joinPath(root, QStringLiteral("package.json")));
    std::optional<QString> name;
    if (file.open(QIODevice::ReadOnly)) {
        // Reads at most 1 MiB (1 << 20 bytes). JSON that is cut off there does not parse, and the
        // package then counts as having no name.
        const QByteArray bytes = file.read(1 << 20);
        const auto json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        if (json.is_object()) {
            if (const auto it = json.find("name"); it != json.end() && it->is_string())
                name = QString::fromStdString(it->get<std::string>()).trimmed();
            if (const auto it = json.find("version"); it != json.end() && it->is_string())
                entry.version = QString::fromStdString(it->get<std::string>()).trimmed();
        }
    }
    if (!name)
        throw VizeruError(QStringLiteral("CLIP package file does not name its model: package.json with a "
                                         "\"name\" is missing. Top-level entries: %1.")
                              .arg(listingNames(root)));
    // The name comes from inside the zip and is about to become a folder name, so it has to meet
    // the same rule as an id from the manifest.
    if (!isPlainFolderName(*name))
        throw VizeruError(QStringLiteral("CLIP package id '%1' is not a plain folder name.").arg(*name));
    entry.id = *name;
    if (entry.version.isEmpty())
        entry.version = QStringLiteral("0.0.0");
    const QString modelCache = joinPath(root, QStringLiteral("model-cache"));
    // When the folder that follows from the id has a config, modelRepo stays empty, and
    // checkComplete works out the same path by itself. Only otherwise is the folder searched for.
    if (!QFileInfo::exists(
            joinPath(modelCache, modelRepository(entry.id, std::nullopt) + QStringLiteral("/config.json")))) {
        QStringList repos;
        QDirIterator it(modelCache, {QStringLiteral("config.json")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString repo = QDir(modelCache).relativeFilePath(QFileInfo(it.next()).absolutePath());
            // One slash means an "owner/name" folder directly below model-cache; a config deeper
            // down, as in "owner/name/onnx", has two and is passed over.
            if (repo.count(QLatin1Char('/')) == 1)
                repos.append(repo);
        }
        // With none or several to choose from, the repository stays unset, and checkComplete then
        // reports the missing config.
        if (repos.size() == 1)
            entry.modelRepo = repos.first();
    }
    return entry;
}

} // namespace

// The entry is checked in full before the network or the disk is used. Then come download, size,
// checksum, unpacking and the shared last part, in that order, so an archive that fails its
// checksum is never unpacked. Scratch files are removed on success and on failure, and the error
// is passed on.
InstalledModelPackage ModelStore::installPackage(const ModelPackage& entry, const Progress& onProgress,
                                                 const std::atomic_bool* cancel)
{
    const QString arch = hostArchitecture();
    if (entry.platform != QLatin1String(kModelPlatform) || entry.arch != arch)
        throw VizeruError(QStringLiteral("CLIP package platform mismatch. Expected %1/%2, got %3/%4.")
                              .arg(QLatin1String(kModelPlatform), arch, entry.platform, entry.arch));
    if (entry.downloadUrl.isEmpty())
        throw VizeruError(QStringLiteral("CLIP package download URL is empty."));
    if (entry.entryPath.isEmpty())
        throw VizeruError(QStringLiteral("CLIP package entry path is empty."));
    if (!isPlainFolderName(entry.id))
        throw VizeruError(QStringLiteral("CLIP package id '%1' is not a plain folder name.").arg(entry.id));
    if (!isSafeRelativePath(entry.entryPath))
        throw VizeruError(
            QStringLiteral("CLIP package entry path '%1' leaves the package folder.").arg(entry.entryPath));

    // One time stamp names the download, the unpacked folder and later the staging folder, which
    // keeps installations begun at different moments apart.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const QString temp = m_cache.scratchFolder(CacheFamily::clipEmbeddings);
    const QString downloadFile = joinPath(temp, QStringLiteral("clip_pkg_%1.zip").arg(ms));
    const QString extractDir = joinPath(temp, QStringLiteral("extract_%1").arg(ms));

    // Can run at any point, because removing a file or folder that is not there does nothing.
    const auto cleanUp = [&] {
        QFile::remove(downloadFile);
        removeTreeHard(extractDir);
    };
    try {
        if (!QDir().mkpath(extractDir))
            throw VizeruError(QStringLiteral("Cannot create folder, path = '%1'").arg(extractDir));

        {
            // The inner block closes the file before its size and checksum are read. The explicit
            // flush at its end turns a late write error, such as a full disk, into a failure with
            // the right message.
            QFile out(downloadFile);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw VizeruError(QStringLiteral("Cannot write the download, path = '%1' (%2)")
                                      .arg(downloadFile, out.errorString()));
            HttpStageLimits limits;
            limits.connectMs = connectLimitMs;
            limits.responseMs = responseLimitMs;
            limits.stallMs = stallLimitMs;
            const HttpResponse response =
                httpGet(entry.downloadUrl, QByteArray(), limits, &out, onProgress, cancel);
            if (response.status != 200)
                throw VizeruError(
                    QStringLiteral("CLIP package download failed with status %1.").arg(response.status));
            if (!out.flush())
                throw VizeruError(QStringLiteral("Cannot write the download: %1").arg(out.errorString()));
        }

        const qint64 length = QFileInfo(downloadFile).size();
        // A size of 0 was not given in the manifest and is not checked. The length is compared
        // first because it costs far less than hashing the whole file.
        if (entry.sizeBytes > 0 && length != entry.sizeBytes)
            throw VizeruError(QStringLiteral("CLIP package size mismatch. Expected %1 bytes, got %2.")
                                  .arg(entry.sizeBytes)
                                  .arg(length));
        // Unlike the size, the checksum is required: an entry without one is refused.
        if (entry.sha256.isEmpty() || fileSha256(downloadFile) != entry.sha256.toLower())
            throw VizeruError(QStringLiteral("CLIP package checksum verification failed."));
        throwIfCancelled(cancel);

        unpackPackage(downloadFile, extractDir, QStringLiteral("/usr/bin/unzip"), cancel);
        throwIfCancelled(cancel);
        // Takes the package out of extractDir by moving it; cleanUp then removes what is left of
        // the scratch files.
        InstalledModelPackage record = installUnpacked(findPackageRoot(extractDir), entry, false, ms, cancel);
        cleanUp();
        return record;
    } catch (...) {
        cleanUp();
        throw;
    }
}

// Installs from a zip the user has. No published checksum exists to compare with, so the file is
// unpacked at once and describes itself. The zip is only read: the clean-up removes the unpacked
// folder and leaves the user's file where it is.
InstalledModelPackage ModelStore::installPackageFile(const QString& zipPath, const std::atomic_bool* cancel,
                                                     const Claim& claim)
{
    const QFileInfo info(zipPath);
    if (!info.isFile())
        throw VizeruError(QStringLiteral("CLIP package file not found, path = '%1'").arg(zipPath));
    if (info.size() <= 0 || info.size() > kMaxPackageFileBytes)
        throw VizeruError(QStringLiteral("CLIP package file size %1 bytes is outside 1 to %2 bytes.")
                              .arg(info.size())
                              .arg(kMaxPackageFileBytes));

    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const QString extractDir =
        joinPath(m_cache.scratchFolder(CacheFamily::clipEmbeddings), QStringLiteral("extract_%1").arg(ms));
    try {
        if (!QDir().mkpath(extractDir))
            throw VizeruError(QStringLiteral("Cannot create folder, path = '%1'").arg(extractDir));
        unpackPackage(info.absoluteFilePath(), extractDir, QStringLiteral("/usr/bin/unzip"), cancel);
        throwIfCancelled(cancel);
        const QString root = findPackageRoot(extractDir);
        ModelPackage entry = describePackageFile(root);
        // The checksum and the size are worked out from the file just to go into the record; they
        // are not compared with anything.
        entry.sha256 = fileSha256(info.absoluteFilePath());
        entry.sizeBytes = info.size();
        // The id is known only now, after unpacking, so the model cannot be claimed earlier. The
        // returned handle lives until the end of this block, past the swap, and a claim that
        // throws stops the installation before the packages folder is touched.
        const std::shared_ptr<void> held = claim ? claim(entry.id) : nullptr;
        InstalledModelPackage record = installUnpacked(root, entry, true, ms, cancel);
        removeTreeHard(extractDir);
        return record;
    } catch (...) {
        removeTreeHard(extractDir);
        throw;
    }
}

InstalledModelPackage ModelStore::installUnpacked(const QString& root, const ModelPackage& entry,
                                                  bool fromFile, qint64 ms, const std::atomic_bool* cancel)
{
    // Both checks come before the packages folder is used, so an incomplete package never gets as
    // far as a staging folder.
    const QString entryPath = resolveEntryPath(root, entry.entryPath);
    checkComplete(root, entry.id, entry.modelRepo);
    throwIfCancelled(cancel);

    // Prepared beside the installed copy, in the same folder, and swapped in whole at the end:
    // until then the installed copy stays as it was, and usable.
    const QString packagesDir = packagesDirectory();
    removeLeftovers(packagesDir);
    const QString packageDir = packageDirectory(entry.id);
    const QString staging = joinPath(packagesDir, kWorkPrefix + QStringLiteral("staging-%1").arg(ms));
    std::optional<QString> previous;
    try {
        if (!QDir().mkpath(staging))
            throw VizeruError(QStringLiteral("Cannot create folder, path = '%1'").arg(staging));
        const QString stagedCurrent = joinPath(staging, QStringLiteral("current"));
        // From here on root is gone, and the files exist only in staging.
        moveTree(root, stagedCurrent);

        QFile script(joinPath(stagedCurrent, entryPath));
        // Adds the execute bits to the permissions the script already has; a zip need not carry
        // Unix permissions.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                              QFileDevice::ExeOther);
        // Done in staging, so the installed package never shows up half prepared.
        preparePackage(stagedCurrent, m_tools ? m_tools->find(onnxBindingTool()) : std::nullopt);

        InstalledModelPackage record;
        record.id = entry.id;
        record.version = entry.version;
        record.platform = entry.platform;
        record.arch = entry.arch;
        // The path that was really found, which may differ from the entry's; the listing looks for
        // this file below "current".
        record.entryPath = entryPath;
        // Names the final place and not the staging folder, because the swap moves the whole
        // folder there.
        record.installDirectory = joinPath(packageDir, QStringLiteral("current"));
        record.sha256 = entry.sha256;
        record.sizeBytes = entry.sizeBytes;
        record.modelName = entry.modelName;
        record.modelRepo = entry.modelRepo;
        record.embeddingDimension = entry.embeddingDimension;
        record.licenseName = entry.licenseName;
        record.licenseUrl = entry.licenseUrl;
        record.installedAt = QDateTime::currentDateTime();
        record.installedFromFile = fromFile;
        if (auto error = writeFileAtomically(joinPath(staging, QStringLiteral("installed.json")),
                                             installedJsonText(record)))
            throw VizeruError(*error);
        // The last chance to cancel. After the swap the new package is installed, and the flag is
        // no longer looked at.
        throwIfCancelled(cancel);

        previous = swapIn(staging, packageDir, kWorkPrefix + QStringLiteral("previous-%1").arg(ms));
        if (previous)
            removeTreeHard(*previous); // the old copy goes last; a failure here harms nothing
        return record;
    } catch (...) {
        removeTreeHard(staging);
        throw;
    }
}

// Fits an unpacked package to this application. Given the application's own binding, native
// libraries with a namesake in its folder are replaced by links to it; without one they stay as
// they are. The package's runtime and bin folders are removed in either case.
void ModelStore::preparePackage(const QString& dir, const std::optional<QString>& onnxBinding)
{
    if (!QFileInfo(dir).isDir())
        throw VizeruError(QStringLiteral("Package folder missing, path = '%1'").arg(dir));
    if (onnxBinding) {
        const QString native = QFileInfo(*onnxBinding).absolutePath();
        // Paths are collected first and changed afterwards, so the iterator does not walk a tree
        // that is being altered.
        QStringList found;
        QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            // Files and links pass, also links to folders or to nothing; a real folder does not,
            // even if it is called "x.node".
            if ((info.isFile() || info.isSymLink()) && !(info.isDir() && !info.isSymLink()) &&
                isNativeLibraryName(info.fileName()))
                found.append(path);
        }
        for (const QString& p : found) {
            const QString target = joinPath(native, QFileInfo(p).fileName());
            // A library without a counterpart in the application's folder keeps the package's own
            // copy.
            if (!QFileInfo::exists(target))
                continue;
            const QFileInfo info(p);
            // Already linked to the right file, so a second run over the same folder changes
            // nothing here.
            if (info.isSymLink() && info.symLinkTarget() == target)
                continue;
            // Removal comes first because a link cannot be made over an existing name; if the
            // removal fails, the package's own file stays in use.
            if (QFile::remove(p))
                QFile::link(target, p);
        }
    }
    for (const char* name : {"runtime", "bin"}) {
        const QString sub = joinPath(dir, QString::fromLatin1(name));
        // Only real folders are removed; a link with one of these names is left alone.
        if (QFileInfo(sub).isDir() && !QFileInfo(sub).isSymLink())
            removeTreeHard(sub);
    }
}

} // namespace vizeru
