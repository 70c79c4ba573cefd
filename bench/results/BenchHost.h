#pragma once

#include "gui/shell/Application.h"
#include "platform/FileOperationsChannel.h"
#include "platform/MethodChannel.h"
#include "platform/PlatformServices.h"

#include <QTemporaryDir>
#include <QWidget>
#include <memory>

namespace vizeru::bench {

// A window and platform services good enough to run the App library outside the host: a
// plain top-level widget, confirmations that answer yes, no save dialog, a private HOME.
class BenchHost
{
public:
    BenchHost();
    ~BenchHost();

    // Starts the application in a window of the given size and waits for its first frame.
    void start(QSize size);
    Application& app() { return *m_app; }
    QWidget* window() { return m_window.get(); }
    BinaryMessenger& messenger() { return m_messenger; }
    QString home() const { return m_home.path(); }

    // Waits for a condition while the event loop runs; false on timeout.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 60000);

private:
    class Window;
    class Confirm;

    QTemporaryDir m_home;
    BinaryMessenger m_messenger;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<WindowManager> m_windowManager;
    std::unique_ptr<ConfirmDialog> m_confirm;
    std::unique_ptr<Application> m_app;
};

} // namespace vizeru::bench
