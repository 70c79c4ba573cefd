#include "gui/results/GroupListView.h"

#include "gui/results/GroupFileRow.h"
#include "gui/results/GroupHeader.h"
#include "gui/results/ResultsTheme.h"
#include "gui/results/ThumbnailLoader.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <limits>

namespace vizeru {

GroupListView::GroupListView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("groupListView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
}

void GroupListView::setData(SharedGroups groups, SharedSelection selection)
{
    const bool sameGroups = groups == m_groups;
    // The pieces in view show the old list and the positions describe it: both go before the
    // scroll bar moves, since moving it lays the pieces out again from those positions.
    releaseAll();
    m_groups = std::move(groups);
    m_selection = std::move(selection);
    computeItems();
    updateScrollRange();
    if (!sameGroups)
        verticalScrollBar()->setValue(0);
    layoutItems();
    viewport()->update();
}

void GroupListView::rebuild()
{
    // Files left the groups: a piece bound to an item index may now stand for another file,
    // so every piece is let go before the (possibly shrinking) range moves the scroll bar.
    releaseAll();
    computeItems();
    updateScrollRange();
    layoutItems();
    viewport()->update();
}

void GroupListView::refreshMarks()
{
    for (auto it = m_bound.cbegin(); it != m_bound.cend(); ++it) {
        if (auto* row = qobject_cast<GroupFileRow*>(it.value()))
            row->setMarked(m_selection && m_selection->contains(row->file().path));
    }
}

void GroupListView::setThumbnailLoader(ThumbnailLoader* loader)
{
    if (loader == m_thumbnails)
        return;
    for (QWidget* w : std::as_const(m_bound))
        if (auto* row = qobject_cast<GroupFileRow*>(w))
            releaseRow(row);
    if (m_thumbnails)
        disconnect(m_thumbnails, nullptr, this, nullptr);
    m_thumbnails = loader;
    if (m_thumbnails)
        connect(m_thumbnails, &ThumbnailLoader::frameReady, this, &GroupListView::showFrame);
    for (QWidget* w : std::as_const(m_bound))
        if (auto* row = qobject_cast<GroupFileRow*>(w))
            requestFrame(row);
}

void GroupListView::requestFrame(GroupFileRow* row)
{
    if (!m_thumbnails) {
        row->setFrame(QPixmap());
        return;
    }
    // Only rows that are built ask for a frame; the loader makes it off the event loop. A file
    // the decoder could not read keeps the tile without asking again.
    row->setFrame(m_thumbnails->frame(row->file()));
    if (!row->hasFrame() && !m_thumbnails->hasFailed(row->file())) {
        m_thumbnails->want(row->file());
        row->setFrameRequested(true);
    }
}

void GroupListView::releaseRow(GroupFileRow* row)
{
    if (row->frameRequested()) {
        row->setFrameRequested(false);
        if (m_thumbnails)
            m_thumbnails->unwant(row->file());
    }
}

void GroupListView::showFrame(const QString& identity)
{
    for (QWidget* w : std::as_const(m_bound)) {
        auto* row = qobject_cast<GroupFileRow*>(w);
        if (!row || !row->frameRequested() || ThumbnailLoader::identity(row->file()) != identity)
            continue;
        releaseRow(row);
        row->setFrame(m_thumbnails->frame(row->file()));
    }
}

void GroupListView::computeItems()
{
    m_items.clear();
    m_groupFirstItem.clear();
    if (!m_groups) {
        m_contentHeight = 0;
        return;
    }
    const DuplicateGroupList& groups = *m_groups;
    qsizetype count = 0;
    for (const DuplicateGroup& g : groups)
        count += 1 + g.files.size();
    m_items.reserve(std::size_t(count));
    m_groupFirstItem.reserve(std::size_t(groups.size()));
    // Positions are kept in int: clamp rather than wrap for absurdly long lists.
    qint64 y = kPadding;
    const qint64 limit = std::numeric_limits<int>::max() / 2;
    for (qsizetype gi = 0; gi < groups.size(); ++gi) {
        const DuplicateGroup& g = groups.at(gi);
        m_groupFirstItem.push_back(int(m_items.size()));
        m_items.push_back({int(gi), -1, int(std::min(y, limit)), GroupHeader::kHeight});
        y += GroupHeader::kHeight;
        for (qsizetype fi = 0; fi < g.files.size(); ++fi) {
            const int h = GroupFileRow::heightFor(g, g.files.at(fi).path);
            m_items.push_back({int(gi), int(fi), int(std::min(y, limit)), h});
            y += h;
        }
        y += kCardBottom + kCardGap;
    }
    if (!groups.isEmpty())
        y += kPadding - kCardGap;
    m_contentHeight = int(std::min(y, limit));
}

void GroupListView::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, qMax(0, m_contentHeight - viewport()->height()));
    bar->setPageStep(viewport()->height());
}

