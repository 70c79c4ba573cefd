#pragma once

#include "gui/results/MatchLevel.h"

#include <QPixmap>
#include <QRectF>

class QPainter;

namespace vizeru {

// The detection page's own line icons on the shared 24 grid: one per match level, the
// warning sign of low-information audio, and the group mark of a card header.
enum class ResultIcon
{
    levelExact,   // target: a filled centre inside two rings
    levelVery,    // check mark in a circle
    levelPartial, // half-filled circle
    levelLow,     // dashed circle
    warning,
    group,
};

ResultIcon levelIcon(MatchLevel level);

void paintResultIcon(QPainter& painter, ResultIcon icon, const QRectF& rect, const QColor& color);
QPixmap resultIconPixmap(ResultIcon icon, int size, const QColor& color);

} // namespace vizeru
