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
    std::function<void()> refresh;
    {
        std::lock_guard lock(m_mutex);
        refresh = m_refresh;
    }
    if (refresh)
        refresh();
}

QString selectedModelId(const QString& clipPackageId)
{
    const QString id = clipPackageId.trimmed();
    return id.isEmpty() ? QString::fromLatin1(kDefaultModelId) : id;
}

} // namespace vizeru
