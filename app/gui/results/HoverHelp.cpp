/*
 * Watches one widget through an event filter and shows a text panel beside it once the single-shot
 * timer runs out. Enter starts the timer, its timeout runs show(), and leaving, hiding, a mouse
 * press or a change of enabled state stops the timer and hides the panel. The panel is made at the
 * first show and reused; theme, text, size and place are worked out anew each time.
 */
#include "gui/results/HoverHelp.h"

#include "gui/results/ResultsTheme.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace vizeru {

HoverHelp::HoverHelp(QWidget* target) : QObject(target), m_target(target)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &HoverHelp::show);
    target->installEventFilter(this);
}

HoverHelp::~HoverHelp()
{
    // The panel has no parent, so Qt's ownership does not free it. The pointer is null if the
    // panel was never made, and deleting null does nothing.
    delete m_panel.data();
}

void HoverHelp::setText(const QString& text)
{
    m_text = text;
    if (m_panel)
        m_panel->setText(text);
}

bool HoverHelp::isShown() const
{
    return m_panel && m_panel->isVisible();
}

void HoverHelp::hide()
{
    m_timer.stop();
    if (m_panel)
        m_panel->hide();
}

bool HoverHelp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Enter:
            m_hovered = true;
            if (m_target->isEnabled() && !m_text.isEmpty())
                m_timer.start();
            break;
        case QEvent::Leave:
            m_hovered = false;
            hide();
            break;
        case QEvent::Hide:
        case QEvent::MouseButtonPress:
        case QEvent::EnabledChange:
            hide();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void HoverHelp::show()
{
    if (!m_target->isVisible() || !m_hovered)
        return;
    if (!m_panel) {
        // A top-level tool window, owned here rather than by the target's window.
        m_panel = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        m_panel->setObjectName(QStringLiteral("hoverHelpPanel"));
        m_panel->setWordWrap(true);
        m_panel->setTextFormat(Qt::PlainText);
        m_panel->setMargin(0);
    }
    const ThemeColors& c = themeColorsOf(m_target);
    m_panel->setStyleSheet(QStringLiteral("QLabel#hoverHelpPanel { background: %1; color: %2; border: 1px "
                                          "solid %3; border-radius: 10px; padding: 10px 12px; "
                                          "font-size: 12px; }")
                               .arg(c.surface.name(), c.text.name(), c.border.darker(115).name()));
    m_panel->setText(m_text);
    // A 200 px target gets a 320 px panel, a 700 px one gets 520 px. The width comes first because
    // the height of wrapped text depends on it.
    const int width = qBound(320, m_target->width(), 520);
    m_panel->setFixedWidth(width);
    m_panel->setFixedHeight(m_panel->heightForWidth(width));

    const QPoint topLeft = m_target->mapToGlobal(QPoint(0, 0));
    QPoint at(topLeft.x(), topLeft.y() - m_panel->height() - 6);
    if (const QScreen* screen = m_target->screen()) {
        const QRect area = screen->availableGeometry();
        // With the target's top at 40 and a 60 px panel, y is -26; on a screen starting at 0 the
        // panel goes below.
        if (at.y() < area.top())
            at.setY(topLeft.y() + m_target->height() + 6);
        // The inner qMax keeps the upper bound from dropping under the lower one when the panel is
        // wider than the screen.
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - width)));
    }
    m_panel->move(at);
    m_panel->show();
}

} // namespace vizeru
