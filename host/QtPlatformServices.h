/*
 * Adapts the desktop to the library: one class wraps the main window, one opens URLs, and four
 * show a file, folder or question dialog. The host creates them after the window and passes their
 * addresses on in a PlatformServices, so callers see just the abstract interfaces. Those that need
 * the window keep a reference or parent pointer without owning it, so the window has to outlive
 * them.
 */
#pragma once

#include "MainWindow.h"
#include "platform/PlatformServices.h"

namespace vizeru {

// Qt-backed implementations of the App library's platform interfaces.

class QtWindowManager final : public WindowManager
{
public:
    explicit QtWindowManager(MainWindow& window) : m_window(window) {}
    void applyOptions(const WindowOptions& options) override;
    void setContent(QWidget* root) override;
    void showAndFocus() override;
    void setAlwaysOnTop(bool onTop) override;
    QRect bounds() const override;
    std::optional<QSize> availableSize() const override;
    qreal devicePixelRatio() const override;
    void setResizeListener(std::function<void()> listener) override;

private:
    MainWindow& m_window;
};

class QtDirectoryChooser final : public DirectoryChooser
{
public:
    explicit QtDirectoryChooser(QWidget* parent) : m_parent(parent) {}
    std::optional<QString> chooseDirectory(const QString& title, const QString& startDirectory) override;

private:
    QWidget* m_parent;
};

class QtSaveDialog final : public SaveDialog
{
public:
    explicit QtSaveDialog(QWidget* parent) : m_parent(parent) {}
    std::optional<QString> chooseSaveFile(const QString& title, const QString& suggestedName,
                                          const QString& filter) override;

private:
    QWidget* m_parent;
};

class QtOpenFileDialog final : public OpenFileDialog
{
public:
    explicit QtOpenFileDialog(QWidget* parent) : m_parent(parent) {}
    std::optional<QString> chooseOpenFile(const QString& title, const QString& filter) override;

private:
    QWidget* m_parent;
};

class QtUrlOpener final : public UrlOpener
{
public:
    bool canOpen(const QString& url) override;
    bool open(const QString& url) override;
};

class QtConfirmDialog final : public ConfirmDialog
{
public:
    explicit QtConfirmDialog(QWidget* parent) : m_parent(parent) {}
    using ConfirmDialog::confirm;
    // Declaring confirm here would hide the base class's functions of that name from callers that
    // hold this type; the using-declaration above keeps them visible.
    bool confirm(const ConfirmRequest& request) override;

private:
    QWidget* m_parent;
};

} // namespace vizeru
