/*
 * Paints a check box by hand in theme colours, with a red edge under the mouse and a ring for
 * keyboard focus. The shapes use fixed coordinates that belong to the 22 by 22 size set in the
 * constructor, so the two have to change together.
 */
#include "gui/results/DeleteMarkBox.h"

#include "gui/results/ResultsTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vizeru {

DeleteMarkBox::DeleteMarkBox(QWidget* parent) : QCheckBox(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(22, 22);
}

void DeleteMarkBox::paintEvent(QPaintEvent*)
{
    const ThemeColors& c = themeColorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(2.5, 2.5, 17, 17);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.error);
        painter.drawRoundedRect(box, 4.5, 4.5);
        QPainterPath tick;
        tick.moveTo(6.5, 11.2);
        tick.lineTo(9.6, 14.2);
        tick.lineTo(15.5, 7.8);
        painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        QColor edge = underMouse() ? c.error : c.textMuted;
        if (!underMouse())
            edge.setAlpha(150);
        painter.setPen(QPen(edge, 1.5));
        painter.setBrush(c.surface);
        painter.drawRoundedRect(box, 4.5, 4.5);
    }
    // The ring spans 0.75 to 21.25; half of its 1.5 wide pen reaches exactly the widget's edges at
    // 0 and 22, so nothing is cut off.
    if (hasFocus()) {
        QColor ring = c.primary;
        ring.setAlpha(110);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(0.75, 0.75, 20.5, 20.5), 6, 6);
    }
}

} // namespace vizeru
