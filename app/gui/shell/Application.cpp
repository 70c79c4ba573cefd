#include "gui/shell/Application.h"

#include "common/Log.h"
#include "common/TaskThreads.h"
#include "detection/DetectionOrchestrator.h"
#include "detection/NotDuplicates.h"
#include "gui/results/DetectionPage.h"
#include "gui/scan/ScanPage.h"
#include "gui/shell/Appearance.h"
#include "gui/shell/Icons.h"
#include "gui/shell/MethodPanels.h"
#include "gui/shell/Page.h"
#include "gui/shell/PlaceholderPage.h"
#include "gui/shell/RootView.h"
#include "gui/shell/UpdateDialog.h"
#include "media/MediaFacts.h"
#include "methods/RegisterMethods.h"
#include "thumbnails/ThumbnailPool.h"
#include "tools/ToolLocator.h"
#include "update/UpdateChecker.h"
#include "update/WebAddresses.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace vizeru {

namespace {

// A stored window dimension, limited before it becomes an integer: the file may say 1e300,
// and a window larger than the screen is useless and, far larger, cannot even be painted.
// The minimum wins over a screen smaller than it.
int storedDimension(const SettingsStorage& storage, const char* key, int fallback, int minimum, int maximum)
{
    const auto value = storage.get(key);
    double v = value && value->is_number() ? value->get<double>() : double(fallback);
    if (!std::isfinite(v))
        v = double(fallback);
    return int(std::clamp(v, double(minimum), double(std::max(minimum, maximum))));
}

} // namespace

Application::Application(const PlatformServices& platform, BinaryMessenger& messenger, QObject* parent)
    : QObject(parent), m_platform(platform), m_messenger(messenger)
{
    m_settings = std::make_unique<SettingsController>(m_storage);
    m_scan = std::make_unique<ScanController>();
    m_cache = std::make_unique<AnalysisCache>(&m_storage);
    m_cacheMeter = std::make_unique<CacheMeter>(*m_cache);
    m_fileActions = std::make_unique<FileActions>(m_messenger, m_platform.launcher);
    m_tools = std::make_unique<ToolLocator>();
    m_media = std::make_unique<MediaFactsStore>(*m_cache, *m_tools);
    m_notDuplicates = std::make_unique<NotDuplicateStore>();
    MethodServices services{*m_cache, *m_tools, m_media.get()};
    registerMethods(m_methods, services);
    registerMethodPanels(*this);
    m_cacheMeter->setFamilies(m_methods.cacheFamilies());
    m_detection = std::make_unique<DetectionOrchestrator>(
        *m_scan, [this] { return m_settings->settings(); }, *m_cache);
    m_detection->useMethods(m_methods);
    m_detection->useMediaFacts(m_media.get());
    // Runs yield to the window: with every core hashing, its thread waited 60-70 ms for a turn.
    m_detection->setRunNiceness(5);
    m_detection->useNotDuplicates(m_notDuplicates.get());
    m_thumbnailPool = std::make_unique<ThumbnailPool>(*m_tools, *m_cache, *m_media);
    m_tasks = std::make_unique<TaskThreads>();
    // A similarity run measures its family and the whole cache as it ends; the header and
    // the pages take those figures instead of walking the cache once more.
    connect(m_detection.get(), &DetectionOrchestrator::cacheMeasured, m_cacheMeter.get(), &CacheMeter::adopt);
    m_appearance = std::make_unique<Appearance>(*m_settings);
    m_detectionPageFactory = [](Application& app) -> Page* { return new DetectionPage(app); };
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(kResizeSaveDelayMs);
    connect(&m_resizeTimer, &QTimer::timeout, this, &Application::saveWindowSize);
}

Application::~Application()
{
    shutdown();
}

void Application::shutdown()
{
    if (m_platform.windowManager)
        m_platform.windowManager->setResizeListener({});
    m_resizeTimer.stop();
    delete m_updateDialog.data();
    delete m_updateChecker.data();
    // The pages go first: they hold on to the services below, which outlive them.
    delete m_root.data();
    // Engine runs use the tools, the cache and the methods' own services.
    m_detection->shutdown();
    for (const DetectionMethod& method : m_methods.methods())
        if (method.shutdown)
            method.shutdown();
    m_tasks->stop();
    m_thumbnailPool->shutdown();
    m_cacheMeter->shutdown();
    m_scan->shutdown();
}