int GroupListView::firstItemAt(int y) const
{
    // The last item starting at or above y.
    auto it = std::upper_bound(m_items.begin(), m_items.end(), y,
                               [](int value, const Item& item) { return value < item.top; });
    if (it == m_items.begin())
        return 0;
    return int(std::distance(m_items.begin(), it)) - 1;
}

bool GroupListView::compact() const
{
    return viewport()->width() - 2 * kPadding < GroupFileRow::kCompactWidth;
}

void GroupListView::releaseAll()
{
    for (auto it = m_bound.cbegin(); it != m_bound.cend(); ++it) {
        it.value()->hide();
        if (auto* row = qobject_cast<GroupFileRow*>(it.value())) {
            releaseRow(row);
            m_freeRows.append(row);
        } else
            m_freeHeaders.append(static_cast<GroupHeader*>(it.value()));
    }
    m_bound.clear();
}

GroupHeader* GroupListView::takeHeader()
{
    if (!m_freeHeaders.isEmpty())
        return m_freeHeaders.takeLast();
    auto* header = new GroupHeader(viewport());
    m_allHeaders.append(header);
    return header;
}

GroupFileRow* GroupListView::takeRow()
{
    if (!m_freeRows.isEmpty())
        return m_freeRows.takeLast();
    auto* row = new GroupFileRow(viewport());
    connect(row, &GroupFileRow::markToggled, this, &GroupListView::markToggled);
    connect(row, &GroupFileRow::openRequested, this, &GroupListView::openRequested);
    connect(row, &GroupFileRow::revealRequested, this, &GroupListView::revealRequested);
    connect(row, &GroupFileRow::deleteRequested, this, &GroupListView::deleteRequested);
    m_allRows.append(row);
    return row;
}

void GroupListView::layoutItems()
{
    const int offset = verticalScrollBar()->value();
    const int bottom = offset + viewport()->height();
    int first = 0;
    int last = -1;
    if (!m_items.empty()) {
        first = firstItemAt(offset);
        last = first;
        while (last + 1 < int(m_items.size()) && m_items[std::size_t(last + 1)].top < bottom)
            ++last;
    }

    // Pieces that scrolled out of view go back to the pools.
    for (auto it = m_bound.begin(); it != m_bound.end();) {
        if (it.key() >= first && it.key() <= last) {
            ++it;
            continue;
        }
        it.value()->hide();
        if (auto* row = qobject_cast<GroupFileRow*>(it.value())) {
            releaseRow(row);
            m_freeRows.append(row);
        } else {
            m_freeHeaders.append(static_cast<GroupHeader*>(it.value()));
        }
        it = m_bound.erase(it);
    }

    const int width = viewport()->width() - 2 * kPadding;
    const bool narrow = compact();
    for (int i = first; i <= last; ++i) {
        const Item& item = m_items[std::size_t(i)];
        QWidget* widget = m_bound.value(i);
        if (!widget) {
            const DuplicateGroup& group = m_groups->at(item.group);
            if (item.file < 0) {
                GroupHeader* header = takeHeader();
                header->bind(item.group, group);
                widget = header;
            } else {
                GroupFileRow* row = takeRow();
                const QString& path = group.files.at(item.file).path;
                row->bind(group, item.file, m_selection && m_selection->contains(path),
                          item.file == group.files.size() - 1);
                requestFrame(row);
                widget = row;
            }
            m_bound.insert(i, widget);
        }
        if (auto* row = qobject_cast<GroupFileRow*>(widget))
            row->setCompact(narrow);
        widget->setGeometry(kPadding, item.top - offset, width, item.height);
        widget->show();
    }
}

