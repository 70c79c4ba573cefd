/*
 * Draws a primary push button whose icon gives way to a turning spinner while it is busy. setBusy
 * starts or stops a timer whose ticks advance the angle and replace the icon. refreshLook sets
 * shadow and icon again from the current state, after a busy or enabled change.
 */
#include "gui/shell/AccentButton.h"

#include "gui/shell/Theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>

namespace vizeru {

AccentButton::AccentButton(IconKind icon, QWidget* parent) : QPushButton(parent), m_icon(icon)
{
    setProperty("accent", true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(18, 18));
    m_shadow = new QGraphicsDropShadowEffect(this);
    QColor glow = kAccentStart;
    glow.setAlpha(90);
    m_shadow->setColor(glow);
    m_shadow->setBlurRadius(18);
    m_shadow->setOffset(0, 4);
    setGraphicsEffect(m_shadow);
    m_spin.setInterval(40);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // 15 ticks of 24 degrees make a full turn in 600 ms; 336 + 24 wraps to 0.
        m_angle = (m_angle + 24) % 360;
        setIcon(QIcon(spinnerPixmap(18, Qt::white, m_angle)));
    });
    refreshLook();
}

void AccentButton::setBusy(bool busy)
{
    // Starting a running timer again would put off its next tick.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        m_spin.start();
    else
        m_spin.stop();
    refreshLook();
}

void AccentButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        refreshLook();
    QPushButton::changeEvent(event);
}

void AccentButton::refreshLook()
{
    // A disabled primary action is drawn flat.
    m_shadow->setEnabled(isEnabled());
    if (m_busy)
        setIcon(QIcon(spinnerPixmap(18, Qt::white, m_angle)));
    else
        setIcon(makeIcon(m_icon, Qt::white, 18));
}

} // namespace vizeru
