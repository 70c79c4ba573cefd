/*
 * Keeps the shared model lists and the use and change marks behind one mutex. Lists go in and out
 * by value, so callers work on their own copy after the lock is released. ModelHold ties the begin
 * and end calls to a scope, and the state must outlive every hold made on it.
 */
#include "semantic/SemanticModelState.h"

namespace vizeru {

QList<InstalledModelPackage> SemanticModelState::installed() const
{
    std::lock_guard lock(m_mutex);
    return m_installed;
}

void SemanticModelState::setInstalled(QList<InstalledModelPackage> list)
{
    std::lock_guard lock(m_mutex);
    m_installed = std::move(list);
}

QList<ModelPackage> SemanticModelState::published() const
{
    std::lock_guard lock(m_mutex);
    return m_published;
}

void SemanticModelState::setPublished(QList<ModelPackage> list)
{
    std::lock_guard lock(m_mutex);
    m_published = std::move(list);
}

void SemanticModelState::setRefreshRequest(std::function<void()> request)
{
    std::lock_guard lock(m_mutex);
    m_refresh = std::move(request);
}

void SemanticModelState::requestRefresh() const
{
    // The callback is copied under the lock and run after it is released. The mutex is not
    // recursive, so a callback that called setInstalled() here with the lock held would deadlock.
    std::function<void()> refresh;
    {
        std::lock_guard lock(m_mutex);
        refresh = m_refresh;
    }
    if (refresh)
        refresh();
}

bool SemanticModelState::beginUse(const QString& id)
{
    std::lock_guard lock(m_mutex);
    if (m_changing.contains(id))
        return false;
    ++m_users[id];
    return true;
}

void SemanticModelState::endUse(const QString& id)
{
    std::lock_guard lock(m_mutex);
    // The entry goes with its last user, so the hash holds only ids in use. With two runs the
    // count goes 2, 1, then the id is removed.
    if (--m_users[id] <= 0)
        m_users.remove(id);
}

bool SemanticModelState::beginChange(const QString& id)
{
    std::lock_guard lock(m_mutex);
    if (m_users.value(id) > 0 || m_changing.contains(id))
        return false;
    m_changing.insert(id);
    return true;
}

void SemanticModelState::endChange(const QString& id)
{
    std::lock_guard lock(m_mutex);
    m_changing.remove(id);
}

ModelHold::ModelHold(SemanticModelState& state, const QString& id, Kind kind)
    : m_state(state), m_id(id), m_kind(kind), m_held(kind == use ? state.beginUse(id) : state.beginChange(id))
{}

ModelHold::~ModelHold()
{
    // A refused hold must not call its end function: that would take away the count or mark of the
    // holder that caused the refusal.
    if (!m_held)
        return;
    if (m_kind == use)
        m_state.endUse(m_id);
    else
        m_state.endChange(m_id);
}

QString modelInUseText(const QString& id)
{
    return QStringLiteral("%1 is in use by a detection run or being changed. Try again when it has finished.")
        .arg(id);
}

QString selectedModelId(const QString& clipPackageId)
{
    const QString id = clipPackageId.trimmed();
    return id.isEmpty() ? QString::fromLatin1(kDefaultModelId) : id;
}

} // namespace vizeru
