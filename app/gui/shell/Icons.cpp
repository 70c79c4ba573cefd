/*
 * Draws the line icons, the application icon and the spinner frames with QPainter instead of
 * loading images. shapeOf turns an icon kind into vector paths on the 24-unit grid, and paintIcon
 * scales these into a rectangle with the caller's brush. iconPixmap and makeIcon wrap that for
 * widgets, while applicationIcon paints the logo over its own tile. Nothing is cached, so a caller
 * whose colour changes has to ask for a new icon.
 */
#include "gui/shell/Icons.h"

#include "gui/shell/Theme.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace vizeru {

namespace {

QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal r)
{
    QPainterPath p;
    p.addRoundedRect(QRectF(x, y, w, h), r, r);
    return p;
}

// The first point is read without a check, so the list must hold at least one. With closed set,
// the last point is joined back to the first by a proper corner instead of two line ends.
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false)
{
    QPainterPath p;
    auto it = points.begin();
    p.moveTo(*it);
    for (++it; it != points.end(); ++it)
        p.lineTo(*it);
    if (closed)
        p.closeSubpath();
    return p;
}

QPainterPath circle(qreal cx, qreal cy, qreal r)
{
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

QPainterPath folderPath()
{
    QPainterPath p;
    p.moveTo(3, 7);
    p.quadTo(3, 5, 5, 5);
    p.lineTo(9, 5);
    p.lineTo(11, 7);
    p.lineTo(19, 7);
    p.quadTo(21, 7, 21, 9);
    p.lineTo(21, 17);
    p.quadTo(21, 19, 19, 19);
    p.lineTo(5, 19);
    p.quadTo(3, 19, 3, 17);
    p.closeSubpath();
    return p;
}

// Four tips at distance r, joined by curves whose control points lie only 0.28 r from the centre
// on each axis, which pulls the sides inward. For r = 8 around (10, 13), k is 2.24: the first
// curve runs from (10, 5) by (12.24, 10.76) to (18, 13).
QPainterPath starPath(qreal cx, qreal cy, qreal r)
{
    QPainterPath p;
    const qreal k = r * 0.28;
    p.moveTo(cx, cy - r);
    p.quadTo(cx + k, cy - k, cx + r, cy);
    p.quadTo(cx + k, cy + k, cx, cy + r);
    p.quadTo(cx - k, cy + k, cx - r, cy);
    p.quadTo(cx - k, cy - k, cx, cy - r);
    return p;
}

// Stroked outlines and filled parts of one icon on the 24 grid.
struct IconShape
{
    QList<QPainterPath> strokes;
    QList<QPainterPath> fills;
};

// A new icon needs an IconKind value and a case here; a kind without a case would give an empty
// shape and paint nothing. Keep stroked points at least one unit inside the grid, because the pen
// adds one unit on each side of a line.
IconShape shapeOf(IconKind kind)
{
    IconShape s;
    switch (kind) {
    case IconKind::logo:
        s.strokes << roundedRect(2.5, 6, 13, 11, 2.5)
                  << polyline({{6.5, 3}, {19, 3}, {21.5, 5.5}, {21.5, 14}});
        s.fills << polyline({{7.5, 8.5}, {12.5, 11.5}, {7.5, 14.5}}, true);
        break;
    case IconKind::folder:
        s.strokes << folderPath();
        break;
    case IconKind::folderOpen:
        s.strokes << polyline({{3, 17}, {3, 7}, {4.5, 5}, {9, 5}, {11, 7}, {18, 7}, {19, 8.5}, {19, 10}})
                  << polyline({{3, 19}, {6.5, 10}, {22, 10}, {18.5, 19}}, true);
        break;
    case IconKind::film:
        s.strokes << roundedRect(3, 3, 18, 18, 2.5) << polyline({{7.5, 3}, {7.5, 21}})
                  << polyline({{16.5, 3}, {16.5, 21}}) << polyline({{3, 12}, {21, 12}})
                  << polyline({{3, 7.5}, {7.5, 7.5}}) << polyline({{3, 16.5}, {7.5, 16.5}})
                  << polyline({{16.5, 7.5}, {21, 7.5}}) << polyline({{16.5, 16.5}, {21, 16.5}});
        break;
    case IconKind::video:
        s.strokes << roundedRect(2, 6, 14, 12, 2.5)
                  << polyline({{16, 10.5}, {22, 7}, {22, 17}, {16, 13.5}}, true);
        break;
    case IconKind::play:
        s.strokes << circle(12, 12, 9.5);
        s.fills << polyline({{10, 8.2}, {16, 12}, {10, 15.8}}, true);
        break;
    case IconKind::search:
        s.strokes << circle(10.5, 10.5, 6.5) << polyline({{15.5, 15.5}, {21, 21}});
        break;
    case IconKind::sun: {
        s.strokes << circle(12, 12, 4);
        // Eight rays, 45 degrees apart, from radius 7 to 9.5. For i = 0 the ray goes from (19, 12)
        // to (21.5, 12).
        for (int i = 0; i < 8; ++i) {
            const qreal a = qDegreesToRadians(45.0 * i);
            s.strokes << polyline(
                {{12 + 7 * qCos(a), 12 + 7 * qSin(a)}, {12 + 9.5 * qCos(a), 12 + 9.5 * qSin(a)}});
        }
        break;
    }
    case IconKind::moon: {
        // The crescent is what remains of the disc after cutting out a second one shifted to the
        // upper right.
        QPainterPath moon = circle(12, 12, 9) - circle(17, 8, 7.5);
        s.strokes << moon.simplified();
        break;
    }
    case IconKind::info:
        s.strokes << circle(12, 12, 9.5) << polyline({{12, 11}, {12, 16.5}});
        s.fills << circle(12, 7.6, 1.3);
        break;
    case IconKind::trash:
        s.strokes << polyline({{3.5, 6.5}, {20.5, 6.5}})
                  << polyline({{9, 6.5}, {9, 3.5}, {15, 3.5}, {15, 6.5}})
                  << polyline({{5.5, 6.5}, {6.8, 20.5}, {17.2, 20.5}, {18.5, 6.5}})
                  << polyline({{10, 10.5}, {10, 16.5}}) << polyline({{14, 10.5}, {14, 16.5}});
        break;
    case IconKind::broom:
        s.strokes << polyline({{20.5, 3.5}, {13, 11}})
                  << polyline({{10.5, 9.5}, {14.5, 13.5}, {12.5, 20.5}, {3.5, 20.5}, {6, 13}}, true)
                  << polyline({{8, 20.5}, {9.5, 16.5}});
        break;
    case IconKind::openExternal:
        s.strokes
            << polyline(
                   {{18, 13.5}, {18, 19}, {16.5, 20.5}, {5, 20.5}, {3.5, 19}, {3.5, 7.5}, {5, 6}, {10.5, 6}})
            << polyline({{14.5, 3.5}, {20.5, 3.5}, {20.5, 9.5}}) << polyline({{10.5, 13.5}, {20.5, 3.5}});
        break;
    case IconKind::arrowLeft:
        s.strokes << polyline({{20, 12}, {4.5, 12}}) << polyline({{10.5, 6}, {4.5, 12}, {10.5, 18}});
        break;
    case IconKind::arrowRight:
        s.strokes << polyline({{4, 12}, {19.5, 12}}) << polyline({{13.5, 6}, {19.5, 12}, {13.5, 18}});
        break;
    case IconKind::save:
        s.strokes << polyline({{5, 3.5},
                               {16.5, 3.5},
                               {20.5, 7.5},
                               {20.5, 19},
                               {19, 20.5},
                               {5, 20.5},
                               {3.5, 19},
                               {3.5, 5}},
                              true)
                  << polyline({{7.5, 3.5}, {7.5, 8.5}, {15, 8.5}, {15, 3.5}})
                  << polyline({{7, 20.5}, {7, 14}, {17, 14}, {17, 20.5}});
        break;
    case IconKind::chart:
        s.strokes << polyline({{3.5, 3.5}, {3.5, 20.5}, {20.5, 20.5}}) << roundedRect(7, 12, 3, 5.5, 1)
                  << roundedRect(12, 7, 3, 10.5, 1) << roundedRect(17, 10, 3, 7.5, 1);
        break;
    case IconKind::list:
        s.strokes << polyline({{9, 6}, {21, 6}}) << polyline({{9, 12}, {21, 12}})
                  << polyline({{9, 18}, {21, 18}});
        s.fills << circle(4.5, 6, 1.5) << circle(4.5, 12, 1.5) << circle(4.5, 18, 1.5);
        break;
    case IconKind::sparkle:
        s.fills << starPath(10, 13, 8) << starPath(19, 5, 3.5);
        break;
    case IconKind::copy:
        s.strokes
            << roundedRect(8.5, 8.5, 12.5, 12.5, 2.5)
            << polyline(
                   {{15.5, 8.5}, {15.5, 5}, {13.5, 3}, {5, 3}, {3, 5}, {3, 13.5}, {5, 15.5}, {8.5, 15.5}});
        break;
    }
    return s;
}

} // namespace

