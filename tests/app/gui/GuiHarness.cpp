/*
 * Runs a real Application inside a test, with fakes in place of the window manager, dialogs, URL
 * opener, clock and process launcher. The harness owns the fakes and hands their addresses to the
 * application in create(), so they have to outlive it. A test may write settings first, then calls
 * start(), acts through click() or wheelOver(), lets the event loop turn with settle() or
 * waitUntil(), and reads back widgets, the settings file or what the fakes recorded. restart()
 * replaces the application but keeps the window, the fakes and the home folder.
 */
#include "GuiHarness.h"

#include "gui/scan/ScanPage.h"
#include "gui/scan/ScanResultsPage.h"
#include "gui/shell/ElidedLabel.h"
#include "gui/shell/GradientWidgets.h"
#include "gui/shell/Page.h"
#include "gui/shell/RootView.h"
#include "settings/AppPaths.h"
#include "update/WebAddresses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

namespace vizeru::test {

// Calls the listener for each resize of the watched window. The base class's answer is returned,
// so the event still reaches the window and its layout works as usual.
class FakeWindowManager::ResizeWatcher final : public QObject
{
public:
    std::function<void()> listener;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && listener)
            listener();
        return QObject::eventFilter(watched, event);
    }
};

FakeWindowManager::FakeWindowManager()
    : window(std::make_unique<QWidget>()), m_watcher(std::make_unique<ResizeWatcher>())
{
    window->setObjectName(QStringLiteral("testWindow"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    window->installEventFilter(m_watcher.get());
}

FakeWindowManager::~FakeWindowManager()
{
    // m_watcher is declared after window and is therefore destroyed first; the filter comes off
    // while both still exist.
    window->removeEventFilter(m_watcher.get());
}

void FakeWindowManager::applyOptions(const WindowOptions& o)
{
    options = o;
    window->setWindowTitle(o.title);
    window->setMinimumSize(o.minimumSize);
    // The larger value wins in each direction: a size of 800 x 600 with a minimum of 900 x 500
    // opens at 900 x 600.
    window->resize(o.size.expandedTo(o.minimumSize));
}

void FakeWindowManager::setContent(QWidget* root)
{
    window->layout()->addWidget(root);
}

void FakeWindowManager::showAndFocus()
{
    window->show();
}

void FakeWindowManager::setResizeListener(std::function<void()> listener)
{
    m_watcher->listener = std::move(listener);
}

// The variable is set from the closed port's address before create() builds the application. This
// relies on m_noUpdateServer being declared ahead of m_updateManifest, as members are initialised
// in declaration order.
GuiHarness::GuiHarness()
    : m_updateManifest(kUpdateManifestEnv, m_noUpdateServer.url(QStringLiteral("/update.json")).toUtf8())
{
    create();
}

void GuiHarness::create()
{
    PlatformServices services;
    services.directoryChooser = &directoryChooser;
    services.saveDialog = &saveDialog;
    services.openFileDialog = &openFileDialog;
    services.urlOpener = &urlOpener;
    services.windowManager = &windowManager;
    services.confirmDialog = &confirmDialog;
    services.clock = &clock;
    // Nothing is started: the program and its arguments are kept as one list, with the program
    // first.
    services.launcher = [this](const QString& program, const QStringList& arguments) {
        launched << (QStringList{program} + arguments);
    };
    m_app = std::make_unique<Application>(services, messenger);
}

GuiHarness::~GuiHarness()
{
    // The application goes first because it holds pointers to the fakes and a launcher that
    // captures this harness.
    m_app.reset();
    // Pages popped during the test are deleted on the next turn of the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString GuiHarness::settingsPath() const
{
    return applicationCacheRootPath() + QStringLiteral("/settings.json");
}

void GuiHarness::writeSettings(const QByteArray& json)
{
    writeFile(settingsPath(), json);
}

nlohmann::ordered_json GuiHarness::settingsJson() const
{
    // The file is read again at each call, so a test sees what is on disk now. Missing or
    // malformed JSON throws and fails the test.
    return nlohmann::ordered_json::parse(readSettings().toStdString());
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void wheelOver(QWidget* widget, int notches)
{
    // A widget has a window handle only once its native window exists, so the window must be shown
    // before the wheel is turned.
    QWindow* window = widget->window()->windowHandle();
    ASSERT_TRUE(window) << "the widget's window is shown";
    const QPoint local = widget->mapTo(widget->window(), widget->rect().center());
    const QPoint global = widget->mapToGlobal(widget->rect().center());
    // Qt counts 120 units of angle for one wheel notch, so notches = -1 sends -120, which scrolls
    // down.
    QWindowSystemInterface::handleWheelEvent(window, QPointF(local), QPointF(global), QPoint(),
                                             QPoint(0, 120 * notches));
    QWindowSystemInterface::flushWindowSystemEvents();
    settle();
}

bool waitUntil(const std::function<bool()>& condition, int ceilingMs)
{
    return QTest::qWaitFor(condition, ceilingMs);
}

QByteArray GuiHarness::readSettings() const
{
    return readFile(settingsPath());
}

void GuiHarness::start()
{
    // The spy is connected before start(), and wait() then runs the event loop for up to five
    // seconds until the signal arrives.
    QSignalSpy firstFrame(m_app.get(), &Application::firstFrameHandled);
    m_app->start();
    ASSERT_TRUE(firstFrame.wait(5000)) << "no first frame";
}

void GuiHarness::restart()
{
    m_app.reset();
    // Widgets of the old application that wait for deletion must be gone before the new one puts
    // its content into the same window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only this record is cleared; what the other fakes have counted or stored carries over the
    // restart.
    windowManager.alwaysOnTopCalls.clear();
    create();
    start();
}

ScanPage* GuiHarness::scanPage()
{
    return qobject_cast<ScanPage*>(root()->homePage());
}

ScanResultsPage* GuiHarness::resultsPage()
{
    return qobject_cast<ScanResultsPage*>(root()->currentPage());
}

QWidget* GuiHarness::currentPage()
{
    return root() ? root()->currentPage() : nullptr;
}

void GuiHarness::resizeWindow(int width, int height)
{
    window()->resize(width, height);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void GuiHarness::click(QAbstractButton* button)
{
    EXPECT_TRUE(button);
    if (!button)
        return;
    EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
    EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    // The press is a real mouse event at the button's centre. The checks above report a hidden or
    // disabled button at the place where the press would be lost.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

QString GuiHarness::message()
{
    QLabel* label = root()->messageLabel();
    // A hidden label may still hold its last text, so visibility decides whether there is a
    // message.
    return label->isVisible() ? label->text() : QString();
}

QStringList visibleTexts(QWidget* root)
{
    QStringList texts;
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // The first test drops widgets hidden somewhere below root, the second those whose window
        // is not shown. A tree that was never shown therefore gives an empty list.
        if (!w->isVisibleTo(root) || !w->isVisible())
            continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else if (auto* gradient = qobject_cast<GradientLabel*>(w))
            text = gradient->text();
        else if (auto* elided = qobject_cast<ElidedLabel*>(w))
            text = elided->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            text = edit->text().isEmpty() ? edit->placeholderText() : QString();
        // A line edit adds its hint only while it is empty; typed text is left out, as are widgets
        // without text.
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

void makeFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    // Opening with Truncate already leaves an empty file, also when one existed before, so only a
    // positive size needs the resize.
    if (size > 0) {
        ASSERT_TRUE(file.resize(size)) << path.toStdString();
    }
}

} // namespace vizeru::test
