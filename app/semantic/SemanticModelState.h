#pragma once

#include "semantic/ModelManifest.h"

#include <QList>
#include <functional>
#include <mutex>

namespace vizeru {

// The model lists the semantic settings panel shows, shared with the grouping engine (which
// runs on its own thread). The panel owns the refresh; the engine reads the installed list,
// replaces it when it had to read the disk, and asks for a refresh when a model is missing.
class SemanticModelState
{
public:
    QList<InstalledModelPackage> installed() const;
    void setInstalled(QList<InstalledModelPackage> list);
    QList<ModelPackage> published() const;
    void setPublished(QList<ModelPackage> list);

    // Called from any thread; the panel posts the refresh to its own thread.
    void setRefreshRequest(std::function<void()> request);
    void requestRefresh() const;

private:
    mutable std::mutex m_mutex;
    QList<InstalledModelPackage> m_installed;
    QList<ModelPackage> m_published;
    std::function<void()> m_refresh;
};

// The trimmed clip_package_id, or the default id when it is blank.
QString selectedModelId(const QString& clipPackageId);

} // namespace vizeru
