#include "detection/EngineRun.h"

#include "common/ThreadMailbox.h"

namespace vizeru {

EngineRun::EngineRun(AppSettings settings, AnalysisCache& cache, int processorCount,
                     std::shared_ptr<RunControl> control, std::shared_ptr<PageLink> page,
                     ThreadMailbox& mailbox)
    : m_settings(std::make_shared<const AppSettings>(std::move(settings))), m_cache(&cache),
      m_processorCount(processorCount), m_control(std::move(control)), m_page(std::move(page)),
      m_mailbox(&mailbox)
{}

void EngineRun::update(std::function<void(DetectionState&)> edit) const
{
    ThreadMailbox* mailbox = m_mailbox;
    m_mailbox->post([page = m_page, edit = std::move(edit), mailbox] {
        if (DetectionState* state = page->state)
            state->update(edit);
        else
            mailbox->noteDropped();
    });
}

void EngineRun::showMessage(const QString& text, int durationMs) const
{
    ThreadMailbox* mailbox = m_mailbox;
    m_mailbox->post([page = m_page, text, durationMs, mailbox] {
        if (DetectionState* state = page->state)
            state->showMessage(text, durationMs);
        else
            mailbox->noteDropped();
    });
}

void EngineRun::publish(DuplicateGroupList groups) const
{
    auto selection = std::make_shared<PathSet>(defaultDeletionSelection(groups));
    auto shared = std::make_shared<DuplicateGroupList>(std::move(groups));
    update([shared, selection](DetectionState& s) {
        s.groups = shared;
        s.deletionSelection = selection;
    });
}

} // namespace vizeru
