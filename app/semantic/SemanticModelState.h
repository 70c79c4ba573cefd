#pragma once

#include "semantic/ModelManifest.h"

#include <QHash>
#include <QList>
#include <QSet>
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

    // Detection runs that use a model and changes of it (installation over it, deletion)
    // exclude each other: the package folder is replaced under running scripts otherwise.
    // Any number of runs may use one model; one change at a time. Each begin* that answers
    // true is paired with its end*.
    bool beginUse(const QString& id);
    void endUse(const QString& id);
    bool beginChange(const QString& id);
    void endChange(const QString& id);

private:
    mutable std::mutex m_mutex;
    QList<InstalledModelPackage> m_installed;
    QList<ModelPackage> m_published;
    std::function<void()> m_refresh;
    QHash<QString, int> m_users;
    QSet<QString> m_changing;
};

// A run's hold on its model, or a change's, for as long as it lives; false when refused.
class ModelHold
{
public:
    enum Kind
    {
        use,
        change
    };
    ModelHold(SemanticModelState& state, const QString& id, Kind kind);
    ~ModelHold();
    ModelHold(const ModelHold&) = delete;
    ModelHold& operator=(const ModelHold&) = delete;
    explicit operator bool() const { return m_held; }

private:
    SemanticModelState& m_state;
    QString m_id;
    Kind m_kind;
    bool m_held;
};

// The error a change meets while runs use its model.
QString modelInUseText(const QString& id);

// The trimmed clip_package_id, or the default id when it is blank.
QString selectedModelId(const QString& clipPackageId);

} // namespace vizeru
