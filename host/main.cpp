// The host executable: the Qt application, the main window, the platform services the App
// library uses, and the file-operations channel it serves.
#include "MainWindow.h"
#include "QtPlatformServices.h"
#include "gui/shell/Application.h"
#include "platform/FileOperationsChannel.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel Vizeru"));
    QApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QApplication::setDesktopFileName(QStringLiteral("vantrel-vizeru"));

    vizeru::MainWindow window;
    vizeru::BinaryMessenger messenger;
    vizeru::FileOperationsChannel fileOperations(messenger);

    vizeru::QtWindowManager windowManager(window);
    vizeru::QtDirectoryChooser directoryChooser(&window);
    vizeru::QtSaveDialog saveDialog(&window);
    vizeru::QtUrlOpener urlOpener;
    vizeru::QtConfirmDialog confirmDialog(&window);
    vizeru::PlatformServices services{&directoryChooser, &saveDialog, &urlOpener, &windowManager,
                                      &confirmDialog};

    vizeru::Application app(services, messenger);
    app.start();
    return qtApp.exec();
}
