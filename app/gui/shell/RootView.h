#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace vizeru {

class Application;
class Page;

// The root of the interface: the page stack (scan → scan results → duplicate detection) and
// the transient messages shown over the bottom of the current page. Pages are created when
// pushed and destroyed when popped.
class RootView final : public QWidget
{
    Q_OBJECT
public:
    explicit RootView(Application& app, QWidget* parent = nullptr);

    void setHomePage(Page* page);
    void push(Page* page);
    // Pops the top page; the home page stays.
    void pop();
    Page* currentPage() const;
    Page* homePage() const;
    int depth() const;

    void showMessage(const QString& text, int durationMs);
    QLabel* messageLabel() const { return m_message; }
    // Hides the message when it runs out; tests read its length instead of waiting it out.
    const QTimer& messageTimer() const { return m_messageTimer; }

    void afterFirstFrame();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeMessage();

    Application& m_app;
    QStackedWidget* m_stack;
    QLabel* m_message;
    QTimer m_messageTimer;
};

} // namespace vizeru
