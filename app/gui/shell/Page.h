#pragma once

#include <QWidget>
#include <functional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vizeru {

class AppHeader;
class Application;

// A full page of the stack: a scrolling column of cards under the page header. Pushed
// pages get a "Back" button beside their header.
class Page : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMessageMs = 4000;
    static constexpr int kLongMessageMs = 5000;

    explicit Page(Application& app, QWidget* parent = nullptr);

    Application& app() const { return m_app; }
    // This page is on top of the stack, so its messages are seen.
    bool isCurrentPage() const;
    // A transient message at the bottom of the page, only while this page is shown.
    void showMessage(const QString& text, int durationMs = kMessageMs);
    // With a button (as "Undo") that runs the action once while the message is shown.
    void showMessage(const QString& text, int durationMs, const QString& actionText,
                     std::function<void()> action);
    QScrollArea* scrollArea() const { return m_scroll; }
    AppHeader* header() const { return m_header; }

    // Runs once on the home page after the first frame and the settings load.
    virtual void afterFirstFrame() {}

protected:
    QWidget* content() const { return m_content; }
    QVBoxLayout* contentLayout() const { return m_contentLayout; }
    // Adds the header row; withBack adds "Back", which pops this page.
    void addHeader(bool withBack);
    virtual void retranslate() {}
    void changeEvent(QEvent* event) override;

private:
    Application& m_app;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
    AppHeader* m_header = nullptr;
    QPushButton* m_back = nullptr;
};

} // namespace vizeru
