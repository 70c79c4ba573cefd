/*
 * Paints a run's progress as a rounded track with a gradient fill on top and, on request, a thin
 * mark at the middle. setProgress() stores the values and schedules a repaint; paintEvent() then
 * works out the fill from filledPart().
 */
#include "gui/results/DetectionProgressBar.h"

#include "gui/results/ResultsTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace vizeru {

DetectionProgressBar::DetectionProgressBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("detectionProgressBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kMarkHeight);
}

void DetectionProgressBar::setProgress(std::optional<double> fraction, bool phaseMark)
{
    // Repeated reports of the same progress cost no repaint.
    if (fraction == m_fraction && phaseMark == m_phaseMark)
        return;
    m_fraction = fraction;
    m_phaseMark = phaseMark;
    update();
}

double DetectionProgressBar::filledPart() const
{
    return m_fraction ? std::clamp(*m_fraction, 0.0, 1.0) : 1.0;
}

void DetectionProgressBar::paintEvent(QPaintEvent*)
{
    const ThemeColors& colors = themeColorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The widget is as high as the mark, so the 6 px track sits 2 px below the top of its 10 px.
    const QRectF track(0, (height() - kBarHeight) / 2.0, width(), kBarHeight);
    const qreal radius = kBarHeight / 2.0;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    painter.fillPath(trackPath, colors.surfaceMuted.darker(106));

    const qreal filled = track.width() * filledPart();
    if (filled > 0) {
        // The gradient spans the whole track, not the fill, so a colour keeps its place while the
        // bar grows.
        QLinearGradient gradient(track.topLeft(), track.topRight());
        gradient.setColorAt(0, kAccentStart);
        gradient.setColorAt(1, kAccentEnd);
        painter.save();
        // Keeps a very short fill inside the track's round left end.
        painter.setClipPath(trackPath);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(track.left(), track.top(), filled, track.height()), radius, radius);
        painter.fillPath(bar, gradient);
        painter.restore();
    }
    if (m_phaseMark) {
        // Without antialiasing the 1 px mark stays sharp.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRect(width() / 2, (height() - kMarkHeight) / 2, 1, kMarkHeight), colors.textMuted);
    }
}

} // namespace vizeru
