#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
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
    // The same with a button after the text (as "Undo"): it runs the action once and hides the
    // message; the action is dropped when the message goes or another one replaces it.
    void showMessage(const QString& text, int durationMs, const QString& actionText,
                     std::function<void()> action);
    QLabel* messageLabel() const { return m_message; }
    // The message's button; hidden unless the message offers an action.
    QPushButton* messageAction() const { return m_action; }
    // Hides the message when it runs out; tests read its length instead of waiting it out.
    const QTimer& messageTimer() const { return m_messageTimer; }

    void afterFirstFrame();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeMessage();

    Application& m_app;
    QStackedWidget* m_stack;
    QFrame* m_toast;
    QLabel* m_message;
    QPushButton* m_action;
    std::function<void()> m_pendingAction;
    QTimer m_messageTimer;
};

} // namespace vizeru
