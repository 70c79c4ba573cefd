/*
 * Arranges items from left to right and starts a new row when the next one would pass the
 * available width. doLayout does the work for both questions Qt asks: heightForWidth runs it
 * without moving anything, and setGeometry runs it again to place the items. Sharing the one pass
 * keeps the announced height in step with the rows placed. Empty items, such as hidden widgets,
 * take neither room nor spacing in the rows.
 */
#include "gui/shell/FlowLayout.h"

#include <QWidget>

namespace vizeru {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), m_hSpacing(horizontalSpacing), m_vSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // QLayout leaves its items to the subclass. takeAt returns null once the list is empty, which
    // ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::setTrailing(bool trailing)
{
    if (m_trailing != trailing) {
        m_trailing = trailing;
        invalidate();
    }
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    // Gives null for an index out of range, which Qt relies on when it walks a layout until no
    // item is left.
    return m_items.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // The item leaves the list and from here on belongs to the caller.
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // The largest single item decides, not the sum, because in the narrowest case each item stands
    // on its own row.
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row holding everything.
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Spacing is counted from the second visible item on: widths of 50 and 30 with a spacing
        // of 16 make 96.
        width += hint.width() + (visible++ ? m_hSpacing : 0);
        height = qMax(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlowLayout::doLayout(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Row
    {
        QList<QLayoutItem*> items;
        int width = 0;
        int height = 0;
    };
    QList<Row> rows(1);
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        Row& row = rows.last();
        // In an area of 100 with a spacing of 8, items of 40 and 50 share a row (40 + 8 + 50 =
        // 98); one of 30 would need 136 and opens the next row.
        const int needed = row.items.isEmpty() ? hint.width() : row.width + m_hSpacing + hint.width();
        // An item wider than the area stays on a row that is still empty, as wrapping would not
        // help it; its width is cut to the area when it is placed.
        if (!row.items.isEmpty() && needed > area.width()) {
            rows.append(Row{});
            rows.last().items.append(item);
            rows.last().width = hint.width();
            rows.last().height = hint.height();
            continue;
        }
        row.items.append(item);
        row.width = needed;
        row.height = qMax(row.height, hint.height());
    }
    int y = area.top();
    for (const Row& row : rows) {
        if (row.items.isEmpty())
            continue;
        // QRect::right() is the last pixel inside the rectangle, hence the + 1 to get the edge.
        int x = m_trailing ? area.right() + 1 - row.width : area.left();
        if (apply) {
            for (QLayoutItem* item : row.items) {
                const QSize hint = item->sizeHint();
                const int width = qMin(hint.width(), area.width());
                item->setGeometry(
                    QRect(QPoint(x, y + (row.height - hint.height()) / 2), QSize(width, hint.height())));
                x += width + m_hSpacing;
            }
        }
        y += row.height + m_vSpacing;
    }
    const QMargins m = contentsMargins();
    // The loop adds a spacing after the last row too, which is taken off again if there was a row.
    // Two rows of 20 with a spacing of 8 and no margins give 56 - 8 = 48; no rows give just the
    // margins.
    return y - (y > area.top() ? m_vSpacing : 0) - rect.top() + m.bottom();
}

} // namespace vizeru
