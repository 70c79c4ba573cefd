#pragma once

#include "cache/AnalysisCache.h"
#include "cache/CacheMeter.h"
#include "detection/DetectionMethod.h"
#include "gui/shell/RootView.h"
#include "platform/FileActions.h"
#include "platform/PlatformServices.h"
#include "scan/ScanController.h"
#include "settings/SettingsController.h"
#include "settings/SettingsStorage.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace vizeru {

class Appearance;
class DetectionOrchestrator;
class MediaFactsStore;
class NotDuplicateStore;
class TaskThreads;
class DetectionPage;
class Page;
class ThumbnailPool;
class ToolLocator;
class UpdateChecker;
class UpdateDialog;

// The App library's entry and composition root: builds every service once and passes it
// down. The host creates it with its platform services and the messenger that carries the
// file-operations channel.
class Application final : public QObject
{
    Q_OBJECT
public:
    Application(const PlatformServices& platform, BinaryMessenger& messenger, QObject* parent = nullptr);
    ~Application() override;

    // A folder given on the command line: the scan page fills its path field with it and
    // starts scanning right after the first frame. Set before start().
    void setInitialDirectory(const QString& directory) { m_initialDirectory = directory; }
    QString initialDirectory() const { return m_initialDirectory; }

    // The start-up sequence: settings store, window options from the stored size, show, root
    // view; the after-first-frame steps follow on their own.
    void start();

    SettingsStorage& storage() { return m_storage; }
    SettingsController& settings() { return *m_settings; }
    ScanController& scan() { return *m_scan; }
    AnalysisCache& cache() { return *m_cache; }
    FileActions& fileActions() { return *m_fileActions; }
    // Runs the detections of the detection pages; outlives every page.
    DetectionOrchestrator& detection() { return *m_detection; }
    // The groups people said are not duplicates, left out of every run (read once settings are).
    NotDuplicateStore& notDuplicates() { return *m_notDuplicates; }
    // Short jobs of the pages that must not block the window (frames of the comparison view);
    // stopped in the ordered shutdown before the services they use.
    TaskThreads& backgroundTasks() { return *m_tasks; }
    // The outside programs of the tools tree, shared by the similarity engines.
    ToolLocator& tools() { return *m_tools; }
    // Every detection method: the page's cards, the engines, the report, the panels.
    const MethodRegistry& methods() const { return m_methods; }
    // The workers that make the frames of the group cards, shared by the detection pages.
    ThumbnailPool& thumbnailPool() { return *m_thumbnailPool; }
    const PlatformServices& platform() const { return m_platform; }
    RootView* rootView() const { return m_root; }
    QDateTime now() const;

    // The page "Detect Duplicates" pushes. Until the detection page registers itself here,
    // a placeholder page stands in.
    using PageFactory = std::function<Page*(Application&)>;
    void setDetectionPageFactory(PageFactory factory) { m_detectionPageFactory = std::move(factory); }

    // The settings panel of a detection method, made by its subsystem for each detection page;
    // the page shows it while that method is selected. opened runs once the page has drawn
    // its first frame, chosen whenever the user picks the method.
    using ModePanelFactory = std::function<QWidget*(Application&, DetectionPage&)>;
    struct ModePanel
    {
        ModePanelFactory make;
        std::function<void(QWidget* panel)> opened;
        std::function<void(QWidget* panel)> chosen;
    };
    void registerModePanel(DuplicateMode mode, ModePanel panel)
    {
        m_modePanels.insert(int(mode), std::move(panel));
    }
    const QHash<int, ModePanel>& modePanels() const { return m_modePanels; }
    Page* createDetectionPage();

    // The analysis cache's figures on disk (whole size and the similarity families), measured
    // off the event loop: at start, when asked (detection page), after clearing, and taken
    // over from similarity runs. cacheMeter().measured() says when they change.
    CacheMeter& cacheMeter() { return *m_cacheMeter; }
    void refreshCacheFigures() { m_cacheMeter->refresh(); }

    // "Clear Cache": clear every cache family and the settings, reload the (default)
    // settings, re-apply always-on-top, recompute the cache size. done(true) when every step
    // ran; done(false) when one ended with an error (logged). Not called once this is gone.
    void clearCache(std::function<void(bool completed)> done);

    // Whether detection pages made from now on show frames of the videos in their group cards
    // (on by default; benchmarks compare both).
    void setThumbnailsEnabled(bool enabled) { m_thumbnailsEnabled = enabled; }
    bool thumbnailsEnabled() const { return m_thumbnailsEnabled; }

    // Tests shorten the wait between the first frame and the update check.
    void setUpdateCheckDelayMs(int ms) { m_updateCheckDelayMs = ms; }
    UpdateDialog* updateDialog() const;
    // Saves the window size when it runs out; every resize starts it again.
    const QTimer& resizeSaveTimer() const { return m_resizeTimer; }

    static constexpr int kResizeSaveDelayMs = 500;
    static constexpr int kUpdateCheckDelayMs = 2000;
    // No screen is larger; a stored size beyond it is taken as this.
    static constexpr int kMaxWindowDimension = 16384;

signals:
    // After the first frame's steps ran (settings loaded, update check scheduled).
    void firstFrameHandled();
    // The update check has answered (an offer was shown or not).
    void updateCheckFinished(bool offered);

private:
    // Stops every thread the application owns, each before what it uses goes.
    void shutdown();
    void afterFirstFrame();
    void scheduleUpdateCheck();
    void onWindowResized();
    void saveWindowSize();
    bool eventFilter(QObject* watched, QEvent* event) override;

    PlatformServices m_platform;
    BinaryMessenger& m_messenger;
    SettingsStorage m_storage;
    std::unique_ptr<SettingsController> m_settings;
    std::unique_ptr<ScanController> m_scan;
    std::unique_ptr<AnalysisCache> m_cache;
    std::unique_ptr<CacheMeter> m_cacheMeter;
    std::unique_ptr<FileActions> m_fileActions;
    // Before the orchestrator: its engine threads use them until it has joined them.
    std::unique_ptr<ToolLocator> m_tools;
    std::unique_ptr<MediaFactsStore> m_media;
    std::unique_ptr<NotDuplicateStore> m_notDuplicates;
    MethodRegistry m_methods;
    std::unique_ptr<ThumbnailPool> m_thumbnailPool;
    std::unique_ptr<TaskThreads> m_tasks;
    std::unique_ptr<DetectionOrchestrator> m_detection;
    std::unique_ptr<Appearance> m_appearance;
    QPointer<RootView> m_root;
    QPointer<UpdateChecker> m_updateChecker;
    QPointer<UpdateDialog> m_updateDialog;
    QTimer m_resizeTimer;
    PageFactory m_detectionPageFactory;
    QHash<int, ModePanel> m_modePanels;
    QString m_initialDirectory;
    int m_updateCheckDelayMs = kUpdateCheckDelayMs;
    bool m_firstFrameSeen = false;
    bool m_thumbnailsEnabled = true;
};

} // namespace vizeru