QList<GroupHeader*> GroupListView::visibleHeaders() const
{
    QList<GroupHeader*> out;
    for (QWidget* w : m_bound)
        if (auto* header = qobject_cast<GroupHeader*>(w))
            out.append(header);
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return out;
}

QList<GroupFileRow*> GroupListView::visibleRows() const
{
    QList<GroupFileRow*> out;
    for (QWidget* w : m_bound)
        if (auto* row = qobject_cast<GroupFileRow*>(w))
            out.append(row);
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return out;
}

GroupHeader* GroupListView::showGroup(int index)
{
    if (index < 0 || index >= int(m_groupFirstItem.size()))
        return nullptr;
    const int item = m_groupFirstItem[std::size_t(index)];
    verticalScrollBar()->setValue(m_items[std::size_t(item)].top - kPadding);
    layoutItems();
    return qobject_cast<GroupHeader*>(m_bound.value(item));
}

GroupFileRow* GroupListView::showFile(int groupIndex, const QString& path)
{
    if (groupIndex < 0 || groupIndex >= int(m_groupFirstItem.size()))
        return nullptr;
    const DuplicateGroup& group = m_groups->at(groupIndex);
    for (qsizetype f = 0; f < group.files.size(); ++f) {
        if (group.files.at(f).path != path)
            continue;
        const int item = m_groupFirstItem[std::size_t(groupIndex)] + 1 + int(f);
        const Item& it = m_items[std::size_t(item)];
        QScrollBar* bar = verticalScrollBar();
        if (it.top < bar->value() || it.top + it.height > bar->value() + viewport()->height())
            bar->setValue(it.top - GroupHeader::kHeight);
        layoutItems();
        return qobject_cast<GroupFileRow*>(m_bound.value(item));
    }
    return nullptr;
}

void GroupListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutItems();
}

void GroupListView::scrollContentsBy(int, int)
{
    layoutItems();
    viewport()->update();
}

void GroupListView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        viewport()->update();
    QAbstractScrollArea::changeEvent(event);
}

void GroupListView::paintEvent(QPaintEvent*)
{
    if (m_items.empty())
        return;
    const ThemeColors& c = themeColorsOf(this);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int offset = verticalScrollBar()->value();
    const int height = viewport()->height();
    const int width = viewport()->width() - 2 * kPadding;
    int group = m_items[std::size_t(firstItemAt(offset))].group;
    painter.setPen(QPen(c.border, 1));
    painter.setBrush(c.surface);
    for (; group < int(m_groupFirstItem.size()); ++group) {
        const Item& head = m_items[std::size_t(m_groupFirstItem[std::size_t(group)])];
        if (head.top - offset > height)
            break;
        const std::size_t lastIndex = group + 1 < int(m_groupFirstItem.size())
                                          ? std::size_t(m_groupFirstItem[std::size_t(group + 1)] - 1)
                                          : m_items.size() - 1;
        const Item& tail = m_items[lastIndex];
        const QRectF card(kPadding + 0.5, head.top - offset + 0.5, width - 1,
                          tail.top + tail.height + kCardBottom - head.top - 1);
        painter.drawRoundedRect(card, 12, 12);
    }
}

} // namespace vizeru
