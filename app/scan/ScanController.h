#pragma once

#include "scan/ScanState.h"
#include "settings/AppSettings.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace vizeru {

class EnumerationJob;

// Holds the current ScanState; GUI thread only.
class ScanController final : public QObject
{
    Q_OBJECT
public:
    explicit ScanController(QObject* parent = nullptr);
    ~ScanController() override;
    // Stops and joins a running enumeration (its answer never comes), in the owner's ordered
    // shutdown.
    void shutdown();

    const ScanState& state() const { return m_state; }

    // Niceness the walk's threads add to their own (EnumerationJob); 0 where no window waits on
    // its event loop, such as the command line.
    void setListingNiceness(int niceness) { m_listingNiceness = niceness; }

    void setDirectory(const QString& text);
    void start();
    void progress(int count);
    // The counts of what the walk left out are those the last job reported.
    void complete(const VideoFileList& files, std::chrono::microseconds duration);
    void fail(const QString& text);
    void removeFile(const VideoFile& file);

    // Scans the current directory from the page: start, progress, then complete or fail.
    // onDone gets the error text on failure (already stored in the state) or nothing.
    void scan(const QStringList& extensions, std::function<void(std::optional<QString>)> onDone = {});

    // Repeats the last scan with the stored formats. Gives the filtered list, or nothing after
    // showing one of the English messages through showMessage.
    using RescanDone = std::function<void(std::optional<VideoFileList>)>;
    void rescanFromSettings(const AppSettings& settings,
                            const std::function<void(const QString&)>& showMessage, RescanDone done);

    // Test hook: replaces the state wholesale.
    void setState(const ScanState& state);

signals:
    void stateChanged(const vizeru::ScanState& state);

private:
    // A finished walk: its files, already restricted to its folder, and their counts.
    struct Scanned
    {
        VideoFileList files;
        QMap<QString, int> formatCounts;
        QString directory; // the folder the walk was restricted to
    };
    void runJob(const QString& directory, const QStringList& extensions, bool withProgress,
                std::function<void(std::optional<Scanned>, QString)> done);
    // complete() for files the job has filtered and counted for the current folder.
    void completeScanned(Scanned scanned, std::chrono::microseconds duration);

    ScanState m_state;
    std::unique_ptr<EnumerationJob> m_job;
    bool m_shutDown = false;
    std::optional<int> m_listingNiceness; // none: the job's default
    std::pair<int, int> m_leftOut;        // of the job that finished last: folders, files
};

} // namespace vizeru
