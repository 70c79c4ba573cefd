#include "gui/shell/FocusRing.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace vizeru {

// The ring itself: a sibling of the control, above it, letting the mouse through.
class FocusRingFrame final : public QWidget
{
public:
    explicit FocusRingFrame(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, FocusRing::kWidth));
        p.setBrush(Qt::NoBrush);
        const qreal half = FocusRing::kWidth / 2.0;
        const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
        const qreal radius = std::min<qreal>(12.0, r.height() / 2.0);
        p.drawRoundedRect(r, radius, radius);
    }
};

FocusRing::FocusRing(QObject* parent) : QObject(parent), m_color(Qt::blue)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

FocusRing::~FocusRing()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    delete m_frame.data();
}

void FocusRing::setColor(const QColor& color)
{
    m_color = color;
    if (m_frame) {
        m_frame->color = color;
        m_frame->update();
    }
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->isWindow())
            break;
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const bool keyboard = reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason;
        follow(keyboard && (widget->focusPolicy() & Qt::TabFocus) ? widget : nullptr);
        break;
    }
    case QEvent::FocusOut:
        if (watched == m_target &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            follow(nullptr);
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The control, or a widget between it and the ring's parent, moved.
        if (m_target && m_frame && watched->isWidgetType() &&
            (watched == m_target ||
             (static_cast<QWidget*>(watched)->isAncestorOf(m_target) && m_frame->parentWidget() &&
              m_frame->parentWidget()->isAncestorOf(static_cast<QWidget*>(watched)))))
            place();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (watched == m_target)
            place();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusRing::follow(QWidget* target)
{
    m_target = target;
    place();
}

void FocusRing::place()
{
    QWidget* target = m_target;
    if (!target || !target->parentWidget() || !target->isVisible()) {
        if (m_frame)
            m_frame->hide();
        return;
    }
    // The ring stands a little outside the control. Where the control's parent leaves no room
    // for it, it goes to an ancestor that does, but never above the viewport of a scroll area:
    // it must scroll with the control.
    const int margin = kGap + kWidth;
    QWidget* parent = target->parentWidget();
    QRect ring = target->geometry().adjusted(-margin, -margin, margin, margin);
    auto isViewport = [](QWidget* w) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        return area && area->viewport() == w;
    };
    while (!parent->rect().contains(ring) && !parent->isWindow() && !isViewport(parent) &&
           parent->parentWidget()) {
        ring.translate(parent->pos());
        parent = parent->parentWidget();
    }
    // A control as large as its window is ringed just inside the window's edge.
    ring = ring.intersected(parent->rect());
    if (!m_frame) {
        m_frame = new FocusRingFrame(parent);
        m_frame->color = m_color;
    } else if (m_frame->parentWidget() != parent) {
        m_frame->setParent(parent);
    }
    m_frame->setGeometry(ring);
    m_frame->show();
    m_frame->raise();
    m_frame->update();
}

} // namespace vizeru
