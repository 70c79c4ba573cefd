/*
 * Paints a text in a limited number of lines and reports the height those lines need at a given
 * width. layoutLines does the breaking for painting, for the height and for visibleLines, so the
 * three agree. Nothing is cached: the lines are worked out again on each call from the text, the
 * font and the width. A change of text or font therefore has to announce a new geometry and a
 * repaint.
 */
#include "gui/shell/ElidedLabel.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace vizeru {

// A limit below 1 is raised to 1, since layoutLines compares against m_maxLines - 1 and would
// never reach a negative number.
ElidedLabel::ElidedLabel(int maxLines, QWidget* parent) : QWidget(parent), m_maxLines(qMax(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Screen readers get the whole text even when the painted one is cut.
    setAccessibleName(text);
    updateGeometry();
    update();
}

// Breaks the text at the given width; an empty text or a width of zero or less gives no lines.
QStringList ElidedLabel::layoutLines(int width) const
{
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics fm(font());
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With a limit of 2 the first line is added as broken, and the second pass finds one line
        // stored and elides everything from there on. With a limit of 1 the whole text is elided
        // at once.
        if (lines.size() == m_maxLines - 1) {
            // The last allowed line takes the rest of the text, cut to fit.
            const QString rest = m_text.mid(line.textStart());
            lines << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << m_text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

QStringList ElidedLabel::visibleLines() const
{
    return layoutLines(width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text) + 1, fm.lineSpacing()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.averageCharWidth() * 6, fm.lineSpacing()};
}

int ElidedLabel::heightForWidth(int width) const
{
    // An empty text still takes the height of one line, so a row does not collapse while its label
    // is blank.
    return QFontMetrics(font()).lineSpacing() * qMax(1, int(layoutLines(width).size()));
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QFontMetrics fm(font());
    int y = 0;
    for (const QString& line : layoutLines(width())) {
        painter.drawText(QRect(0, y, width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
}

} // namespace vizeru
