#pragma once

#include "gui/shell/FileRowParts.h"
#include "scan/VideoFile.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace vizeru {

// One file of the results list: a video tile, name and path (two lines each at most), size
// and the three actions. Rows are reused as the list scrolls.
class FileRow final : public QWidget
{
    Q_OBJECT
public:
    explicit FileRow(QWidget* parent = nullptr);

    void setFile(const VideoFile& file, bool last);
    const VideoFile& file() const { return m_file; }

    QPushButton* openVideoButton() const { return m_actions.open; }
    QPushButton* openFolderButton() const { return m_actions.reveal; }
    QPushButton* deleteButton() const { return m_actions.remove; }

signals:
    void openRequested(const vizeru::VideoFile& file);
    void revealRequested(const vizeru::VideoFile& file);
    void deleteRequested(const vizeru::VideoFile& file);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void refreshIcons();

    VideoFile m_file;
    bool m_last = false;
    QLabel* m_tile;
    FileColumns m_columns;
    FileActionButtons m_actions;
};

} // namespace vizeru
