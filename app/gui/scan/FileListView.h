#pragma once

#include "scan/VideoFile.h"

#include <QAbstractScrollArea>

#include <vector>

namespace vizeru {

class FileRow;

// The results file list, built lazily: only the rows in view exist, as real widgets that
// are rebound to other files while the list scrolls, so tens of thousands of files open at
// once and every action stays a real button.
class FileListView final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    // files in the order given by order (positions into files; empty: as they stand). The
    // list is shared, not copied: a large scan's result opens without moving its records.
    void setFiles(const VideoFileList& files, std::vector<qsizetype> order = {});
    qsizetype count() const { return m_files.size(); }
    // The file shown at a position.
    const VideoFile& fileAt(qsizetype position) const;
    // Every file in the order shown (a copy).
    VideoFileList files() const;
    int rowHeight() const { return m_rowHeight; }
    // The rows that currently show a file, top to bottom.
    QList<FileRow*> visibleRows() const;
    // The visible row of a file, after scrolling it into view.
    FileRow* showFile(const QString& path);

signals:
    void openRequested(const vizeru::VideoFile& file);
    void revealRequested(const vizeru::VideoFile& file);
    void deleteRequested(const vizeru::VideoFile& file);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    void updateScrollRange();
    void layoutRows();

    VideoFileList m_files;
    std::vector<qsizetype> m_order; // empty: m_files' own order
    QList<FileRow*> m_rows;
    int m_rowHeight;
};

} // namespace vizeru
