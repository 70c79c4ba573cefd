/*
 * Runs one folder enumeration at a time and publishes its outcome as a ScanState. Every change
 * copies the state, edits the copy and hands it to setState, which stores and announces it. scan()
 * clears the list first and reports progress, while rescanFromSettings() leaves the shown list
 * alone until a new one is ready. Both go through runJob(), whose signal handlers gather the
 * counts and the left-out totals and then pass one result, or an error text, to the caller's
 * callback.
 */
#include "scan/ScanController.h"

#include "common/VizeruError.h"
#include "scan/EnumerationJob.h"
#include "scan/Paths.h"

#include <QElapsedTimer>
#include <QTimer>

namespace vizeru {

// operator[] starts a new extension at 0; files without an extension are counted under the empty
// string.
QMap<QString, int> countFormats(const VideoFileList& files)
{
    QMap<QString, int> counts;
    for (const VideoFile& f : files)
        ++counts[f.extension];
    return counts;
}

VideoFileList finishingFilter(const VideoFileList& files, const QString& directory)
{
    VideoFileList kept;
    kept.reserve(files.size());
    // Below a normal absolute folder, a normal path that starts with it and "/" lies under it;
    // the comparison keys would only say so again, at a cost a GUI thread feels at 50,000 files.
    const bool plainRoot = directory.startsWith(QLatin1Char('/')) && normalizePath(directory) == directory;
    const QString prefix = directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
    for (const VideoFile& file : files) {
        const QString p = normalizePath(file.path);
        // The prefix test is only a shortcut. Whatever it does not accept, the folder's own path
        // included, is still decided by isUnderRoot.
        if (!(plainRoot && p.startsWith(prefix)) && !isUnderRoot(p, directory))
            continue;
        // Name and extension derive from the path, so a changed path needs a new record; size and
        // time carry over.
        kept.append(p == file.path ? file : makeVideoFile(p, file.size, file.modifiedUs));
    }
    return kept;
}

ScanController::ScanController(QObject* parent) : QObject(parent) {}

ScanController::~ScanController() = default;

// Once the flag is set, runJob returns at once and its done callback is not called.
void ScanController::shutdown()
{
    m_shutDown = true;
    m_job.reset();
}

void ScanController::setState(const ScanState& state)
{
    // Stored before the signal goes out, so a slot that calls state() sees the new value.
    m_state = state;
    emit stateChanged(m_state);
}

void ScanController::setDirectory(const QString& text)
{
    QString directory = text.trimmed();
    // Absolute from here on: a relative folder would key cache entries and name result files
    // by text that means other files once the current folder changes.
    if (!directory.isEmpty())
        directory = absoluteNormalizedPath(directory);
    ScanState next = m_state;
    // Another folder drops the old list, counts and duration, since they describe the previous
    // one. Entering the same folder again only clears the error. An unset directory compares as
    // empty text.
    if (directory != m_state.directory.value_or(QString()).trimmed()) {
        next = ScanState{};
        next.directory = directory;
    } else {
        next.directory = directory;
        next.error.reset();
    }
    setState(next);
}

void ScanController::start()
{
    // The duration and the skipped and unreadable counts of the previous scan stay in place until
    // completeScanned overwrites them.
    ScanState next = m_state;
    next.isScanning = true;
    next.files.clear();
    next.formatCounts.clear();
    next.filesFound = 0;
    next.error.reset();
    setState(next);
}

void ScanController::progress(int count)
{
    ScanState next = m_state;
    next.filesFound = count;
    setState(next);
}

void ScanController::complete(const VideoFileList& files, std::chrono::microseconds duration)
{
    // With no directory there is no root to filter by. isUnderRoot would read the empty text as
    // "." and drop every absolute path.
    const QString directory = m_state.directory.value_or(QString());
    Scanned scanned;
    scanned.files = directory.isEmpty() ? files : finishingFilter(files, directory);
    scanned.formatCounts = countFormats(scanned.files);
    scanned.directory = directory;
    completeScanned(std::move(scanned), duration);
}

void ScanController::completeScanned(Scanned scanned, std::chrono::microseconds duration)
{
    // A job restricted its list to its own folder; when the folder changed meanwhile, the
    // list is restricted to the current one as complete() does.
    if (scanned.directory != m_state.directory.value_or(QString())) {
        // complete() filters again and stamps the result with the current directory, so its call
        // back into this method passes the check and the recursion ends after one round.
        complete(scanned.files, duration);
        return;
    }
    ScanState next = m_state;
    next.files = std::move(scanned.files);
    next.formatCounts = std::move(scanned.formatCounts);
    next.isScanning = false;
    // Replaces the running count from progress() with the size of the filtered list.
    next.filesFound = int(next.files.size());
    next.scanDuration = duration;
    next.skippedFolders = m_leftOut.first;
    next.unreadableFiles = m_leftOut.second;
    next.error.reset();
    setState(next);
}

void ScanController::fail(const QString& text)
{
    ScanState next = m_state;
    next.isScanning = false;
    next.error = text;
    setState(next);
}

void ScanController::removeFile(const VideoFile& file)
{
    ScanState next = m_state;
    // Matches by path alone, so a record whose size or time differs is removed as well; counts and
    // total are then taken afresh from what is left.
    next.files.removeIf([&](const VideoFile& f) { return f.path == file.path; });
    next.formatCounts = countFormats(next.files);
    next.filesFound = int(next.files.size());
    setState(next);
}

void ScanController::runJob(const QString& directory, const QStringList& extensions, bool withProgress,
                            std::function<void(std::optional<Scanned>, QString)> done)
{
    if (m_shutDown)
        return;
    // The assignment destroys a job that is still held, so at most one is owned at any time.
    m_job = std::make_unique<EnumerationJob>(
        directory, extensions, nullptr, m_listingNiceness.value_or(EnumerationJob::kWindowListingNiceness));
    EnumerationJob* job = m_job.get();
    // Cleared for each run, so a job that reports nothing left out does not inherit the totals of
    // the one before.
    m_leftOut = {};
    // completeScanned reads m_leftOut, so this signal has to arrive before finished. The same
    // holds for counted, whose map the finished handler moves out.
    connect(job, &EnumerationJob::leftOut, this, [this](int folders, int files) {
        m_leftOut = {folders, files};
    });
    // Shared because the handlers that fill and read it run after runJob has returned.
    auto counts = std::make_shared<QMap<QString, int>>();
    connect(job, &EnumerationJob::counted, this,
            [counts](const QMap<QString, int>& formatCounts) { *counts = formatCounts; });
    if (withProgress)
        connect(job, &EnumerationJob::progress, this, &ScanController::progress);
    // The job is released on the next turn of the loop, not inside its own signal.
    auto release = [this, job] {
        // By the time this runs, done may have started another job and replaced m_job. The old
        // pointer is therefore only compared, not dereferenced, and a newer job is left running.
        QTimer::singleShot(0, this, [this, job] {
            if (m_job.get() == job)
                m_job.reset();
        });
    };
    // The job filtered its list with its folder in the same normal form.
    const QString filteredBy = normalizePath(directory);
    connect(job, &EnumerationJob::finished, this,
            [done, release, counts, filteredBy](const VideoFileList& files) {
                release();
                done(Scanned{files, std::move(*counts), filteredBy}, {});
            });
    connect(job, &EnumerationJob::failed, this, [done, release](const QString& error) {
        release();
        done(std::nullopt, VizeruError(error).text());
    });
    job->start();
}

void ScanController::scan(const QStringList& extensions, std::function<void(std::optional<QString>)> onDone)
{
    const QString directory = m_state.directory.value_or(QString()).trimmed();
    start();
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    runJob(directory, extensions, true, [this, timer, onDone](std::optional<Scanned> scanned, QString error) {
        if (scanned) {
            // Nanoseconds to whole microseconds, fraction dropped: 1,234,567 ns gives 1,234.
            completeScanned(std::move(*scanned), std::chrono::microseconds(timer->nsecsElapsed() / 1000));
            if (onDone)
                onDone(std::nullopt);
        } else {
            fail(error);
            if (onDone)
                onDone(error);
        }
    });
}

void ScanController::rescanFromSettings(const AppSettings& settings,
                                        const std::function<void(const QString&)>& showMessage,
                                        RescanDone done)
{
    const QString directory = m_state.directory.value_or(QString()).trimmed();
    if (directory.isEmpty()) {
        showMessage(QStringLiteral("No scan directory available."));
        done(std::nullopt);
        return;
    }
    const QStringList extensions = settings.effectiveFormats();
    if (extensions.isEmpty()) {
        showMessage(QStringLiteral("No formats selected."));
        done(std::nullopt);
        return;
    }
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // start() is not called and progress stays unconnected, so the previous list remains on show
    // while the walk runs, and a failure leaves the state as it was.
    runJob(directory, extensions, false,
           [this, timer, showMessage, done](std::optional<Scanned> scanned, QString error) {
               if (!scanned) {
                   showMessage(QStringLiteral("Error scanning: ") + error);
                   done(std::nullopt);
                   return;
               }
               const auto elapsed = std::chrono::microseconds(timer->nsecsElapsed() / 1000);
               // Passed as a copy, because done still needs the list afterwards.
               completeScanned(*scanned, elapsed);
               done(scanned->files);
           });
}

} // namespace vizeru
