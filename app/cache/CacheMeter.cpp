#include "cache/CacheMeter.h"

#include "common/ThreadMailbox.h"

namespace vizeru {

CacheMeter::CacheMeter(AnalysisCache& cache, QObject* parent)
    : QObject(parent), m_cache(cache), m_mailbox(new ThreadMailbox(this))
{}

CacheMeter::~CacheMeter()
{
    shutdown();
}

void CacheMeter::shutdown()
{
    m_closing = true;
    if (m_stop)
        *m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CacheMeter::refresh()
{
    if (m_running) {
        // What the running walk finds may predate the change behind this request.
        *m_stop = true;
        m_again = true;
        return;
    }
    start();
}

void CacheMeter::cancel()
{
    if (!m_running)
        return;
    *m_stop = true;
    m_again = false;
}

void CacheMeter::adopt(CacheFamily family, qint64 familyBytes, qint64 wholeBytes)
{
    if (m_running || !m_figures) {
        refresh();
        return;
    }
    CacheFigures figures = *m_figures;
    figures.whole = wholeBytes;
    figures.setFamily(family, familyBytes);
    m_figures = figures;
    emit measured(figures);
}

void CacheMeter::start()
{
    if (m_closing)
        return;
    if (m_thread.joinable())
        m_thread.join(); // the previous walk has posted its figures already
    m_running = true;
    m_again = false;
    m_stop = std::make_shared<std::atomic<bool>>(false);
    // The settings store belongs to this thread; the walk only gets the folder.
    const QString root = m_cache.wholeCacheRoot();
    m_thread = std::thread([this, root, families = m_families, stop = m_stop] {
        CacheFigures figures;
        figures.whole = AnalysisCache::treeSize(root, stop.get());
        for (CacheFamily family : families)
            figures.setFamily(family, m_cache.familyByteTotal(family, stop.get()));
        if (m_closing)
            return;
        // Never runs if this object is gone by then: the mailbox goes with it.
        m_mailbox->post([this, figures] { finished(figures); });
    });
}

void CacheMeter::finished(const CacheFigures& figures)
{
    m_running = false;
    if (m_again) {
        start();
        return;
    }
    // Read here rather than on the walk's thread: a cancel may come after the walk ended.
    if (*m_stop)
        return;
    m_figures = figures;
    emit measured(figures);
}

} // namespace vizeru
