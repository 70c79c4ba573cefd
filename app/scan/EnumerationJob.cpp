/*
 * Runs a folder walk on its own thread and turns the walk's messages into signals. The sink given
 * to the walk filters and counts a final result while still on the walk's side, then posts each
 * message to the mailbox, whose queued calls emit the signals. A shared cancel flag lets
 * destruction cut the walk short.
 */
#include "scan/EnumerationJob.h"

#include "common/ThreadMailbox.h"
#include "scan/EnumerationWorker.h"
#include "scan/Paths.h"
#include "scan/ScanState.h"

namespace vizeru {

EnumerationJob::EnumerationJob(const QString& root, const QStringList& extensions, QObject* parent,
                               int listingNiceness)
    : QObject(parent), m_root(normalizePath(root)), m_extensions(extensions),
      m_listingNiceness(listingNiceness), m_mailbox(new ThreadMailbox(this))
{}

EnumerationJob::~EnumerationJob()
{
    // Set before the join: the walk tests this flag before each directory read, so the join need
    // not wait for the rest of the tree.
    m_cancel->store(true);
    if (m_thread.joinable())
        m_thread.join();
}

// Call at most once per job: assigning to a std::thread that is still joinable terminates the
// program.
void EnumerationJob::start()
{
    // The destructor joins the thread before the mailbox (a child) is gone, so posting to it
    // is safe; calls still queued when the job is destroyed never run.
    EnumerationJob* self = this;
    ThreadMailbox* mailbox = m_mailbox;
    auto cancel = m_cancel;
    const int niceness = m_listingNiceness;
    m_thread = std::thread([self, mailbox, cancel, niceness, root = m_root, extensions = m_extensions] {
        WalkLimits limits;
        limits.niceness = niceness;
        // Returns only once the walk is over, so the sink can hold root by reference.
        runEnumerationWorker(
            root, extensions,
            [self, mailbox, cancel, &root](EnumerationMessage&& message) {
                if (cancel->load())
                    return; // the owner is going away: sending is allowed to fail
                QMap<QString, int> counts;
                if (auto* r = std::get_if<EnumerationResult>(&message)) {
                    // Filtered before counting, so that the counts match the list finished
                    // carries.
                    r->files = finishingFilter(r->files, root);
                    counts = countFormats(r->files);
                }
                mailbox->post([self, message = std::move(message), counts = std::move(counts)]() mutable {
                    if (auto* p = std::get_if<EnumerationProgress>(&message)) {
                        emit self->progress(p->count);
                    } else if (auto* r = std::get_if<EnumerationResult>(&message)) {
                        emit self->leftOut(r->skippedFolders, r->unreadableFiles);
                        emit self->counted(counts);
                        emit self->finished(r->files);
                    } else {
                        emit self->failed(std::get<EnumerationError>(message).text);
                    }
                });
            },
            cancel.get(), limits);
    });
}

} // namespace vizeru
