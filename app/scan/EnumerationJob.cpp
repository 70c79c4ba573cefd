#include "scan/EnumerationJob.h"

#include "scan/EnumerationWorker.h"
#include "scan/Paths.h"

namespace vizeru {

EnumerationJob::EnumerationJob(const QString& root, const QStringList& extensions, QObject* parent)
    : QObject(parent), m_root(normalizePath(root)), m_extensions(extensions)
{}

EnumerationJob::~EnumerationJob()
{
    m_cancel->store(true);
    if (m_thread.joinable())
        m_thread.join();
}

void EnumerationJob::start()
{
    // The destructor joins the thread before the QObject part is gone, so posting to this is
    // safe; posted calls of a destroyed job are discarded with it.
    EnumerationJob* self = this;
    auto cancel = m_cancel;
    m_thread = std::thread([self, cancel, root = m_root, extensions = m_extensions] {
        runEnumerationWorker(
            root, extensions,
            [self, cancel](EnumerationMessage&& message) {
                if (cancel->load())
                    return; // the owner is going away: sending is allowed to fail
                QMetaObject::invokeMethod(
                    self,
                    [self, message = std::move(message)]() mutable {
                        if (auto* p = std::get_if<EnumerationProgress>(&message))
                            emit self->progress(p->count);
                        else if (auto* r = std::get_if<EnumerationResult>(&message))
                            emit self->finished(r->files);
                        else
                            emit self->failed(std::get<EnumerationError>(message).text);
                    },
                    Qt::QueuedConnection);
            },
            cancel.get());
    });
}

} // namespace vizeru
