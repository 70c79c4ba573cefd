#pragma once

#include "detection/DuplicateGroup.h"
#include "detection/KeepRules.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <utility>
#include <vector>

class QScrollBar;

namespace vizeru {

class GroupFileRow;
class GroupHeader;
class ThumbnailLoader;

// The group cards of the detection page, built lazily: the list is flattened into headers
// and file rows with known heights, and only the pieces in view exist as widgets, rebound
// to other groups as the list scrolls. The card frames are painted behind them. Tens of
// thousands of groups (or one group of thousands of files) open at once.
//
// Inside a page it grows to its full height and the page's scroll area moves it with
// everything else (one scroll); only what the page's viewport shows is built. A list too tall
// for a widget takes the height of that viewport and scrolls inside it instead.
class GroupListView final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kPadding = 10;
    static constexpr int kCardGap = 12;
    static constexpr int kCardBottom = 6;
    // Below the widget size limit of 2^24 - 1.
    static constexpr int kMaxGrownHeight = 16'000'000;

    explicit GroupListView(QWidget* parent = nullptr);

    // The scroll area of the page that holds the list; it must be an ancestor.
    void setOuterScrollArea(QAbstractScrollArea* outer);
    // Whether the page's scroll area moves the list (rather than the list's own bar).
    bool isGrown() const { return m_grown; }
    // The bar that scrolls the groups: the page's while grown, else the list's own.
    QScrollBar* scrollBar() const;

    // The page's live lists; read on every layout, so they must stay valid while shown.
    void setData(SharedGroups groups, SharedSelection selection);
    // The groups changed in place (files left them): recompute every position.
    void rebuild();
    // The marks changed: refresh the rows in view.
    void refreshMarks();
    // Files in these folders show the reference badge and cannot be marked or deleted.
    void setReferenceFolders(const QStringList& folders);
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
    // By the group's index in the list.
    void compareRequested(int groupIndex);
    void dismissRequested(int groupIndex);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item
    {
        int group;
        int file; // -1: the header
        int top;
        int height;
    };

    void computeItems();
    // The part of the content (list coordinates, own scrolling included) that can be seen.
    std::pair<int, int> seenRange() const;
    // Brings the content line y to the top of what is seen.
    void scrollContentTo(int y);
    void hideBound(QWidget* widget);
    void chainFocus(const QList<int>& newlyBound);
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
    KeepPolicy m_references; // only its reference folders
    std::vector<Item> m_items;
    std::vector<int> m_groupFirstItem;
    int m_contentHeight = 0;

    QList<GroupHeader*> m_allHeaders;
    QList<GroupFileRow*> m_allRows;
    QList<GroupHeader*> m_freeHeaders;
    QList<GroupFileRow*> m_freeRows;
    QHash<int, QWidget*> m_bound; // item index → the widget showing it
    ThumbnailLoader* m_thumbnails = nullptr;
    QPointer<QAbstractScrollArea> m_outer;
    bool m_grown = false;
};

} // namespace vizeru
