#include "gui/results/GroupListView.h"

#include "gui/results/GroupFileRow.h"
#include "gui/results/GroupHeader.h"
#include "gui/results/ResultsTheme.h"
#include "gui/results/ThumbnailLoader.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <limits>

namespace vizeru {

namespace {

// Pieces this far beyond what is seen are built too, so that Tab reaches the next row (the page
// then scrolls it into view) and a scroll step does not open with an empty strip.
constexpr int kOverscan = 320;

} // namespace

GroupListView::GroupListView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("groupListView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
}

void GroupListView::setOuterScrollArea(QAbstractScrollArea* outer)
{
    m_outer = outer;
    if (!outer)
        return;
    // The page moves its content when it scrolls and its cards when their sizes change: every
    // ancestor up to that content tells when the part of the list in view changes.
    for (QWidget* w = parentWidget(); w && w != outer->viewport(); w = w->parentWidget())
        w->installEventFilter(this);
    outer->viewport()->installEventFilter(this);
    updateScrollRange();
    layoutItems();
}

QScrollBar* GroupListView::scrollBar() const
{
    return m_grown && m_outer ? m_outer->verticalScrollBar() : verticalScrollBar();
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

void GroupListView::setReferenceFolders(const QStringList& folders)
{
    if (folders == m_references.referenceFolders)
        return;
    m_references.referenceFolders = folders;
    // Rebind what is in view.
    releaseAll();
    layoutItems();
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
    m_grown = m_outer && m_contentHeight <= kMaxGrownHeight;
    if (m_outer) {
        // Grown: as tall as the groups; too tall for a widget: as tall as the page's window.
        const int height =
            m_grown ? m_contentHeight + 2 * frameWidth() : std::max(200, m_outer->viewport()->height());
        if (minimumHeight() != height || maximumHeight() != height)
            setFixedHeight(height);
        const Qt::ScrollBarPolicy policy = m_grown ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
        if (verticalScrollBarPolicy() != policy)
            setVerticalScrollBarPolicy(policy);
        setFocusPolicy(m_grown ? Qt::NoFocus : Qt::StrongFocus);
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, m_grown ? 0 : qMax(0, m_contentHeight - viewport()->height()));
    bar->setPageStep(viewport()->height());
}

std::pair<int, int> GroupListView::seenRange() const
{
    const int offset = verticalScrollBar()->value();
    int top = 0;
    int bottom = viewport()->height();
    if (m_grown && m_outer) {
        QWidget* port = m_outer->viewport();
        const int origin = viewport()->mapFrom(port, QPoint(0, 0)).y();
        top = std::max(top, origin);
        bottom = std::min(bottom, origin + port->height());
    }
    return {offset + top, offset + bottom};
}

void GroupListView::scrollContentTo(int y)
{
    if (m_grown && m_outer) {
        // Sizes still waiting in the queue first, so that the page's bar can reach the line.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QScrollBar* bar = m_outer->verticalScrollBar();
        bar->setValue(bar->value() + viewport()->mapTo(m_outer->viewport(), QPoint(0, y)).y());
    } else {
        verticalScrollBar()->setValue(y);
    }
    layoutItems();
}

void GroupListView::hideBound(QWidget* widget)
{
    // A piece that leaves the view drops the focus rather than pass it on: passing it on would
    // make the page scroll back to the next control.
    if (QWidget* focus = QApplication::focusWidget(); focus && widget->isAncestorOf(focus))
        focus->clearFocus();
    widget->hide();
}

void GroupListView::chainFocus(const QList<int>& newlyBound)
{
    // Pieces are reused in any order, while Tab follows the order the controls were made in: a
    // piece (a header with its actions, or a row) that takes a new place is moved in the chain to
    // just after the piece above it (or just before the piece below it), so Tab goes from the
    // top down.
    auto controlsOf = [](QWidget* piece) {
        QList<QWidget*> out;
        for (QWidget* control : piece->findChildren<QWidget*>())
            if (control->focusPolicy() & Qt::TabFocus)
                out << control;
        return out;
    };
    QList<int> items = m_bound.keys();
    std::sort(items.begin(), items.end());
    for (int item : newlyBound) {
        QWidget* piece = m_bound.value(item);
        if (!piece)
            continue;
        const auto at = std::lower_bound(items.cbegin(), items.cend(), item);
        QWidget* anchor = nullptr;
        for (auto it = at; it != items.cbegin() && !anchor;) {
            const QList<QWidget*> controls = controlsOf(m_bound.value(*--it));
            anchor = controls.isEmpty() ? nullptr : controls.last();
        }
        for (auto it = at + 1; it != items.cend() && !anchor; ++it) {
            const QList<QWidget*> controls = controlsOf(m_bound.value(*it));
            anchor = controls.isEmpty() ? nullptr : controls.first()->previousInFocusChain();
        }
        for (QWidget* control : controlsOf(piece)) {
            if (anchor && anchor != control)
                QWidget::setTabOrder(anchor, control);
            anchor = control;
        }
    }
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
        hideBound(it.value());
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
    connect(header, &GroupHeader::compareRequested, this, &GroupListView::compareRequested);
    connect(header, &GroupHeader::dismissRequested, this, &GroupListView::dismissRequested);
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
    const auto [seenTop, seenBottom] = seenRange();
    int first = 0;
    int last = -1;
    if (!m_items.empty() && seenBottom > seenTop) {
        const int bottom = seenBottom + kOverscan;
        first = firstItemAt(std::max(0, seenTop - kOverscan));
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
        hideBound(it.value());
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
    QList<int> newlyBound;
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
                          item.file == group.files.size() - 1, m_references.isReference(path));
                requestFrame(row);
                widget = row;
            }
            m_bound.insert(i, widget);
            newlyBound << i;
        }
        if (auto* row = qobject_cast<GroupFileRow*>(widget))
            row->setCompact(narrow);
        widget->setGeometry(kPadding, item.top - offset, width, item.height);
        widget->show();
    }
    if (!newlyBound.isEmpty())
        chainFocus(newlyBound);
}