// The shorter side sets the scale and the icon starts at the top left, so in a 48 × 24 rectangle
// it fills the left 24 × 24. Saving and restoring the painter keeps the caller's pen, brush and
// transform.
void paintIcon(QPainter& painter, IconKind kind, const QRectF& rect, const QBrush& brush)
{
    const IconShape shape = shapeOf(kind);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    const qreal scale = qMin(rect.width(), rect.height()) / 24.0;
    painter.scale(scale, scale);
    // The brush was laid out in the caller's coordinates: map it into the grid.
    QBrush gridBrush = brush;
    // Takes a caller's point to the grid: the translation, though called last, applies first, then
    // the scaling. For a 48 × 48 rectangle at (100, 50) the scale is 2, so (148, 98) becomes (24,
    // 24). Without this a gradient would be shifted and stretched along with the icon.
    QTransform t;
    t.scale(1 / scale, 1 / scale);
    t.translate(-rect.left(), -rect.top());
    gridBrush.setTransform(brush.transform() * t);
    // The width is in grid units and scales with the icon: 2 units become 1.5 logical pixels at
    // size 18.
    QPen pen(gridBrush, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const QPainterPath& p : shape.strokes)
        painter.drawPath(p);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gridBrush);
    for (const QPainterPath& p : shape.fills)
        painter.drawPath(p);
    painter.restore();
}

