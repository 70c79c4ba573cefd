#pragma once

#include "common/VizeruError.h"
#include "semantic/ModelManifest.h"
#include "semantic/ModelStore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace vizeru {

class AnalysisCache;
class SemanticModelState;
class TaskThreads;
class ToolLocator;

struct ModelInUseError : VizeruError
{
    using VizeruError::VizeruError;
};

// The semantic model packages as one service: what the manifest publishes for this machine,
// what is installed, installation and deletion. The window's composition root owns one (and
// the command line its own), so that no widget runs this work: a panel asks, and the answer
// comes back on the library's thread. Network and disk work runs on the library's threads;
// shutdown() ends them (a download or fetch is cut short) and joins them.
class ModelLibrary final : public QObject
{
    Q_OBJECT
public:
    // The store and the lists the grouping engine shares.
    ModelLibrary(std::shared_ptr<ModelStore> store, std::shared_ptr<SemanticModelState> models,
                 QObject* parent = nullptr);
    // A library of its own over the store below the cache's models base (the command line).
    ModelLibrary(AnalysisCache& cache, ToolLocator* tools, QObject* parent = nullptr);
    ~ModelLibrary() override;

    ModelStore& store() { return *m_store; }
    SemanticModelState& models() { return *m_models; }
    // The manifest's time limits (tests shorten them). The address is modelManifestUrl() as
    // configured when each fetch starts.
    ManifestLimits manifestLimits;

    // Blocking calls, for any thread.
    QList<InstalledModelPackage> installedPackages();
    // Throws on a transport or manifest failure.
    QList<ModelPackage> publishedPackages(const std::atomic_bool* cancel = nullptr);

    // What an installation of one id came to.
    struct Installation
    {
        QList<ModelPackage> candidates;    // the fetched list, or the fallback when the fetch failed
        std::optional<QString> fetchError; // the fetch's error text (modelSiteErrorText)
        bool published = false;            // the id is among the candidates
        std::optional<InstalledModelPackage> record;
        std::optional<QString> error;           // the installation's error text (modelSiteErrorText)
        QList<InstalledModelPackage> installed; // the listing after a successful installation
    };
    using Progress = ModelStore::Progress;
    // Fetches the published list (on failure the fallback stands in) and installs the entry of
    // the id from it.
    Installation installModel(const QString& id, const QList<ModelPackage>& fallback,
                              const Progress& onProgress = {}, const std::atomic_bool* cancel = nullptr);
    // Installs a package zip the user already has; no manifest is asked. published is true.
    // Refused alike while a run uses the model the package holds.
    Installation installModelFile(const QString& zipPath, const std::atomic_bool* cancel = nullptr);
    // Deletes the package of the id; the installed list afterwards. Throws when either fails,
    // ModelInUseError while a detection run uses the model (an installation is refused alike,
    // with modelInUseText as its error).
    QList<InstalledModelPackage> deleteModel(const QString& id);

    // Asynchronous calls, from the library's thread. Each answer runs there, only while the
    // context object lives; when the context goes, its work is cancelled.
    struct Listing
    {
        std::optional<QList<InstalledModelPackage>> installed;
        std::optional<QString> installedError; // error text ("Exception: …")
        std::optional<QList<ModelPackage>> published;
        std::optional<QString> manifestError; // modelSiteErrorText
    };
    void refresh(bool fetchManifest, QObject* context, std::function<void(const Listing&)> done);
    // One installation at a time: false (and nothing happens) while one runs. progress gets
    // the fraction received, or nothing without a known total, at most once per 0.1 % (per MiB
    // without a total).
    bool install(const QString& id, const QList<ModelPackage>& fallback, QObject* context,
                 std::function<void(std::optional<double>)> progress,
                 std::function<void(const Installation&)> done);
    // The same for a package file.
    bool installFile(const QString& zipPath, QObject* context, std::function<void(const Installation&)> done);
    bool isInstalling() const { return m_installing; }
    // Ends the running installation early: it fails with a cancelled error and cleans up,
    // leaving the installed package as it was. Nothing happens when none runs.
    void cancelInstall();

    // Cancels and joins every task; no answer runs afterwards. Part of the root's ordered shutdown.
    void shutdown();

signals:
    // The grouping engine found the selected model missing (asked on its thread).
    void refreshRequested();

private:
    // Cancels the task when the context goes; answers run only while it lives.
    void bind(QObject* context, const std::shared_ptr<std::atomic_bool>& cancel);
    // Runs one installation on the library's thread; false while another runs.
    bool startInstall(QObject* context,
                      std::function<Installation(const Progress&, const std::atomic_bool&)> work,
                      std::function<void(std::optional<double>)> progress,
                      std::function<void(const Installation&)> done);

    std::shared_ptr<ModelStore> m_store;
    std::shared_ptr<SemanticModelState> m_models;
    TaskThreads* m_threads;
    bool m_installing = false;
    std::shared_ptr<std::atomic_bool> m_installCancel;
};

} // namespace vizeru
