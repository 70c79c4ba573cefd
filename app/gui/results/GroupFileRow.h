#pragma once

#include "gui/shell/FileRowParts.h"
#include "scan/VideoFile.h"

#include <QWidget>

class QLabel;
class QPixmap;
class QPushButton;
class QVBoxLayout;

namespace vizeru {

class DeleteMarkBox;
class ElidedLabel;
class MatchDetailView;
class PillLabel;
struct DuplicateGroup;

// One file of a group card: deletion mark, a frame of the video (or a generic tile), name and path, the
// file's match details, its size, "Keep" while unmarked, and Open Video / Open Folder / Delete. The result
// list rebinds rows to other files as it scrolls.
class GroupFileRow final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMainHeight = 60;
    static constexpr int kDetailsBottom = 6;
    // Below this width the three actions show only their icons (their names stay as tool
    // tips and accessible names).
    static constexpr int kCompactWidth = 780;
    // The box of the video's frame (or of the generic tile while there is none).
    static constexpr int kFrameWidth = 64;
    static constexpr int kFrameHeight = 36;
    // The line of the video's facts under the main line.
    static constexpr int kFactsHeight = 20;

    explicit GroupFileRow(QWidget* parent = nullptr);

    // The height of the row of a file of a group: the main line and one line per detail.
    static int heightFor(const DuplicateGroup& group, const QString& path);

    // reference: the file lies in a reference folder; it is never marked and cannot be deleted.
    void bind(const DuplicateGroup& group, int fileIndex, bool marked, bool lastInGroup,
              bool reference = false);
    void setMarked(bool marked);
    bool isReference() const { return m_reference; }
    void setCompact(bool compact);
    // The video's frame in place of the generic tile; a null pixmap brings the tile back.
    void setFrame(const QPixmap& frame);
    bool hasFrame() const { return m_hasFrame; }
    // Whether the row has asked the frame loader for its file (and must let go when rebound).
    bool frameRequested() const { return m_frameRequested; }
    void setFrameRequested(bool requested) { m_frameRequested = requested; }

    const VideoFile& file() const { return m_file; }
    bool isMarked() const;
    bool isCompact() const { return m_compact; }
    DeleteMarkBox* markBox() const { return m_mark; }
    PillLabel* keepLabel() const { return m_keep; }
    PillLabel* referenceLabel() const { return m_referenceBadge; }
    // The facts line ("1920×1080 · 12:04 · H.264 · 8.1 Mb/s · 30 fps"), hidden without facts.
    QLabel* factsLabel() const { return m_facts; }
    QPushButton* openButton() const { return m_actions.open; }
    QPushButton* folderButton() const { return m_actions.reveal; }
    QPushButton* deleteButton() const { return m_actions.remove; }
    ElidedLabel* nameLabel() const { return m_columns.name; }
    ElidedLabel* pathLabel() const { return m_columns.path; }
    QLabel* sizeLabel() const { return m_columns.size; }
    QLabel* frameLabel() const { return m_icon; }
    // The details shown for this file, top to bottom.
    QList<MatchDetailView*> detailViews() const;

signals:
    void markToggled(const QString& path, bool marked);
    void openRequested(const vizeru::VideoFile& file);
    void revealRequested(const vizeru::VideoFile& file);
    void deleteRequested(const vizeru::VideoFile& file);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    MatchDetailView* detailView(int index);
    void retranslate();
    void retranslateFrame();
    void refreshIcons();
    void refreshFacts();

    VideoFile m_file;
    QLabel* m_facts;
    PillLabel* m_referenceBadge;
    bool m_reference = false;
    // The facts of the bound file and of its group, kept to redraw in another theme or language.
    QString m_factsPlain;
    QList<std::pair<QString, bool>> m_factsPieces; // text, best in the group
    QString m_modifiedText;
    DeleteMarkBox* m_mark;
    QLabel* m_icon;
    FileColumns m_columns;
    PillLabel* m_keep;
    FileActionButtons m_actions;
    QVBoxLayout* m_details;
    QList<MatchDetailView*> m_detailViews;
    int m_shownDetails = 0;
    bool m_last = false;
    bool m_compact = false;
    bool m_hasFrame = false;
    bool m_frameRequested = false;
};

} // namespace vizeru
