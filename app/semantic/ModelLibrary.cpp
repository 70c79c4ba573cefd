/*
 * Lists, installs and deletes model packages, with blocking methods that do the work and
 * asynchronous ones that run it on task threads. An asynchronous call captures a guard for its
 * context, works on a thread and posts its answer back to the library's thread, where the guard is
 * checked. Installing and deleting take a ModelHold for change, which keeps them apart from a run
 * that uses the model. One asynchronous installation runs at a time, and its flag and cancel
 * handle belong to the library's thread. After shutdown no new installation starts.
 */
#include "semantic/ModelLibrary.h"

#include "common/TaskThreads.h"
#include "common/VizeruError.h"
#include "semantic/SemanticModelState.h"

namespace vizeru {

namespace {

// The pointer leads into the list, so it is valid while that list lives unchanged.
const ModelPackage* findPublished(const QList<ModelPackage>& list, const QString& id)
{
    for (const ModelPackage& p : list)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Made on the library's thread; answers read it there only.
using Context = std::shared_ptr<QPointer<QObject>>;

} // namespace

ModelLibrary::ModelLibrary(std::shared_ptr<ModelStore> store, std::shared_ptr<SemanticModelState> models,
                           QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_models(std::move(models)),
      m_threads(new TaskThreads(this))
{
    // The engine asks from its thread; the request reaches the panels as a signal here.
    TaskThreads* threads = m_threads;
    m_models->setRefreshRequest([this, threads] { threads->post([this] { emit refreshRequested(); }); });
}

// Makes a model state of its own. Holds exclude each other only within one state, so a library
// working beside an engine needs the other constructor and the shared state.
ModelLibrary::ModelLibrary(AnalysisCache& cache, ToolLocator* tools, QObject* parent)
    : ModelLibrary(std::make_shared<ModelStore>(cache, tools), std::make_shared<SemanticModelState>(), parent)
{}

ModelLibrary::~ModelLibrary()
{
    shutdown();
}

// The destructor calls this again after an explicit shutdown, so each step has to bear being
// repeated.
void ModelLibrary::shutdown()
{
    // The callback captures this, while the model state is shared and may outlive the library.
    m_models->setRefreshRequest({});
    m_threads->stop();
    // The posted answer that normally clears the flag may no longer arrive after the stop.
    m_installing = false;
}

QList<InstalledModelPackage> ModelLibrary::installedPackages()
{
    return m_store->listInstalledPackages();
}

QList<ModelPackage> ModelLibrary::publishedPackages(const std::atomic_bool* cancel)
{
    // A copy of the shared limits, so the cancel flag applies to this call alone. The flag must
    // outlive the call.
    ManifestLimits limits = manifestLimits;
    limits.cancel = cancel;
    return packagesForThisHost(modelManifestUrl(), limits);
}

// Blocks until done and reports failures in the returned fields. published == false with an empty
// error means that the id is in neither the manifest nor, if the fetch failed, the fallback.
ModelLibrary::Installation ModelLibrary::installModel(const QString& id, const QList<ModelPackage>& fallback,
                                                      const Progress& onProgress,
                                                      const std::atomic_bool* cancel)
{
    Installation out;
    // Set before the fetch: if that throws, the assignment below does not happen and the
    // installation goes on with the fallback, with fetchError telling why.
    out.candidates = fallback;
    try {
        out.candidates = publishedPackages(cancel);
    } catch (const std::exception& e) {
        out.fetchError = modelSiteErrorText(e);
    }
    const ModelPackage* candidate = findPublished(out.candidates, id);
    out.published = candidate != nullptr;
    if (!candidate)
        return out;
    // Taken after the manifest request, so a slow network does not keep the model from being used
    // meanwhile.
    const ModelHold hold(*m_models, id, ModelHold::change);
    if (!hold) {
        out.error = modelInUseText(id);
        return out;
    }
    try {
        out.record = m_store->installPackage(*candidate, onProgress, cancel);
        out.installed = m_store->listInstalledPackages();
    } catch (const std::exception& e) {
        // The listing can fail after the installation has returned its record; clearing it means
        // an outcome with an error carries no record.
        out.record.reset();
        out.error = modelSiteErrorText(e);
    }
    return out;
}

ModelLibrary::Installation ModelLibrary::installModelFile(const QString& zipPath,
                                                          const std::atomic_bool* cancel)
{
    Installation out;
    // No manifest is consulted for a local file, so the outcome must not read as an id that was
    // not found.
    out.published = true;
    try {
        // The package names its id only once unpacked; the hold is taken then, before the swap.
        const auto claim = [this](const QString& id) -> std::shared_ptr<void> {
            // Returned as shared_ptr<void>, the hold can be kept by the store without knowing its
            // type, and is still destroyed as a ModelHold.
            auto hold = std::make_shared<ModelHold>(*m_models, id, ModelHold::change);
            if (!*hold)
                throw ModelInUseError(modelInUseText(id));
            return hold;
        };
        out.record = m_store->installPackageFile(zipPath, cancel, claim);
        out.installed = m_store->listInstalledPackages();
    } catch (const std::exception& e) {
        out.record.reset();
        out.error = exceptionText(e);
    }
    return out;
}

// Unlike the installing methods this one throws, both for a model in use and for errors of the
// store.
QList<InstalledModelPackage> ModelLibrary::deleteModel(const QString& id)
{
    const ModelHold hold(*m_models, id, ModelHold::change);
    if (!hold)
        throw ModelInUseError(modelInUseText(id));
    m_store->deletePackage(id);
    return m_store->listInstalledPackages();
}

// Destroying the context, such as a closed panel, cancels its task. Without a context no such link
// exists.
void ModelLibrary::bind(QObject* context, const std::shared_ptr<std::atomic_bool>& cancel)
{
    if (context)
        connect(context, &QObject::destroyed, this, [cancel] { cancel->store(true); });
}

void ModelLibrary::refresh(bool fetchManifest, QObject* context, std::function<void(const Listing&)> done)
{
    // The worker carries the shared pointer but does not look into it: the QPointer turns null
    // when the context is destroyed, which can be checked reliably only on the context's own
    // thread.
    const Context guard = std::make_shared<QPointer<QObject>>(context);
    TaskThreads* threads = m_threads;
    const auto cancel = m_threads->start(
        [this, threads, fetchManifest, guard, done = std::move(done)](const std::atomic_bool& cancelled) {
            Listing listing;
            // The disk and the manifest are read in separate try blocks, so an unreachable site
            // still leaves the installed list to show, and the reverse.
            try {
                listing.installed = m_store->listInstalledPackages();
            } catch (const std::exception& e) {
                listing.installedError = exceptionText(e);
            }
            if (fetchManifest) {
                try {
                    listing.published = publishedPackages(&cancelled);
                } catch (const std::exception& e) {
                    listing.manifestError = modelSiteErrorText(e);
                }
            }
            threads->post([guard, done, listing = std::move(listing)] {
                // A destroyed context gets no answer, and neither does a call made with a null
                // context.
                if (*guard)
                    done(listing);
            });
        });
    bind(context, cancel);
}

bool ModelLibrary::install(const QString& id, const QList<ModelPackage>& fallback, QObject* context,
                           std::function<void(std::optional<double>)> progress,
                           std::function<void(const Installation&)> done)
{
    return startInstall(
        context,
        [this, id, fallback](const Progress& onProgress, const std::atomic_bool& cancelled) {
            return installModel(id, fallback, onProgress, &cancelled);
        },
        std::move(progress), std::move(done));
}

// The file path has no progress to show; the empty function passed for it is why startInstall
// tests progress before calling it.
bool ModelLibrary::installFile(const QString& zipPath, QObject* context,
                               std::function<void(const Installation&)> done)
{
    return startInstall(
        context,
        [this, zipPath](const Progress&, const std::atomic_bool& cancelled) {
            return installModelFile(zipPath, &cancelled);
        },
        {}, std::move(done));
}

// This only raises the flag. The installation still counts as running until its answer has been
// posted, and done then receives the outcome.
void ModelLibrary::cancelInstall()
{
    if (m_installing && m_installCancel)
        m_installCancel->store(true);
}

// Returns false when an installation is running, the library is stopped or the thread could not
// start; done is not called in those cases.
bool ModelLibrary::startInstall(QObject* context,
                                std::function<Installation(const Progress&, const std::atomic_bool&)> work,
                                std::function<void(std::optional<double>)> progress,
                                std::function<void(const Installation&)> done)
{
    if (m_installing || m_threads->stopped())
        return false;
    m_installing = true;
    const Context guard = std::make_shared<QPointer<QObject>>(context);
    TaskThreads* threads = m_threads;
    const auto cancel =
        m_threads->start([this, threads, guard, work = std::move(work), progress = std::move(progress),
                          done = std::move(done)](const std::atomic_bool& cancelled) {
            // -1 equals no real step, so the first report always goes out.
            qint64 lastStep = -1; // the panel redraws per 0.1 % (or per MiB without a length)
            const auto onProgress = [&](qint64 received, std::optional<qint64> total) {
                // Stays empty for a missing or zero length, which also avoids dividing by zero.
                std::optional<double> fraction;
                if (total && *total > 0)
                    fraction = double(received) / double(*total);
                // 5 of 200 MiB is 0.025 and gives step 25; 3.5 MiB without a known length gives
                // step 3. Reports within the same step are dropped before anything is posted.
                const qint64 step = fraction ? qint64(*fraction * 1000) : received / (1024 * 1024);
                if (step == lastStep)
                    return;
                lastStep = step;
                threads->post([guard, progress, fraction] {
                    if (*guard && progress)
                        progress(fraction);
                });
            };
            Installation result = work(onProgress, cancelled);
            threads->post([this, guard, done, result = std::move(result)] {
                // Cleared outside the guard, so a closed panel does not block later installations,
                // and before done, so done may start the next one.
                m_installing = false;
                m_installCancel.reset();
                if (*guard)
                    done(result);
            });
        });
    if (cancel->load()) { // the thread could not start
        m_installing = false;
        return false;
    }
    // The answer that resets this handle runs on the library's thread, which is busy here, so it
    // cannot come before this assignment.
    m_installCancel = cancel;
    bind(context, cancel);
    return true;
}

} // namespace vizeru
