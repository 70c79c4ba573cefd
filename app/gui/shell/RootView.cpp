#include "gui/shell/RootView.h"

#include "gui/shell/Page.h"

#include <QLabel>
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

    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("toastLabel"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setTextInteractionFlags(Qt::NoTextInteraction);
    m_message->hide();
    m_messageTimer.setSingleShot(true);
    connect(&m_messageTimer, &QTimer::timeout, m_message, &QWidget::hide);
}

void RootView::setHomePage(Page* page)
{
    Q_ASSERT(m_stack->count() == 0);
    m_stack->addWidget(page);
}

void RootView::push(Page* page)
{
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    m_message->raise();
}

void RootView::pop()
{
    if (m_stack->count() <= 1)
        return;
    QWidget* top = m_stack->widget(m_stack->count() - 1);
    m_stack->removeWidget(top);
    m_stack->setCurrentIndex(m_stack->count() - 1);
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
    m_message->setText(text);
    placeMessage();
    m_message->show();
    m_message->raise();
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

void RootView::placeMessage()
{
    m_message->ensurePolished(); // the style sheet sets the font and padding measured here
    const int maxWidth = qMax(200, qMin(640, width() - 48));
    const QFontMetrics fm(m_message->font());
    const int natural = fm.horizontalAdvance(m_message->text()) + 40; // padding of the style
    const int w = qMin(maxWidth, natural);
    const int h = qMax(m_message->heightForWidth(w), fm.height() + 20);
    m_message->setGeometry((width() - w) / 2, height() - h - 24, w, h);
}

} // namespace vizeru
