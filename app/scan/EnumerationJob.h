#pragma once

#include "scan/VideoFile.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

namespace vizeru {

class ThreadMailbox;

// One enumeration for a thread with an event loop: the worker runs on its own thread and its
// messages arrive as signals on the thread that created the job, in the worker's order. What
// a large result needs before it is shown (the finishing filter, the counts per extension) is
// done on the job's thread too, and its listing threads yield to the owner's thread (by
// listingNiceness), so that an event loop never waits on a walk. The destructor stops and
// joins the worker, so no thread outlives its owner.
class EnumerationJob final : public QObject
{
    Q_OBJECT
public:
    // Niceness the listing threads add to their own: a window's event loop stays ahead of them
    // on busy processors, and on an idle machine they still use every core.
    static constexpr int kWindowListingNiceness = 5;

    EnumerationJob(const QString& root, const QStringList& extensions, QObject* parent = nullptr,
                   int listingNiceness = kWindowListingNiceness);
    ~EnumerationJob() override;

    void start();

signals:
    void progress(int count);
    // Right before finished: what the walk had to leave out, and the files per extension.
    void leftOut(int skippedFolders, int unreadableFiles);
    void counted(const QMap<QString, int>& formatCounts);
    // The files below the root (the finishing filter is applied on the job's thread).
    void finished(const vizeru::VideoFileList& files);
    void failed(const QString& errorText);

private:
    QString m_root;
    QStringList m_extensions;
    int m_listingNiceness;
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
    ThreadMailbox* m_mailbox;
    std::thread m_thread;
};

} // namespace vizeru
