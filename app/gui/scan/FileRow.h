#pragma once

#include "scan/VideoFile.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace vizeru {

class ElidedLabel;

// One file of the results list: a video tile, name and path (two lines each at most), size
// and the three actions. Rows are reused as the list scrolls.
class FileRow final : public QWidget
{
    Q_OBJECT
public:
    explicit FileRow(QWidget* parent = nullptr);

    void setFile(const VideoFile& file, bool last);
    const VideoFile& file() const { return m_file; }

    QPushButton* openVideoButton() const { return m_open; }
    QPushButton* openFolderButton() const { return m_reveal; }
    QPushButton* deleteButton() const { return m_delete; }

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
    ElidedLabel* m_name;
    ElidedLabel* m_path;
    QLabel* m_size;
    QPushButton* m_open;
    QPushButton* m_reveal;
    QPushButton* m_delete;
};

} // namespace vizeru
