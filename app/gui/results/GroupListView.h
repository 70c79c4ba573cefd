#pragma once

#include "detection/DuplicateGroup.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <vector>

namespace vizeru {

class GroupFileRow;
class GroupHeader;
class ThumbnailLoader;

// The group cards of the detection page, built lazily: the list is flattened into headers
// and file rows with known heights, and only the pieces in view exist as widgets, rebound
// to other groups as the list scrolls. The card frames are painted behind them. Tens of
// thousands of groups (or one group of thousands of files) open at once.
class GroupListView final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kPadding = 10;
    static constexpr int kCardGap = 12;
    static constexpr int kCardBottom = 6;

    explicit GroupListView(QWidget* parent = nullptr);

    // The page's live lists; read on every layout, so they must stay valid while shown.
    void setData(SharedGroups groups, SharedSelection selection);
    // The groups changed in place (files left them): recompute every position.
    void rebuild();
    // The marks changed: refresh the rows in view.
    void refreshMarks();
    // Rows in view show the frames this loader makes (none: the generic tile). The loader must
    // outlive the list or be set to nothing first.
    void setThumbnailLoader(ThumbnailLoader* loader);

    int groupCount() const { return m_groups ? int(m_groups->size()) : 0; }
    int contentHeight() const { return m_contentHeight; }
    // The pieces that currently show something, top to bottom.
    QList<GroupHeader*> visibleHeaders() const;
    QList<GroupFileRow*> visibleRows() const;
    // Scrolls a group's header into view and returns it.
    GroupHeader* showGroup(int index);
    // Scrolls a file's row into view and returns it (first occurrence).
    GroupFileRow* showFile(int groupIndex, const QString& path);
    // Widgets made so far (the laziness is visible here).
    int createdWidgetCount() const { return int(m_allHeaders.size() + m_allRows.size()); }

signals:
    void markToggled(const QString& path, bool marked);
    void openRequested(const vizeru::VideoFile& file);
    void revealRequested(const vizeru::VideoFile& file);
    void deleteRequested(const vizeru::VideoFile& file);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Item
    {
        int group;
        int file; // -1: the header
        int top;
        int height;
    };

    void computeItems();
    void requestFrame(GroupFileRow* row);
    void releaseRow(GroupFileRow* row);
    void showFrame(const QString& identity);
    void updateScrollRange();
    void layoutItems();
    void releaseAll();
    GroupHeader* takeHeader();
    GroupFileRow* takeRow();
    int firstItemAt(int y) const;
    bool compact() const;

    SharedGroups m_groups;
    SharedSelection m_selection;
    std::vector<Item> m_items;
    std::vector<int> m_groupFirstItem;
    int m_contentHeight = 0;

    QList<GroupHeader*> m_allHeaders;
    QList<GroupFileRow*> m_allRows;
    QList<GroupHeader*> m_freeHeaders;
    QList<GroupFileRow*> m_freeRows;
    QHash<int, QWidget*> m_bound; // item index → the widget showing it
    ThumbnailLoader* m_thumbnails = nullptr;
};

} // namespace vizeru
