#include "MainWindow.h"

namespace vizeru {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    // Closing the window ends the application.
    setAttribute(Qt::WA_QuitOnClose, true);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (m_onResize)
        m_onResize();
}

} // namespace vizeru
