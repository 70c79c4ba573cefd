#include "scan/ScanController.h"

#include "common/VizeruError.h"
#include "scan/EnumerationJob.h"
#include "scan/Paths.h"

#include <QElapsedTimer>
#include <QTimer>

namespace vizeru {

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
    for (const VideoFile& file : files) {
        const QString p = normalizePath(file.path);
        if (!isUnderRoot(p, directory))
            continue;
        kept.append(p == file.path ? file : makeVideoFile(p, file.size, file.modifiedUs));
    }
    return kept;
}

ScanController::ScanController(QObject* parent) : QObject(parent) {}

ScanController::~ScanController() = default;

void ScanController::shutdown()
{
    m_shutDown = true;
    m_job.reset();
}

void ScanController::setState(const ScanState& state)
{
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
    ScanState next = m_state;
    const QString directory = m_state.directory.value_or(QString());
    next.files = directory.isEmpty() ? files : finishingFilter(files, directory);
    next.formatCounts = countFormats(next.files);
    next.isScanning = false;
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
    next.files.removeIf([&](const VideoFile& f) { return f.path == file.path; });
    next.formatCounts = countFormats(next.files);
    next.filesFound = int(next.files.size());
    setState(next);
}

void ScanController::runJob(const QString& directory, const QStringList& extensions, bool withProgress,
                            std::function<void(std::optional<VideoFileList>, QString)> done)
{
    if (m_shutDown)
        return;
    m_job = std::make_unique<EnumerationJob>(directory, extensions);
    EnumerationJob* job = m_job.get();
    m_leftOut = {};
    connect(job, &EnumerationJob::leftOut, this, [this](int folders, int files) {
        m_leftOut = {folders, files};
    });
    if (withProgress)
        connect(job, &EnumerationJob::progress, this, &ScanController::progress);
    // The job is released on the next turn of the loop, not inside its own signal.
    auto release = [this, job] {
        QTimer::singleShot(0, this, [this, job] {
            if (m_job.get() == job)
                m_job.reset();
        });
    };
    connect(job, &EnumerationJob::finished, this, [done, release](const VideoFileList& files) {
        release();
        done(files, {});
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
    runJob(directory, extensions, true,
           [this, timer, onDone](std::optional<VideoFileList> files, QString error) {
               if (files) {
                   complete(*files, std::chrono::microseconds(timer->nsecsElapsed() / 1000));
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
    runJob(directory, extensions, false,
           [this, timer, directory, showMessage, done](std::optional<VideoFileList> files, QString error) {
               if (!files) {
                   showMessage(QStringLiteral("Error scanning: ") + error);
                   done(std::nullopt);
                   return;
               }
               const auto elapsed = std::chrono::microseconds(timer->nsecsElapsed() / 1000);
               VideoFileList filtered = finishingFilter(*files, directory);
               complete(filtered, elapsed);
               done(filtered);
           });
}

} // namespace vizeru
