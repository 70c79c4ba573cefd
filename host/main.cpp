// The host executable: the Qt application, the main window, the platform services the App
// library uses, and the file-operations channel it serves.
#include "HostApplication.h"
#include "MainWindow.h"
#include "QtPlatformServices.h"
#include "gui/shell/Application.h"
#include "platform/FileOperationsChannel.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char** argv)
{
    vizeru::HostApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel Vizeru"));
    QApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QApplication::setDesktopFileName(QStringLiteral("vantrel-vizeru"));

    // "vantrel-vizeru [DIR]": a folder given here (as "Open with" from a file manager does)
    // fills the path field and is scanned at once.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Finds duplicate video files."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("directory"), QStringLiteral("Folder to scan right away."),
                                 QStringLiteral("[DIR]"));
    parser.process(qtApp);

    vizeru::MainWindow window;
    vizeru::BinaryMessenger messenger;
    vizeru::FileOperationsChannel fileOperations(messenger);

    vizeru::QtWindowManager windowManager(window);
    vizeru::QtDirectoryChooser directoryChooser(&window);
    vizeru::QtSaveDialog saveDialog(&window);
    vizeru::QtOpenFileDialog openFileDialog(&window);
    vizeru::QtUrlOpener urlOpener;
    vizeru::QtConfirmDialog confirmDialog(&window);
    vizeru::PlatformServices services;
    services.directoryChooser = &directoryChooser;
    services.saveDialog = &saveDialog;
    services.openFileDialog = &openFileDialog;
    services.urlOpener = &urlOpener;
    services.windowManager = &windowManager;
    services.confirmDialog = &confirmDialog;

    vizeru::Application app(services, messenger);
    if (!parser.positionalArguments().isEmpty())
        app.setInitialDirectory(parser.positionalArguments().constFirst());
    app.start();
    return qtApp.exec();
}
