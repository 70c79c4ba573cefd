#pragma once

#include "cache/AnalysisCache.h"
#include "cache/CacheFigures.h"

#include <QObject>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace vizeru {

class ThreadMailbox;

// Measures the analysis cache on a thread of its own: a cache of hundreds of thousands of
// entries takes seconds to walk, which must not freeze the window. One measurement runs at a
// time; asking during one runs one more after it, so the last figures are never stale.
class CacheMeter final : public QObject
{
    Q_OBJECT
public:
    explicit CacheMeter(AnalysisCache& cache, QObject* parent = nullptr);
    // Stops a running walk and waits for it.
    ~CacheMeter() override;
    // The same, ahead of the destructor, in the owner's ordered shutdown; no walk starts after it.
    void shutdown();

    // The families a measurement walks besides the whole cache (the composition root gives
    // those of the registered methods). Before the first refresh.
    void setFamilies(QList<CacheFamily> families) { m_families = std::move(families); }

    void refresh();
    // Drops the running measurement (the cache is about to change under it); the figures
    // stay those of the last finished one until the next refresh.
    void cancel();
    // Figures measured elsewhere (a detection run measures its family and the whole cache as
    // it ends), taken over instead of walking the cache again. Without earlier figures to
    // complete, or while a walk runs whose answer would come later, it measures instead.
    void adopt(vizeru::CacheFamily family, qint64 familyBytes, qint64 wholeBytes);
    // Figures of the last finished measurement, if there was one.
    std::optional<CacheFigures> figures() const { return m_figures; }
    bool isMeasuring() const { return m_running; }

signals:
    void measured(const vizeru::CacheFigures& figures);

private:
    void start();
    void finished(const CacheFigures& figures);

    AnalysisCache& m_cache;
    ThreadMailbox* m_mailbox;
    std::thread m_thread;
    // One flag a walk, so that stopping one never stops its successor.
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::atomic<bool> m_closing{false};
    bool m_running = false;
    bool m_again = false;
    std::optional<CacheFigures> m_figures;
    QList<CacheFamily> m_families;
};

} // namespace vizeru

Q_DECLARE_METATYPE(vizeru::CacheFigures)
