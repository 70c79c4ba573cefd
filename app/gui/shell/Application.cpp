#include "gui/shell/Application.h"

#include "gui/shell/RootView.h"

#include <QEvent>
#include <QWidget>

namespace vizeru {

namespace {

double storedDimension(const SettingsStorage& storage, const char* key, double fallback)
{
    const auto value = storage.get(key);
    return value && value->is_number() ? value->get<double>() : fallback;
}

} // namespace

Application::Application(const PlatformServices& platform, BinaryMessenger& messenger, QObject* parent)
    : QObject(parent), m_platform(platform), m_messenger(messenger)
{
    m_settings = std::make_unique<SettingsController>(m_storage);
    m_scan = std::make_unique<ScanController>();
    m_cache = std::make_unique<AnalysisCache>(&m_storage);
    m_fileActions = std::make_unique<FileActions>(m_messenger);
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(kResizeSaveDelayMs);
    connect(&m_resizeTimer, &QTimer::timeout, this, &Application::saveWindowSize);
}

Application::~Application()
{
    if (m_platform.windowManager)
        m_platform.windowManager->setResizeListener({});
    delete m_root.data();
}

void Application::start()
{
    m_storage.initialise();

    WindowManager* window = m_platform.windowManager;
    WindowOptions options;
    options.size = QSize(int(storedDimension(m_storage, "window_width", 1050)),
                         int(storedDimension(m_storage, "window_height", 860)));
    options.centre = true;
    options.minimumSize = QSize(800, 600);
    options.title = QStringLiteral("Vantrel Vizeru");

    m_root = new RootView(*this);
    m_root->installEventFilter(this);
    if (window) {
        window->applyOptions(options);
        window->setContent(m_root);
        window->showAndFocus();
        window->setResizeListener([this] { onWindowResized(); });
    }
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
    const bool loaded = m_settings->load();
    if (loaded) {
        if (m_settings->settings().always_on_top && m_platform.windowManager)
            m_platform.windowManager->setAlwaysOnTop(true);
        // The update check hooks in here once it exists.
    }
    emit firstFrameHandled(loaded);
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
