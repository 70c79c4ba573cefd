#pragma once

#include "semantic/ModelManifest.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vizeru {

class AnalysisCache;
class ToolLocator;

// installed.json as read: strings must be strings, integers are read leniently, installed_at
// is a local ISO date-time. Throws ManifestTypeError on a member of the wrong type.
InstalledModelPackage parseInstalledJson(const nlohmann::json& object, const QString& installDirectory);
// Compact, keys in their fixed order, optional ones only when present.
QByteArray installedJsonText(const InstalledModelPackage& record);

// Not empty, not "." or "..", no "/" or "\".
bool isPlainFolderName(const QString& name);
// Relative, "/" or "\" separated, no ".." segment.
bool isSafeRelativePath(const QString& path);

// The installed semantic model packages below the models base (a sibling of the cache root):
// listing, installation from a published package, deletion, and the moves of older layouts.
// Blocking calls; an installation runs on a worker thread of the caller's choosing.
class ModelStore
{
public:
    using Progress = std::function<void(qint64 received, std::optional<qint64> total)>;

    // modelsBase empty: modelsBasePath(). The cache supplies the semantic temporary folder
    // and the older location of the models directory.
    explicit ModelStore(AnalysisCache& cache, ToolLocator* tools, QString modelsBase = {});

    QString modelsDirectory();
    QString packagesDirectory();
    QString packageDirectory(const QString& id);

    QList<InstalledModelPackage> listInstalledPackages();
    // A set cancel flag ends the download early (the installation then fails and cleans up).
    // The new package is unpacked, prepared and recorded beside the installed one and swapped
    // in whole at the end: any failure before that leaves the installed package as it was.
    InstalledModelPackage installPackage(const ModelPackage& entry, const Progress& onProgress = {},
                                         const std::atomic_bool* cancel = nullptr);
    // A package zip the user already has, with the checks of a download after it (archive
    // entries, root, entry script, completeness, size limits). Id and version come from the
    // package's own package.json, the digest and size from the file; recorded as installed
    // from a file. claim, when given, is called with the package's id once it is known and
    // before anything installed changes; what it returns is kept until the install ends, and
    // it throws to refuse the install.
    using Claim = std::function<std::shared_ptr<void>(const QString& id)>;
    InstalledModelPackage installPackageFile(const QString& zipPath, const std::atomic_bool* cancel = nullptr,
                                             const Claim& claim = {});
    void deletePackage(const QString& id);

    // Native libraries of the package linked to the application's own copies (the folder of
    // the tools tree's onnx-native/onnxruntime_binding.node, when there is one); the package's
    // own runtime and bin folders removed. Throws only when the tree cannot be walked.
    static void preparePackage(const QString& installDirectory, const std::optional<QString>& onnxBinding);

    // Download stage limits (tests shorten them).
    int connectLimitMs = 15'000;
    int responseLimitMs = 1'200'000;
    int stallLimitMs = 30'000; // a body that stops arriving
    // The largest package file installPackageFile takes.
    static constexpr qint64 kMaxPackageFileBytes = qint64(4) << 30;

private:
    InstalledModelPackage installUnpacked(const QString& root, const ModelPackage& entry, bool fromFile,
                                          qint64 ms, const std::atomic_bool* cancel);
    void moveOlderLocation(const QString& modelsDir);
    void moveSingleLayout(const QString& modelsDir);

    AnalysisCache& m_cache;
    ToolLocator* m_tools;
    QString m_modelsBase;
};

// Sort order of listings: known models in table order, then other ids, then the installation
// time, earliest first.
void sortInstalledPackages(QList<InstalledModelPackage>& list);

} // namespace vizeru
