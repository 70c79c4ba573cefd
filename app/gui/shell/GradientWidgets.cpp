/*
 * Paints a text and an icon with the accent gradient instead of a flat colour. Both widgets keep
 * just what they need to draw, and their setters ask for a repaint. The label also announces a new
 * size when its text or font changes, while the icon has a fixed size from construction on.
 */
#include "gui/shell/GradientWidgets.h"

#include "gui/shell/Theme.h"

#include <QEvent>
#include <QPainter>

namespace vizeru {

GradientLabel::GradientLabel(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void GradientLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize GradientLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text) + 2, fm.height()};
}

QSize GradientLabel::minimumSizeHint() const
{
    // Much less than the full text, so a layout may squeeze the label; paintEvent then cuts the
    // text with an ellipsis.
    return {QFontMetrics(font()).averageCharWidth() * 4, QFontMetrics(font()).height()};
}

void GradientLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

void GradientLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetrics fm(font());
    const QString shown = fm.elidedText(m_text, Qt::ElideRight, width());
    const int textWidth = qMin(width(), fm.horizontalAdvance(shown));
    // The gradient spans the text as shown, not the widget, so a short title in a wide label still
    // runs through both colours. The minimum of 1 keeps start and end apart when nothing is shown.
    QLinearGradient gradient(0, 0, qMax(textWidth, 1), 0);
    gradient.setColorAt(0, kAccentStart);
    gradient.setColorAt(1, kAccentEnd);
    painter.setPen(QPen(QBrush(gradient), 1));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

GradientIcon::GradientIcon(IconKind kind, int size, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_size(size)
{
    setFixedSize(size, size);
}

void GradientIcon::setKind(IconKind kind)
{
    m_kind = kind;
    update();
}

void GradientIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF r(0, 0, m_size, m_size);
    paintIcon(painter, m_kind, r, accentBrush(r));
}

} // namespace vizeru
