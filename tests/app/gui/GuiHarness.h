#pragma once

#include "TestEnv.h"
#include "gui/shell/Application.h"
#include "platform/FileOperationsChannel.h"
#include "platform/MethodChannel.h"
#include "platform/PlatformServices.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace vizeru {
class ScanPage;
class ScanResultsPage;
} // namespace vizeru

namespace vizeru::test {

// A real top-level widget standing in for the host's window.
class FakeWindowManager final : public WindowManager
{
public:
    FakeWindowManager();
    ~FakeWindowManager() override;
    void applyOptions(const WindowOptions& options) override;
    void setContent(QWidget* root) override;
    void showAndFocus() override;
    void setAlwaysOnTop(bool onTop) override { alwaysOnTopCalls.push_back(onTop); }
    QRect bounds() const override { return window->geometry(); }
    qreal devicePixelRatio() const override { return 1.0; }
    void setResizeListener(std::function<void()> listener) override;
    std::optional<QSize> availableSize() const override { return available; }

    std::unique_ptr<QWidget> window;
    WindowOptions options;
    std::optional<QSize> available; // the screen area the application is told of
    QList<bool> alwaysOnTopCalls;

private:
    class ResizeWatcher;
    std::unique_ptr<ResizeWatcher> m_watcher;
};

class FakeDirectoryChooser final : public DirectoryChooser
{
public:
    std::optional<QString> chooseDirectory(const QString& title, const QString& start) override
    {
        ++calls;
        lastTitle = title;
        lastStart = start;
        return answer;
    }
    std::optional<QString> answer;
    int calls = 0;
    QString lastTitle;
    QString lastStart;
};

class FakeSaveDialog final : public SaveDialog
{
public:
    std::optional<QString> chooseSaveFile(const QString& title, const QString& name,
                                          const QString& filter) override
    {
        ++calls;
        lastTitle = title;
        lastName = name;
        lastFilter = filter;
        return answer;
    }
    std::optional<QString> answer;
    int calls = 0;
    QString lastTitle, lastName, lastFilter;
};

class FakeOpenFileDialog final : public OpenFileDialog
{
public:
    std::optional<QString> chooseOpenFile(const QString& title, const QString& filter) override
    {
        ++calls;
        lastTitle = title;
        lastFilter = filter;
        return answer;
    }
    std::optional<QString> answer;
    int calls = 0;
    QString lastTitle, lastFilter;
};

class FakeUrlOpener final : public UrlOpener
{
public:
    bool canOpen(const QString&) override { return openable; }
    bool open(const QString& url) override
    {
        opened << url;
        return true;
    }
    bool openable = true;
    QStringList opened;
};

class FakeConfirmDialog final : public ConfirmDialog
{
public:
    using ConfirmDialog::confirm;
    bool confirm(const ConfirmRequest& request) override
    {
        asked << QStringList{request.title, request.text, request.confirmLabel, request.cancelLabel};
        requests << request;
        return answer;
    }
    bool answer = true;
    QList<QStringList> asked;
    QList<ConfirmRequest> requests; // the whole of each question, warning and items included
};

class FixedClock final : public Clock
{
public:
    QDateTime now() const override { return time; }
    QDateTime time = QDateTime(QDate(2026, 3, 5), QTime(23, 59, 30));
};

// One application with fake dialogs, a real file-operations channel (the Trash of the
// private home) and a fresh settings folder. The update check goes to a loopback port that
// refuses it unless a test points it at its own server: no test reaches the network.
class GuiHarness
{
public:
    GuiHarness();
    ~GuiHarness();

    // Writes settings.json before start when given.
    void writeSettings(const QByteArray& json);
    QByteArray readSettings() const;
    nlohmann::ordered_json settingsJson() const;
    QString settingsPath() const;

    // Starts the application and waits for the after-first-frame steps.
    void start();
    // Ends the application and starts a new one on the same home folder.
    void restart();
    Application& app() { return *m_app; }
    RootView* root() { return m_app->rootView(); }
    ScanPage* scanPage();
    // The results page on top of the stack (null when another page is shown).
    ScanResultsPage* resultsPage();
    QWidget* window() { return windowManager.window.get(); }
    void resizeWindow(int width, int height);

    // A child of the current page (or of the root when not found there) by object name.
    template <class T> T* find(const QString& name)
    {
        QWidget* scope = currentPage();
        if (T* found = scope ? scope->findChild<T*>(name) : nullptr)
            return found;
        return root()->findChild<T*>(name);
    }
    QWidget* currentPage();

    void click(QAbstractButton* button);
    // The transient message when one is shown.
    QString message();
    QString home() const { return m_home.home(); }

    ScopedHome m_home;
    ClosedLoopbackPort m_noUpdateServer;
    ScopedEnv m_updateManifest;
    BinaryMessenger messenger;
    FileOperationsChannel fileOperations{messenger};
    FakeWindowManager windowManager;
    FakeDirectoryChooser directoryChooser;
    FakeSaveDialog saveDialog;
    FakeOpenFileDialog openFileDialog;
    FakeUrlOpener urlOpener;
    FakeConfirmDialog confirmDialog;
    FixedClock clock;
    QList<QStringList> launched; // program followed by its arguments

private:
    void create();

    std::unique_ptr<Application> m_app;
};

// Runs what the last action posted (a few rounds: handlers post in turn).
void settle();

// Runs the event loop until the condition holds; false when it still does not after the
// ceiling. Use it with ASSERT_TRUE: Qt Test's QTRY macros report to Qt Test only, so in these
// GoogleTest programs their failures would go unseen and the test would pass.
bool waitUntil(const std::function<bool()>& condition, int ceilingMs = 30000);

// One notch of a real mouse wheel over the middle of a widget, delivered through its window
// as the window system would (so it travels up to the parents the widget leaves it to);
// negative scrolls down.
void wheelOver(QWidget* widget, int notches = -1);

// Every text a person can read in a widget tree: labels, buttons, titles, field hints.
QStringList visibleTexts(QWidget* root);

// Creates a file of the given size (sparse where the file system allows it).
void makeFile(const QString& path, qint64 size);

} // namespace vizeru::test
