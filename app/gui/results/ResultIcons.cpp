/*
 * Draws the result icons as vector shapes in a 24 by 24 coordinate system, so one set of
 * coordinates serves every size. levelIcon picks the icon of a match level, paintResultIcon draws
 * an icon into a rectangle of a painter, and resultIconPixmap wraps that drawing in a pixmap for
 * the screen's pixel ratio.
 */
#include "gui/results/ResultIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace vizeru {

ResultIcon levelIcon(MatchLevel level)
{
    switch (level) {
    case MatchLevel::exact:
        return ResultIcon::levelExact;
    case MatchLevel::verySimilar:
        return ResultIcon::levelVery;
    case MatchLevel::partial:
        return ResultIcon::levelPartial;
    case MatchLevel::low:
        return ResultIcon::levelLow;
    }
    // Reached only by a value outside the listed levels, which is then shown as the lowest one.
    return ResultIcon::levelLow;
}

void paintResultIcon(QPainter& painter, ResultIcon icon, const QRectF& rect, const QColor& color)
{
    // Paired with restore at the end, so the caller's transform, pen and brush survive.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // The shorter side decides. A 48 by 36 rectangle gives a scale of 1.5 and a 36 px icon at its
    // top left corner, leaving 12 px free on the right.
    const qreal scale = qMin(rect.width(), rect.height()) / 24.0;
    painter.scale(scale, scale);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF centre(12, 12);
    switch (icon) {
    case ResultIcon::levelExact:
        painter.drawEllipse(centre, 9.5, 9.5);
        painter.drawEllipse(centre, 5.5, 5.5);
        // Without the pen, the dot keeps its exact radius instead of growing by half the line
        // width.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(centre, 2.2, 2.2);
        break;
    case ResultIcon::levelVery: {
        painter.drawEllipse(centre, 9.5, 9.5);
        QPainterPath check;
        check.moveTo(7.5, 12.3);
        check.lineTo(10.7, 15.3);
        check.lineTo(16.5, 9);
        painter.drawPath(check);
        break;
    }
    case ResultIcon::levelPartial: {
        painter.drawEllipse(centre, 9.5, 9.5);
        QPainterPath half;
        half.moveTo(12, 5);
        // Angles run counterclockwise from three o'clock, so this starts at the top (12, 5) and
        // sweeps through the left side to the bottom. Closing the path gives the filled left half.
        half.arcTo(QRectF(5, 5, 14, 14), 90, 180);
        half.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(half);
        break;
    }
    case ResultIcon::levelLow:
        // Dash lengths count in pen widths: at width 2 this is 3.2 units on and 3.8 off, and the
        // round caps lengthen each dash by 1 at both ends. The painter holds its own copy of the
        // pen, hence setPen again.
        pen.setDashPattern({1.6, 1.9});
        painter.setPen(pen);
        painter.drawEllipse(centre, 9.5, 9.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(centre, 2, 2);
        break;
    case ResultIcon::warning: {
        QPainterPath triangle;
        triangle.moveTo(12, 3);
        triangle.lineTo(22, 20.5);
        triangle.lineTo(2, 20.5);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 17.3), 1.2, 1.2);
        break;
    }
    case ResultIcon::group:
        painter.drawRoundedRect(QRectF(3, 9, 18, 12), 2.5, 2.5);
        painter.drawLine(QPointF(5.5, 6), QPointF(18.5, 6));
        painter.drawLine(QPointF(8, 3), QPointF(16, 3));
        break;
    }
    painter.restore();
}

QPixmap resultIconPixmap(ResultIcon icon, int size, const QColor& color)
{
    // The pixmap gets size times this ratio in real pixels but is drawn in logical ones: size 16
    // at ratio 2 makes 32 by 32 pixels, while the icon still fills a 16 by 16 rectangle.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintResultIcon(painter, icon, QRectF(0, 0, size, size), color);
    return pixmap;
}

} // namespace vizeru