QList<GroupHeader*> GroupListView::visibleHeaders() const
{
    const auto [top, bottom] = seenRange();
    const int offset = verticalScrollBar()->value();
    QList<GroupHeader*> out;
    for (QWidget* w : m_bound)
        if (auto* header = qobject_cast<GroupHeader*>(w);
            header && w->y() + offset < bottom && w->y() + w->height() + offset > top)
            out.append(header);
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return out;
}

QList<GroupFileRow*> GroupListView::visibleRows() const
{
    const auto [top, bottom] = seenRange();
    const int offset = verticalScrollBar()->value();
    QList<GroupFileRow*> out;
    for (QWidget* w : m_bound)
        if (auto* row = qobject_cast<GroupFileRow*>(w);
            row && w->y() + offset < bottom && w->y() + w->height() + offset > top)
            out.append(row);
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return out;
}

GroupHeader* GroupListView::showGroup(int index)
{
    if (index < 0 || index >= int(m_groupFirstItem.size()))
        return nullptr;
    const int item = m_groupFirstItem[std::size_t(index)];
    scrollContentTo(m_items[std::size_t(item)].top - kPadding);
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
        const auto [top, bottom] = seenRange();
        if (it.top < top || it.top + it.height > bottom)
            scrollContentTo(it.top - GroupHeader::kHeight);
        else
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

void GroupListView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    layoutItems();
}

void GroupListView::moveEvent(QMoveEvent* event)
{
    QAbstractScrollArea::moveEvent(event);
    if (m_grown)
        layoutItems();
}

void GroupListView::wheelEvent(QWheelEvent* event)
{
    // Grown, the page scrolls the list: the wheel turns the page's bar.
    if (m_grown && m_outer) {
        QCoreApplication::sendEvent(m_outer->verticalScrollBar(), event);
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool GroupListView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        if (m_outer && watched == m_outer->viewport() && event->type() == QEvent::Resize)
            updateScrollRange();
        if (m_grown)
            layoutItems();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void GroupListView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        viewport()->update();
    QAbstractScrollArea::changeEvent(event);
}

void GroupListView::paintEvent(QPaintEvent* event)
{
    if (m_items.empty())
        return;
    const ThemeColors& c = themeColorsOf(this);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int offset = verticalScrollBar()->value();
    // Only what is seen: a grown list is far taller than the window.
    const auto [seenTop, seenBottom] = seenRange();
    const QRect dirty =
        event->rect().intersected(QRect(0, seenTop - offset, viewport()->width(), seenBottom - seenTop));
    if (dirty.isEmpty())
        return;
    const int width = viewport()->width() - 2 * kPadding;
    int group = m_items[std::size_t(firstItemAt(offset + std::max(0, dirty.top())))].group;
    painter.setPen(QPen(c.border, 1));
    painter.setBrush(c.surface);
    for (; group < int(m_groupFirstItem.size()); ++group) {
        const Item& head = m_items[std::size_t(m_groupFirstItem[std::size_t(group)])];
        if (head.top - offset > dirty.bottom())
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