QPixmap iconPixmap(IconKind kind, int size, const QBrush& brush)
{
    // Without an application object there is no ratio to ask for, so 1 is used. At a ratio of 1.5,
    // size 18 gives 27 × 27 device pixels.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * dpr);
    // Set before the painter opens, so that painting uses logical coordinates from 0 to size; a
    // gradient brush must be laid out in that same square.
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintIcon(painter, kind, QRectF(0, 0, size, size), brush);
    return pixmap;
}

QIcon makeIcon(IconKind kind, const QColor& color, int size)
{
    QIcon icon;
    icon.addPixmap(iconPixmap(kind, size, color), QIcon::Normal);
    QColor disabled = color;
    // Replaces the colour's own alpha. With this pixmap supplied, Qt does not derive a greyed one
    // from the normal state.
    disabled.setAlphaF(0.45);
    icon.addPixmap(iconPixmap(kind, size, disabled), QIcon::Disabled);
    return icon;
}

// The gradient has absolute coordinates, so rect must be in the coordinates that are painted in.
QBrush accentBrush(const QRectF& rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, kAccentStart);
    gradient.setColorAt(1, kAccentEnd);
    return gradient;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(0, 0, size, size);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accentBrush(tile));
        painter.drawRoundedRect(tile, size * 0.22, size * 0.22);
        // The logo stays 18 percent off each edge of the tile: at 256 the inset is 46.08, which
        // leaves a square of 163.84.
        const qreal inset = size * 0.18;
        paintIcon(painter, IconKind::logo, tile.adjusted(inset, inset, -inset, -inset), QBrush(Qt::white));
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap spinnerPixmap(int size, const QColor& color, int angle)
{
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = qMax(2.0, size / 8.0);
    // The stroke is centred on this outline, which therefore moves in by half the width plus one
    // pixel to avoid clipping. For size 32 the width is 4 and r is (3, 3, 26, 26), so the ring
    // spans 1 to 31.
    const QRectF r(w / 2 + 1, w / 2 + 1, size - w - 2, size - w - 2);
    QColor track = color;
    track.setAlphaF(0.3);
    painter.setPen(QPen(track, w));
    painter.drawEllipse(r);
    painter.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Negating the
    // angle makes growing values turn clockwise: 90 starts the 100-degree arc at six o'clock.
    painter.drawArc(r, -angle * 16, 100 * 16);
    return pixmap;
}

} // namespace vizeru
