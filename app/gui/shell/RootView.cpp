/*
 * Keeps the pages in a stacked widget whose last entry is the top one, and floats a single message
 * frame above it. push and pop change the stack, while showMessage fills, places and shows the
 * frame until its timer or its button hides it. The frame is outside the layout, so placeMessage
 * positions it by hand for each message and after each resize.
 */
#include "gui/shell/RootView.h"

#include "gui/shell/Page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vizeru {

RootView::RootView(Application& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("rootView"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("pageStack"));
    layout->addWidget(m_stack);

    m_toast = new QFrame(this);
    m_toast->setObjectName(QStringLiteral("toastFrame"));
    auto* line = new QHBoxLayout(m_toast);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    m_message = new QLabel(m_toast);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("toastLabel"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setTextInteractionFlags(Qt::NoTextInteraction);
    m_action = new QPushButton(m_toast);
    m_action->setObjectName(QStringLiteral("toastActionButton"));
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->hide();
    line->addWidget(m_message, 1);
    line->addWidget(m_action, 0, Qt::AlignVCenter);
    m_toast->hide();
    m_messageTimer.setSingleShot(true);
    connect(&m_messageTimer, &QTimer::timeout, this, [this] {
        m_toast->hide();
        m_pendingAction = nullptr;
    });
    connect(m_action, &QPushButton::clicked, this, [this] {
        // The action is moved out and the message hidden before it runs, so that an action which
        // shows a message of its own does not have that one wiped.
        std::function<void()> action = std::move(m_pendingAction);
        m_pendingAction = nullptr;
        m_messageTimer.stop();
        m_toast->hide();
        if (action)
            action();
    });
}

void RootView::setHomePage(Page* page)
{
    // homePage() reads index 0 and pop() never removes the last page, so the home page must go in
    // first.
    Q_ASSERT(m_stack->count() == 0);
    m_stack->addWidget(page);
}

void RootView::push(Page* page)
{
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    m_toast->raise();
}

void RootView::pop()
{
    if (m_stack->count() <= 1)
        return;
    QWidget* top = m_stack->widget(m_stack->count() - 1);
    m_stack->removeWidget(top);
    // The count has already dropped by one here, so this picks the page below the removed one.
    m_stack->setCurrentIndex(m_stack->count() - 1);
    // Deletion waits for the event loop because pop() can be called from a click handler of the
    // page being removed.
    top->deleteLater();
}

Page* RootView::currentPage() const
{
    return qobject_cast<Page*>(m_stack->currentWidget());
}

Page* RootView::homePage() const
{
    return qobject_cast<Page*>(m_stack->widget(0));
}

int RootView::depth() const
{
    return m_stack->count();
}

void RootView::showMessage(const QString& text, int durationMs)
{
    showMessage(text, durationMs, QString(), nullptr);
}

void RootView::showMessage(const QString& text, int durationMs, const QString& actionText,
                           std::function<void()> action)
{
    m_pendingAction = std::move(action);
    m_message->setText(text);
    m_action->setText(actionText);
    // Set before placeMessage(), which reserves room for the button only if it is visible.
    m_action->setVisible(m_pendingAction != nullptr);
    m_toast->layout()->setContentsMargins(0, 0, m_pendingAction ? 12 : 0, 0);
    placeMessage();
    m_toast->show();
    m_toast->raise();
    m_messageTimer.start(durationMs);
}

void RootView::afterFirstFrame()
{
    if (Page* home = homePage())
        home->afterFirstFrame();
}

void RootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeMessage();
}

// Fits the frame to its text, centred and 24 pixels above the bottom. In a view 800 wide the limit
// is 640; a text of 300 without a button needs 340 and starts at x = 230. Longer texts wrap, and
// the height follows from that.
void RootView::placeMessage()
{
    m_message->ensurePolished(); // the style sheet sets the font and padding measured here
    m_action->ensurePolished();
    const int maxWidth = qMax(200, qMin(640, width() - 48));
    const QFontMetrics fm(m_message->font());
    // isVisibleTo is asked because the frame may still be hidden here, and isVisible would then be
    // false for the button too.
    const int action = m_action->isVisibleTo(m_toast) ? m_action->sizeHint().width() + 12 : 0;
    const int natural = fm.horizontalAdvance(m_message->text()) + 40 + action; // padding of the style
    const int w = qMin(maxWidth, natural);
    const int h = qMax(m_message->heightForWidth(w - action), fm.height() + 20);
    m_toast->setGeometry((width() - w) / 2, height() - h - 24, w, h);
}

} // namespace vizeru
