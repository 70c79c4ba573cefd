#pragma once

#include "scan/VideoFile.h"

#include <QColor>
#include <QPixmap>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace vizeru {

class ElidedLabel;

// What a file row of the scan results and of a group card have alike: name over path, the
// size column, the three file actions and the tinted video tile.
struct FileColumns
{
    ElidedLabel* name = nullptr;
    ElidedLabel* path = nullptr;
    QLabel* size = nullptr;
};

struct FileActionButtons
{
    QPushButton* open = nullptr;
    QPushButton* reveal = nullptr;
    QPushButton* remove = nullptr;
};

// Name over path (each at most `lines` lines, then an ellipsis), taking the free width, and
// the right-aligned size after them.
FileColumns addFileColumns(QHBoxLayout* line, QWidget* parent, int lines, int sizeMinimumWidth);
void showFile(const FileColumns& columns, const VideoFile& file);

// Open Video, Open Folder and Delete as flat buttons with 16 px icons.
FileActionButtons addFileActions(QHBoxLayout* line, QWidget* parent);
void setFileActionIcons(const FileActionButtons& buttons, const QColor& open, const QColor& reveal,
                        const QColor& remove);
// Icons only when compact: the names move to the tool tips; screen readers get them either way.
void setFileActionTexts(const FileActionButtons& buttons, const QString& open, const QString& reveal,
                        const QString& remove, bool compact = false);

// A square tile tinted with the colour, holding the video icon.
QPixmap videoTile(int side, const QColor& colour, qreal devicePixelRatio);

} // namespace vizeru
