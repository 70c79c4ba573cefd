/*
 * Shows a long file list with a small pool of row widgets that are bound to whichever files are in
 * view. The scroll bar value is a pixel offset into a list of equally high rows, and layoutRows
 * derives from it which positions to show and where. Changes of files, size, font or scroll
 * position all end in layoutRows; where the total or visible height may have changed,
 * updateScrollRange has to run first, as it can clamp the offset.
 */
#include "gui/scan/FileListView.h"

#include "gui/scan/FileRow.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QScrollBar>

namespace vizeru {

namespace {

// Two lines of name, two of path, and the row's padding.
int rowHeightFor(const QFont& base)
{
    QFont name = base;
    name.setPixelSize(14);
    name.setWeight(QFont::DemiBold);
    QFont path = base;
    path.setPixelSize(12);
    // With line spacings of 17 and 15 px this gives 34 + 30 + 2 + 16 = 82. The fixed part keeps
    // the height above zero, which layoutRows needs for its divisions.
    return 2 * QFontMetrics(name).lineSpacing() + 2 * QFontMetrics(path).lineSpacing() + 2 + 16;
}

} // namespace

FileListView::FileListView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("fileListView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    m_rowHeight = rowHeightFor(font());
}

void FileListView::setFiles(const VideoFileList& files, std::vector<qsizetype> order)
{
    // A non-empty order must have one entry per file, since fileAt uses it to look up every
    // position. The check exists only in builds with assertions on.
    Q_ASSERT(order.empty() || qsizetype(order.size()) == files.size());
    m_files = files;
    m_order = std::move(order);
    updateScrollRange();
    layoutRows();
}

const VideoFile& FileListView::fileAt(qsizetype position) const
{
    return m_order.empty() ? m_files.at(position) : m_files.at(m_order[size_t(position)]);
}

VideoFileList FileListView::files() const
{
    VideoFileList shown;
    shown.reserve(m_files.size());
    for (qsizetype i = 0; i < m_files.size(); ++i)
        shown.append(fileAt(i));
    return shown;
}

QList<FileRow*> FileListView::visibleRows() const
{
    QList<FileRow*> rows;
    for (FileRow* row : m_rows) {
        // Asks relative to the viewport, so pooled rows that were hidden are left out, yet the
        // answer doesn't depend on the window being on screen.
        if (row->isVisibleTo(viewport()))
            rows << row;
    }
    std::sort(rows.begin(), rows.end(), [](FileRow* a, FileRow* b) { return a->y() < b->y(); });
    return rows;
}

// Searches in display order and takes the first match; an unknown path gives a null pointer. The
// returned row is only bound to this file until the next scroll or relayout.
FileRow* FileListView::showFile(const QString& path)
{
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        if (fileAt(i).path != path)
            continue;
        const int top = int(i) * m_rowHeight;
        QScrollBar* bar = verticalScrollBar();
        // Scrolls only if the row is not wholly in view. Near the end of the list the bar clamps
        // the value, so the row may not land at the top.
        if (top < bar->value() || top + m_rowHeight > bar->value() + viewport()->height())
            bar->setValue(top);
        // Run explicitly, because an unchanged scroll value triggers no scrollContentsBy.
        layoutRows();
        for (FileRow* row : visibleRows()) {
            if (row->file().path == path)
                return row;
        }
        return nullptr;
    }
    return nullptr;
}

void FileListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutRows();
}

// Replaces the default, which would shift the viewport's contents; here the rows are placed anew
// from the scroll value.
void FileListView::scrollContentsBy(int, int)
{
    layoutRows();
}

void FileListView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        const int height = rowHeightFor(font());
        if (height != m_rowHeight) {
            m_rowHeight = height;
            updateScrollRange();
            layoutRows();
        }
    }
    QAbstractScrollArea::changeEvent(event);
}

void FileListView::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    // Multiplied in 64 bits and capped, so a huge list can't overflow int. For 1000 rows of 82 px
    // in a 600 px viewport the range ends at 81400.
    const int total =
        int(qMin<qint64>(qint64(m_files.size()) * m_rowHeight, std::numeric_limits<int>::max()));
    bar->setRange(0, qMax(0, total - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(m_rowHeight / 2);
}

void FileListView::layoutRows()
{
    int shown = 0;
    if (!m_files.isEmpty()) {
        const int offset = verticalScrollBar()->value();
        const int first = offset / m_rowHeight;
        // At offset 200 with 82 px rows and a 300 px viewport, first is 2 and last is 500 / 82 =
        // 6. Row 2 then sits at y = -36, partly cut off at the top.
        const int last = qMin(int(m_files.size()) - 1, (offset + viewport()->height()) / m_rowHeight);
        for (int i = first; i <= last; ++i, ++shown) {
            // The pool grows only when more rows fit than ever before. Signals are connected once
            // here, so rebinding a row adds no second connection.
            if (shown == m_rows.size()) {
                auto* row = new FileRow(viewport());
                connect(row, &FileRow::openRequested, this, &FileListView::openRequested);
                connect(row, &FileRow::revealRequested, this, &FileListView::revealRequested);
                connect(row, &FileRow::deleteRequested, this, &FileListView::deleteRequested);
                m_rows << row;
            }
            FileRow* row = m_rows.at(shown);
            row->setFile(fileAt(i), i == m_files.size() - 1);
            row->setGeometry(0, i * m_rowHeight - offset, viewport()->width(), m_rowHeight);
            row->show();
        }
    }
    // Surplus rows are kept hidden for reuse, not deleted.
    for (int k = shown; k < m_rows.size(); ++k)
        m_rows.at(k)->hide();
}

} // namespace vizeru
