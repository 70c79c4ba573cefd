#pragma once

#include <QBrush>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace vizeru {

// The interface's own line icons, drawn on a 24 × 24 grid so that they can be stroked with
// a plain colour or with the accent gradient at any size.
enum class IconKind
{
    logo,
    folder,
    folderOpen,
    film,
    video,
    play,
    search,
    sun,
    moon,
    info,
    trash,
    broom,
    openExternal,
    arrowLeft,
    arrowRight,
    save,
    chart,
    list,
    sparkle,
    copy,
};

// Strokes the icon into rect with the given brush.
void paintIcon(QPainter& painter, IconKind kind, const QRectF& rect, const QBrush& brush);

// A pixmap for the current screen's pixel ratio, size in logical pixels.
QPixmap iconPixmap(IconKind kind, int size, const QBrush& brush);
QIcon makeIcon(IconKind kind, const QColor& color, int size = 18);

// The accent gradient spread over rect, top left to bottom right.
QBrush accentBrush(const QRectF& rect);

// The application icon: the logo on a gradient tile.
QIcon applicationIcon();

// A frame of the busy spinner (angle in degrees).
QPixmap spinnerPixmap(int size, const QColor& color, int angle);

} // namespace vizeru