void Application::start()
{
    m_storage.initialise();
    m_notDuplicates->open(NotDuplicateStore::pathBeside(m_storage.filePath()));
    // The header shows the cache size; its first measurement starts with the window.
    refreshCacheFigures();

    WindowManager* window = m_platform.windowManager;
    WindowOptions options;
    options.minimumSize = QSize(800, 600);
    QSize largest(kMaxWindowDimension, kMaxWindowDimension);
    if (window)
        if (const std::optional<QSize> screen = window->availableSize())
            largest = largest.boundedTo(*screen);
    options.size = QSize(
        storedDimension(m_storage, "window_width", 1050, options.minimumSize.width(), largest.width()),
        storedDimension(m_storage, "window_height", 860, options.minimumSize.height(), largest.height()));
    options.centre = true;
    options.title = QStringLiteral("Vantrel Vizeru");

    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setWindowIcon(applicationIcon());

    m_root = new RootView(*this);
    m_root->setHomePage(new ScanPage(*this));
    m_root->installEventFilter(this);
    if (window) {
        window->applyOptions(options);
        window->setContent(m_root);
        window->showAndFocus();
        window->setResizeListener([this] { onWindowResized(); });
    }
}

QDateTime Application::now() const
{
    return m_platform.clock ? m_platform.clock->now() : QDateTime::currentDateTime();
}

UpdateDialog* Application::updateDialog() const
{
    return m_updateDialog;
}

Page* Application::createDetectionPage()
{
    return m_detectionPageFactory(*this);
}

void Application::clearCache(std::function<void(bool completed)> done)
{
    QPointer<Application> self(this);
    auto trash = [self](const QString& path, std::function<void(bool)> answer) {
        if (self)
            self->m_fileActions->requestTrash(path, std::move(answer));
        else
            answer(false);
    };
    // A measurement running now would read folders as they disappear.
    m_cacheMeter->cancel();
    m_cache->clearEverything(m_storage, trash, [self, done = std::move(done)](std::optional<QString> error) {
        if (!self)
            return;
        if (error) {
            // The sequence ends here: nothing is reloaded and nothing is shown.
            logLine(QStringLiteral("Error clearing cache: ") + *error);
            done(false);
            return;
        }
        self->m_media->forget();
        self->m_settings->load();
        if (self->m_platform.windowManager)
            self->m_platform.windowManager->setAlwaysOnTop(self->m_settings->settings().always_on_top);
        self->refreshCacheFigures();
        done(true);
    });
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    // The first paint of the root view is the first frame.
    if (watched == m_root && event->type() == QEvent::Paint && !m_firstFrameSeen) {
        m_firstFrameSeen = true;
        m_root->removeEventFilter(this);
        QTimer::singleShot(0, this, &Application::afterFirstFrame);
    }
    return QObject::eventFilter(watched, event);
}

void Application::afterFirstFrame()
{
    m_settings->load();
    if (m_settings->settings().always_on_top && m_platform.windowManager)
        m_platform.windowManager->setAlwaysOnTop(true);
    scheduleUpdateCheck();
    if (m_root)
        m_root->afterFirstFrame();
    emit firstFrameHandled();
}

void Application::scheduleUpdateCheck()
{
    QTimer::singleShot(m_updateCheckDelayMs, this, [this] {
        // The window may be gone by now: then nothing is asked and nothing is shown.
        if (!m_root)
            return;
        auto* checker = new UpdateChecker(updateManifestUrl(), QString::fromLatin1(kAppVersion), this);
        m_updateChecker = checker;
        checker->check([this, checker](std::optional<UpdateInfo> info) {
            checker->deleteLater();
            const bool offer = info && m_root && m_root->currentPage();
            if (offer) {
                auto* dialog = new UpdateDialog(*info, m_settings->settings().isEnglish(),
                                                m_platform.urlOpener, productSiteUrl(), m_root->window());
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                m_updateDialog = dialog;
                dialog->open();
            }
            emit updateCheckFinished(offer);
        });
    });
}

void Application::onWindowResized()
{
    m_resizeTimer.start(); // restarts: one save, 500 ms after the last resize
}

void Application::saveWindowSize()
{
    const auto remember = m_storage.get("remember_settings");
    if (remember && remember->is_boolean() && !remember->get<bool>())
        return;
    if (!m_platform.windowManager)
        return;
    const QRect bounds = m_platform.windowManager->bounds();
    m_storage.setWindowSize(double(bounds.width()), double(bounds.height()));
}

} // namespace vizeru
