/*
 * Wraps the Fusion style and paints the check box indicator itself, in colours taken from the
 * option's palette. Everything other than that indicator and its size is passed on to the base
 * style. The 18 px metric sets the room that widgets reserve, and drawPrimitive scales its box and
 * mark to the rectangle it is given.
 */
#include "gui/shell/AppStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace vizeru {

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
        return 18;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // A partially checked box is drawn like a checked one, with the same fill and mark.
    const bool checked = option->state & (State_On | State_NoChange);
    const bool enabled = option->state & State_Enabled;
    const QPalette& palette = option->palette;
    QColor fill = checked ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base);
    QColor frame = checked ? fill : palette.color(QPalette::Mid).darker(130);
    if (!enabled) {
        fill.setAlphaF(0.45);
        frame.setAlphaF(0.45);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The 1 px inset leaves room for the outer half of the 1.5 px pen, 0.75 px, which would
    // otherwise be clipped.
    const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
    painter->setPen(QPen(frame, 1.5));
    painter->setBrush(fill);
    painter->drawRoundedRect(box, 4, 4);
    if (checked) {
        QPainterPath mark;
        // Points are fractions of the box: at 16 px wide and high, the mark starts 3.84 px from
        // the left and 8.32 px from the top.
        mark.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
        mark.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
        mark.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.32);
        painter->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(mark);
    }
    painter->restore();
}

} // namespace vizeru
