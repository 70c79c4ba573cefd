/*
 * Switches a box layout between a row and a column as its own width crosses the threshold, and
 * tells an optional handler.
 */
#include "gui/shell/ResponsiveBox.h"

#include <QBoxLayout>
#include <QResizeEvent>

namespace vizeru {

ResponsiveBox::ResponsiveBox(int threshold, QWidget* parent) : QWidget(parent), m_threshold(threshold)
{
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

// Calls the handler at once with the current mode, so the caller needs no separate initial setup.
void ResponsiveBox::setModeHandler(std::function<void(bool wide)> handler)
{
    m_handler = std::move(handler);
    if (m_handler)
        m_handler(m_wide);
}

void ResponsiveBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The threshold itself counts as wide: with 700, a width of 700 gives a row and 699 a column.
    const bool wide = event->size().width() >= m_threshold;
    if (wide != m_wide)
        applyMode(wide);
}

void ResponsiveBox::applyMode(bool wide)
{
    m_wide = wide;
    m_layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (m_handler)
        m_handler(wide);
}

} // namespace vizeru
