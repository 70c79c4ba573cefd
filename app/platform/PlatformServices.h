#pragma once

#include <QDateTime>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace vizeru {

// What the host provides the App library; tests inject fakes.

class DirectoryChooser
{
public:
    virtual ~DirectoryChooser() = default;
    virtual std::optional<QString> chooseDirectory(const QString& title, const QString& startDirectory) = 0;
};

class SaveDialog
{
public:
    virtual ~SaveDialog() = default;
    // A chosen path, or nothing when cancelled. filter is e.g. "txt".
    virtual std::optional<QString> chooseSaveFile(const QString& title, const QString& suggestedName,
                                                  const QString& filter) = 0;
};

class OpenFileDialog
{
public:
    virtual ~OpenFileDialog() = default;
    // An existing file the person chose, or nothing when cancelled. filter is e.g. "zip".
    virtual std::optional<QString> chooseOpenFile(const QString& title, const QString& filter) = 0;
};

class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool canOpen(const QString& url) = 0;
    virtual bool open(const QString& url) = 0;
};

struct WindowOptions
{
    QSize size;
    bool centre = true;
    QSize minimumSize;
    QString title;
};

class WindowManager
{
public:
    virtual ~WindowManager() = default;
    virtual void applyOptions(const WindowOptions& options) = 0;
    // The App library's root view becomes the window's content.
    virtual void setContent(QWidget* root) = 0;
    virtual void showAndFocus() = 0;
    virtual void setAlwaysOnTop(bool onTop) = 0;
    virtual QRect bounds() const = 0; // logical pixels
    // The screen area a window can take (logical pixels), when the platform knows it.
    virtual std::optional<QSize> availableSize() const { return std::nullopt; }
    virtual qreal devicePixelRatio() const = 0;
    // Called on every resize of the window.
    virtual void setResizeListener(std::function<void()> listener) = 0;
};

// One question before a destructive action.
struct ConfirmRequest
{
    QString title;
    QString text;
    QString confirmLabel;
    QString cancelLabel;
    // Shown emphasised under the text when not empty (what cannot be undone).
    QString warning;
    // What the action acts on, one entry a line, scrollable when long.
    QStringList items;
    // A bare Enter answers no.
    bool cancelIsDefault = false;
};

// Confirmation dialogs are a seam too, so tests can answer them.
class ConfirmDialog
{
public:
    virtual ~ConfirmDialog() = default;
    virtual bool confirm(const ConfirmRequest& request) = 0;
    bool confirm(const QString& title, const QString& text, const QString& confirmLabel,
                 const QString& cancelLabel)
    {
        return confirm(ConfirmRequest{title, text, confirmLabel, cancelLabel, {}, {}, false});
    }
};

// The time of day, a seam so tests can fix the date (dated default file names).
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

struct PlatformServices
{
    DirectoryChooser* directoryChooser = nullptr;
    SaveDialog* saveDialog = nullptr;
    OpenFileDialog* openFileDialog = nullptr;
    UrlOpener* urlOpener = nullptr;
    WindowManager* windowManager = nullptr;
    ConfirmDialog* confirmDialog = nullptr;
    Clock* clock = nullptr; // nothing: the system clock
    // Starts a program detached (open a file, show a folder); empty: the real launcher.
    std::function<void(const QString& program, const QStringList& arguments)> launcher;
};

} // namespace vizeru
