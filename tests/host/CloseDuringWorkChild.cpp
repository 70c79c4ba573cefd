// The window as the executable builds it, driven into one kind of long work and closed in the
// middle of it. Prints "closing running" (or "closing idle" when the work had ended before the
// close) and then returns from main like the executable does. The test that starts it checks
// that the process ends soon after, and cleanly.
//   close_during_work_child KIND FOLDER
//   KIND: size, hash, audio, visual or semantic (a run of that method), download (the selected
//   model's package), thumbnails (the frames of the group cards), throwing-slot (a handler
//   that lets an exception through, before the close).
#include "HostApplication.h"
#include "MainWindow.h"
#include "QtPlatformServices.h"
#include "detection/DetectionOrchestrator.h"
#include "gui/results/DetectionPage.h"
#include "gui/results/GroupListView.h"
#include "gui/results/ThumbnailLoader.h"
#include "gui/scan/ScanResultsPage.h"
#include "gui/semantic/SemanticPanel.h"
#include "gui/shell/Application.h"
#include "gui/shell/RootView.h"
#include "platform/FileOperationsChannel.h"
#include "semantic/ModelLibrary.h"
#include "thumbnails/ThumbnailPool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>

using namespace vizeru;

namespace {

// The modes by the words of the command line.
const QHash<QString, DuplicateMode> kModes = {
    {QStringLiteral("size"), DuplicateMode::sizeMatch},
    {QStringLiteral("hash"), DuplicateMode::hashMatch},
    {QStringLiteral("audio"), DuplicateMode::audioMatch},
    {QStringLiteral("visual"), DuplicateMode::videoTmkPdqf},
    {QStringLiteral("semantic"), DuplicateMode::clipMatch},
};

// Steps run one after the other, each polled every 20 ms until it says it is done.
class Script final : public QObject
{
public:
    using Step = std::function<bool()>;
    void add(Step step) { m_steps.append(std::move(step)); }
    void start()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            while (!m_steps.isEmpty() && m_steps.first()())
                m_steps.removeFirst();
            if (m_steps.isEmpty())
                m_timer.stop();
        });
        m_timer.start(20);
    }

private:
    QList<Step> m_steps;
    QTimer m_timer;
};

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    HostApplication qtApp(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: close_during_work_child KIND FOLDER\n");
        return 2;
    }
    const QString kind = args.at(1);

    MainWindow window;
    BinaryMessenger messenger;
    FileOperationsChannel fileOperations(messenger);
    QtWindowManager windowManager(window);
    PlatformServices services;
    services.windowManager = &windowManager;
    Application app(services, messenger);
    app.setInitialDirectory(args.at(2));
    app.start();

    // Nothing here may hang the test: a child that never reaches the close says so.
    QTimer::singleShot(240'000, &qtApp, [] {
        say("gave up");
        std::fflush(stdout);
        std::_Exit(3);
    });

    DetectionPage* page = nullptr;
    QElapsedTimer since;
    Script script;
    // The folder given on the command line is scanned at once; its results open the page,
    // whose automatic size run comes first.
    script.add([&] { return qobject_cast<ScanResultsPage*>(app.rootView()->currentPage()) != nullptr; });
    script.add([&] {
        page = qobject_cast<DetectionPage*>(app.createDetectionPage());
        app.rootView()->push(page);
        return true;
    });
    script.add([&] { return !page->state().isDetecting && page->state().groups; });

    std::function<bool()> busy;
    if (kModes.contains(kind)) {
        const DuplicateMode mode = kModes.value(kind);
        script.add([&, mode] {
            page->chooseMode(mode);
            page->startDetection();
            return true;
        });
        // The engine's thread is running (after the rescan); it gets a moment to be well
        // into its files. A size run is over within milliseconds: it is closed at once.
        if (mode != DuplicateMode::sizeMatch)
            script.add([&] {
                if (app.detection().activeRuns() == 0)
                    return false;
                since.start();
                return true;
            });
        if (mode != DuplicateMode::sizeMatch)
            script.add([&] { return since.elapsed() > 400; });
        busy = [&] { return app.detection().activeRuns() > 0; };
    } else if (kind == QLatin1String("download")) {
        const auto semanticPanel = [&] {
            return qobject_cast<SemanticPanel*>(page->modeSettingsPanel(DuplicateMode::clipMatch));
        };
        script.add([&, semanticPanel] {
            page->chooseMode(DuplicateMode::clipMatch);
            semanticPanel()->downloadSelectedModel();
            return true;
        });
        // The package is coming in.
        script.add([semanticPanel] {
            const std::optional<double> progress = semanticPanel()->progress();
            return progress && *progress > 0;
        });
        const std::shared_ptr<ModelLibrary> library =
            std::any_cast<SemanticServices>(app.methods().find(DuplicateMode::clipMatch)->services).library;
        busy = [library] { return library->isInstalling(); };
    } else if (kind == QLatin1String("thumbnails")) {
        // Only rows on the screen ask for frames, and the group card may start below the fold of
        // the window the test's screen allows: the page is scrolled to the groups, as a person
        // does (again while the page is still settling its sizes), and closed while the decoder
        // takes a batch of their frames.
        script.add([&] {
            if (!page->thumbnails())
                return false;
            if (page->groupList()->visibleRows().isEmpty())
                page->groupList()->showGroup(0);
            return page->thumbnails()->pool().maker().decoderRunsGoing() > 0;
        });
        busy = [&] { return page->thumbnails()->pool().maker().decoderRunsGoing() > 0; };
    } else if (kind == QLatin1String("throwing-slot")) {
        // A handler that lets an exception through: the window goes on, and closes cleanly.
        script.add([&] {
            QTimer::singleShot(0, &window, [] { throw std::runtime_error("a slot that throws"); });
            since.start();
            return true;
        });
        script.add([&] { return since.elapsed() > 200; });
        busy = [&] { return window.isVisible(); };
    } else {
        std::fprintf(stderr, "unknown kind %s\n", qPrintable(kind));
        return 2;
    }
    script.add([&] {
        say(busy() ? "closing running" : "closing idle");
        window.close();
        return true;
    });
    script.start();
    const int code = qtApp.exec();
    return code;
}
