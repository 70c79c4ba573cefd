#pragma once

#include "scan/VideoFile.h"

#include <QAbstractScrollArea>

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

    void setFiles(const VideoFileList& files);
    const VideoFileList& files() const { return m_files; }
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
    QList<FileRow*> m_rows;
    int m_rowHeight;
};

} // namespace vizeru
