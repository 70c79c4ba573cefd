/*
 * Carries out the application's window, dialog and URL requests with Qt widgets. The window
 * manager's methods all work on one main window, while the choosers and the confirmation open
 * their dialogs over a parent widget and block until the user answers. A cancelled chooser comes
 * back as an empty optional, so callers need not test for empty paths.
 */
#include "QtPlatformServices.h"

#include "gui/shell/ConfirmationDialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWindow>

namespace vizeru {

void QtWindowManager::applyOptions(const WindowOptions& options)
{
    m_window.setWindowTitle(options.title);
    m_window.setMinimumSize(options.minimumSize);
    // Takes the larger value of each dimension: 800x900 with a minimum of 1000x600 opens at
    // 1000x900.
    const QSize size = options.size.expandedTo(options.minimumSize);
    m_window.resize(size);
    if (options.centre) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), size);
            // Centred in the area that panels leave free: 1000x900 in 1920x1040 at the origin puts
            // the corner at (460, 70).
            frame.moveCenter(screen->availableGeometry().center());
            m_window.move(frame.topLeft());
        }
    }
}

std::optional<QSize> QtWindowManager::availableSize() const
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry().size();
    return std::nullopt;
}

void QtWindowManager::setContent(QWidget* root)
{
    // The window takes ownership of the root widget and deletes the central widget it replaces.
    m_window.setCentralWidget(root);
}

void QtWindowManager::showAndFocus()
{
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void QtWindowManager::setAlwaysOnTop(bool onTop)
{
    // Read before the flag changes, since the window reports itself hidden afterwards. A window
    // that was not yet shown stays hidden.
    const bool visible = m_window.isVisible();
    m_window.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible)
        m_window.show(); // changing window flags hides the window
}

QRect QtWindowManager::bounds() const
{
    return m_window.geometry();
}

qreal QtWindowManager::devicePixelRatio() const
{
    return m_window.devicePixelRatioF();
}

void QtWindowManager::setResizeListener(std::function<void()> listener)
{
    m_window.setResizeListener(std::move(listener));
}

std::optional<QString> QtDirectoryChooser::chooseDirectory(const QString& title,
                                                           const QString& startDirectory)
{
    const QString dir = QFileDialog::getExistingDirectory(m_parent, title, startDirectory);
    if (dir.isEmpty())
        return std::nullopt;
    return dir;
}

std::optional<QString> QtSaveDialog::chooseSaveFile(const QString& title, const QString& suggestedName,
                                                    const QString& filter)
{
    const QString start = QDir::home().filePath(suggestedName);
    // The dialog adds the extension itself, so it also asks before replacing "name.txt".
    QFileDialog dialog(m_parent, title, start, QStringLiteral("*.%1 (*.%1)").arg(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The filter is a bare extension: with "txt" the pattern becomes "*.txt" and a typed "report"
    // is returned as "report.txt".
    dialog.setDefaultSuffix(filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtOpenFileDialog::chooseOpenFile(const QString& title, const QString& filter)
{
    const QString path = QFileDialog::getOpenFileName(m_parent, title, QDir::homePath(),
                                                      QStringLiteral("*.%1 (*.%1)").arg(filter));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

bool QtUrlOpener::canOpen(const QString& url)
{
    const QUrl u(url);
    // Looks at the form of the URL only: "example.com" has no scheme and is refused, and no check
    // is made that a program handles the scheme.
    return u.isValid() && !u.scheme().isEmpty();
}

bool QtUrlOpener::open(const QString& url)
{
    return QDesktopServices::openUrl(QUrl(url));
}

bool QtConfirmDialog::confirm(const ConfirmRequest& request)
{
    return ConfirmationDialog::ask(request, m_parent);
}

} // namespace vizeru
