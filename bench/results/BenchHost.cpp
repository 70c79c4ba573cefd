/*
 * Runs the real Application in a plain widget so that benchmarks can drive it unattended. The
 * constructor prepares the environment first, then builds the app on replacements for the window,
 * the confirmation dialog and the launcher. start shows it and waits for the first frame; waitFor
 * then keeps events running until a condition holds.
 */
#include "BenchHost.h"

#include "update/WebAddresses.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>
#include <QVBoxLayout>

namespace vizeru::bench {

class BenchHost::Window final : public WindowManager
{
public:
    explicit Window(QWidget* window) : m_window(window) {}
    void applyOptions(const WindowOptions& o) override
    {
        m_window->setWindowTitle(o.title);
        m_window->setMinimumSize(o.minimumSize);
    }
    void setContent(QWidget* root) override { m_window->layout()->addWidget(root); }
    void showAndFocus() override { m_window->show(); }
    void setAlwaysOnTop(bool) override {}
    QRect bounds() const override { return m_window->geometry(); }
    qreal devicePixelRatio() const override { return m_window->devicePixelRatioF(); }
    void setResizeListener(std::function<void()>) override {}

private:
    QWidget* m_window;
};

// Agrees to each request at once, so a run does not stop for a click.
class BenchHost::Confirm final : public ConfirmDialog
{
public:
    using ConfirmDialog::confirm;
    bool confirm(const ConfirmRequest&) override { return true; }
};

BenchHost::BenchHost()
{
    // Settings and caches of a run stay in a throw-away home.
    qputenv("HOME", m_home.path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
    // The window's update check goes to a closed loopback port, never to the product site: a
    // benchmark must not reach the network, and a slow lookup would disturb the figures.
    qputenv(kUpdateManifestEnv, "http://127.0.0.1:9/update.json");
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_windowManager = std::make_unique<Window>(m_window.get());
    m_confirm = std::make_unique<Confirm>();
    PlatformServices services;
    services.windowManager = m_windowManager.get();
    services.confirmDialog = m_confirm.get();
    // Launch requests do nothing, so no outside program starts during a measurement.
    services.launcher = [](const QString&, const QStringList&) {};
    m_app = std::make_unique<Application>(services, m_messenger);
}

BenchHost::~BenchHost()
{
    // The app goes first because it was given pointers to the window and dialog objects. Deletions
    // it left queued are then carried out here, without relying on a later event loop.
    m_app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BenchHost::start(QSize size)
{
    m_window->resize(size);
    QSignalSpy firstFrame(m_app.get(), &Application::firstFrameHandled);
    m_app->start();
    // Set again because applyOptions can change the minimum size during the start.
    m_window->resize(size);
    firstFrame.wait(10000);
}

bool BenchHost::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The short sleep keeps the wait from occupying a core that worker threads could use.
        QThread::msleep(1);
    }
    return true;
}

} // namespace vizeru::bench
