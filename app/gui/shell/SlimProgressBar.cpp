/*
 * Paints a progress bar as a rounded track with a gradient fill. The range itself holds the mode:
 * setBusy sets it to 0..0 and starts a timer that moves the phase, and paintEvent reads both.
 */
#include "gui/shell/SlimProgressBar.h"

#include "gui/shell/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace vizeru {

SlimProgressBar::SlimProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
    setRange(0, 1);
    setValue(0);
    m_tick.setInterval(30);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        // A pass has 100 phases of 30 ms, about three seconds.
        m_phase = (m_phase + 1) % 100;
        update();
    });
}

void SlimProgressBar::setBusy(bool busy)
{
    if (busy) {
        setRange(0, 0);
        m_tick.start();
    } else {
        // Leaving busy mode empties the bar; a value has to be set again afterwards.
        m_tick.stop();
        setRange(0, 1);
        setValue(0);
    }
    update();
}

void SlimProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const qreal radius = r.height() / 2;
    QPainterPath track;
    track.addRoundedRect(r, radius, radius);
    painter.fillPath(track, palette().color(QPalette::AlternateBase).darker(104));
    QRectF filled;
    if (isBusy()) {
        const qreal segment = r.width() * 0.35;
        // The segment starts just outside the left edge and leaves on the right. At width 100 it
        // is 35 wide, with x = -35 at phase 0 and 32.5 at phase 50.
        const qreal x = -segment + (r.width() + segment) * m_phase / 100.0;
        filled = QRectF(x, r.top(), segment, r.height()).intersected(r);
    } else if (maximum() > minimum() && value() > minimum()) {
        filled = QRectF(r.left(), r.top(), r.width() * (value() - minimum()) / (maximum() - minimum()),
                        r.height());
    }
    if (filled.width() <= 0)
        return;
    QLinearGradient gradient(filled.topLeft(), filled.topRight());
    gradient.setColorAt(0, kAccentStart);
    gradient.setColorAt(1, kAccentEnd);
    // Keeps a narrow fill inside the track's rounded ends.
    painter.setClipPath(track);
    QPainterPath bar;
    bar.addRoundedRect(filled, radius, radius);
    painter.fillPath(bar, gradient);
}

} // namespace vizeru
