#pragma once

#include "cache/AnalysisCache.h"
#include "gui/shell/RootView.h"
#include "platform/FileActions.h"
#include "platform/PlatformServices.h"
#include "scan/ScanController.h"
#include "settings/SettingsController.h"
#include "settings/SettingsStorage.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace vizeru {

// The App library's entry and composition root: builds every service once and passes it
// down. The host creates it with its platform services and the messenger that carries the
// file-operations channel.
class Application final : public QObject
{
    Q_OBJECT
public:
    Application(const PlatformServices& platform, BinaryMessenger& messenger, QObject* parent = nullptr);
    ~Application() override;

    // The start-up sequence: settings store, window options from the stored size, show, root
    // view; the after-first-frame steps follow on their own.
    void start();

    SettingsStorage& storage() { return m_storage; }
    SettingsController& settings() { return *m_settings; }
    ScanController& scan() { return *m_scan; }
    AnalysisCache& cache() { return *m_cache; }
    FileActions& fileActions() { return *m_fileActions; }
    const PlatformServices& platform() const { return m_platform; }
    RootView* rootView() const { return m_root; }

    static constexpr int kResizeSaveDelayMs = 500;

signals:
    // After the first frame's steps ran (settings loaded or the load failed).
    void firstFrameHandled(bool settingsLoaded);

private:
    void afterFirstFrame();
    void onWindowResized();
    void saveWindowSize();
    bool eventFilter(QObject* watched, QEvent* event) override;

    PlatformServices m_platform;
    BinaryMessenger& m_messenger;
    SettingsStorage m_storage;
    std::unique_ptr<SettingsController> m_settings;
    std::unique_ptr<ScanController> m_scan;
    std::unique_ptr<AnalysisCache> m_cache;
    std::unique_ptr<FileActions> m_fileActions;
    QPointer<RootView> m_root;
    QTimer m_resizeTimer;
    bool m_firstFrameSeen = false;
};

} // namespace vizeru
