/*
 * Paints a short text on a tinted, rounded pill of fixed height, sized to fit that text.
 */
#include "gui/results/PillLabel.h"

#include "gui/results/ResultsTheme.h"

#include <QPainter>

namespace vizeru {

PillLabel::PillLabel(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size hint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void PillLabel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

// Shared by sizeHint and paintEvent, so that the measured width fits the text as drawn.
QFont PillLabel::pillFont() const
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize PillLabel::sizeHint() const
{
    const QFontMetrics fm(pillFont());
    // Leaves 9 px on either side of the text: 40 px of text gives a 58 px pill.
    return {fm.horizontalAdvance(m_text) + 18, 22};
}

void PillLabel::paintEvent(QPaintEvent*)
{
    const QColor color = m_color.isValid() ? m_color : themeColorsOf(this).success;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = color;
    tint.setAlpha(34);
    // Centred vertically if the widget is taller: at a height of 30 the pill starts at y = 4.
    const QRectF pill(0, (height() - 22) / 2.0, width(), 22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(pill, 11, 11);
    painter.setFont(pillFont());
    painter.setPen(color);
    painter.drawText(pill, Qt::AlignCenter, m_text);
}

} // namespace vizeru
