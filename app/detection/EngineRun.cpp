/*
 * Carries an engine's page changes from its background thread to the mailbox's thread. The public
 * page methods wrap their change in a function and hand it to toPage, which posts it. The page's
 * state is looked up only when that function runs, so a page closed in the meantime is noticed
 * then.
 */
#include "detection/EngineRun.h"

#include "common/ThreadMailbox.h"

namespace vizeru {

EngineRun::EngineRun(AppSettings settings, AnalysisCache& cache, int processorCount,
                     std::shared_ptr<RunControl> control, std::shared_ptr<PageLink> page,
                     ThreadMailbox& mailbox, qint64& droppedUpdates)
    : m_settings(std::make_shared<const AppSettings>(std::move(settings))), m_cache(&cache),
      m_processorCount(processorCount), m_control(std::move(control)), m_page(std::move(page)),
      m_mailbox(&mailbox), m_droppedUpdates(&droppedUpdates)
{}

void EngineRun::toPage(std::function<void(DetectionState&)> fn) const
{
    // The posted function holds the page link and the counter but not this object, so the run may
    // be gone by then; the counter must not be.
    m_mailbox->post([page = m_page, fn = std::move(fn), dropped = m_droppedUpdates] {
        if (DetectionState* state = page->state)
            fn(*state);
        else
            ++*dropped;
    });
}

void EngineRun::update(std::function<void(DetectionState&)> edit) const
{
    toPage([edit = std::move(edit)](DetectionState& s) { s.update(edit); });
}

void EngineRun::showMessage(const QString& text, int durationMs) const
{
    toPage([text, durationMs](DetectionState& s) { s.showMessage(text, durationMs); });
}

void EngineRun::showNotice(DetectionNotice notice) const
{
    toPage([notice](DetectionState& s) { s.showNotice(notice); });
}

void EngineRun::publish(DuplicateGroupList groups) const
{
    // The selection has to be computed before the groups are moved away on the next line.
    auto selection = std::make_shared<PathSet>(defaultDeletionSelection(groups));
    auto shared = std::make_shared<DuplicateGroupList>(std::move(groups));
    update([shared, selection](DetectionState& s) {
        s.groups = shared;
        s.deletionSelection = selection;
    });
}

} // namespace vizeru
