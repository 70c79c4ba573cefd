/*
 * Builds the parts of a file row and fills them in separate steps. The add functions create the
 * widgets, append them to the caller's line and hand back plain structs of pointers; showFile and
 * the setFileAction functions later take those structs to set content, icons and texts. The
 * structs own nothing: the widgets are children of the parent passed in. videoTile stands apart
 * and renders a pixmap that depends on its arguments alone.
 */
#include "gui/shell/FileRowParts.h"

#include "common/FileSize.h"
#include "gui/shell/ElidedLabel.h"
#include "gui/shell/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace vizeru {

FileColumns addFileColumns(QHBoxLayout* line, QWidget* parent, int lines, int sizeMinimumWidth)
{
    FileColumns columns;
    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    columns.name = new ElidedLabel(lines, parent);
    columns.name->setObjectName(QStringLiteral("fileNameLabel"));
    columns.path = new ElidedLabel(lines, parent);
    columns.path->setObjectName(QStringLiteral("filePathLabel"));
    columns.path->setProperty("role", QStringLiteral("small"));
    // Equal stretches above and below keep name and path together in the vertical middle when the
    // row is taller than they are.
    text->addStretch(1);
    text->addWidget(columns.name);
    text->addWidget(columns.path);
    text->addStretch(1);
    // The stretch factor of 1 gives the spare width to the text; the size label is added without
    // one and stays at the end.
    line->addLayout(text, 1);

    columns.size = new QLabel(parent);
    columns.size->setTextFormat(Qt::PlainText);
    columns.size->setObjectName(QStringLiteral("fileSizeLabel"));
    columns.size->setProperty("role", QStringLiteral("muted"));
    columns.size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    columns.size->setMinimumWidth(sizeMinimumWidth);
    line->addWidget(columns.size);
    return columns;
}

// Expects columns filled by addFileColumns, as the pointers are used unchecked. It can be called
// again to show another file in the same row.
void showFile(const FileColumns& columns, const VideoFile& file)
{
    columns.name->setText(file.name);
    // A tool tip guesses rich text from its content; names are shown as they are.
    columns.name->setToolTip(Qt::convertFromPlainText(file.name, Qt::WhiteSpacePre));
    columns.path->setText(file.path);
    columns.path->setToolTip(Qt::convertFromPlainText(file.path, Qt::WhiteSpacePre));
    columns.size->setText(formatFileSize(file.size));
}

FileActionButtons addFileActions(QHBoxLayout* line, QWidget* parent)
{
    // Appends each button to the line as it is made, so the order of the calls below is the order
    // on screen.
    auto make = [line, parent](const char* name) {
        auto* button = new QPushButton(parent);
        button->setObjectName(QString::fromLatin1(name));
        button->setProperty("variant", QStringLiteral("flat"));
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(16, 16));
        line->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    FileActionButtons buttons;
    buttons.open = make("openVideoButton");
    buttons.reveal = make("openFolderButton");
    buttons.remove = make("deleteButton");
    return buttons;
}

void setFileActionIcons(const FileActionButtons& buttons, const QColor& open, const QColor& reveal,
                        const QColor& remove)
{
    buttons.open->setIcon(makeIcon(IconKind::play, open, 16));
    buttons.reveal->setIcon(makeIcon(IconKind::folderOpen, reveal, 16));
    buttons.remove->setIcon(makeIcon(IconKind::trash, remove, 16));
}

void setFileActionTexts(const FileActionButtons& buttons, const QString& open, const QString& reveal,
                        const QString& remove, bool compact)
{
    const std::pair<QPushButton*, QString> actions[] = {
        {buttons.open, open}, {buttons.reveal, reveal}, {buttons.remove, remove}};
    for (const auto& [button, name] : actions) {
        // Text and tool tip are both written on every call, the unused one as an empty string, so
        // switching between compact and full leaves nothing stale. "Delete" in compact mode
        // becomes an empty text with the tool tip "Delete".
        button->setText(compact ? QString() : name);
        button->setToolTip(compact ? name : QString());
        button->setAccessibleName(name);
    }
}

QPixmap videoTile(int side, const QColor& colour, qreal devicePixelRatio)
{
    // The pixmap is sized in device pixels while the painting below uses logical ones: a side of
    // 40 at a ratio of 2 allocates 80 x 80, and the painter still draws in a 40 x 40 square.
    QPixmap tile(QSize(side, side) * devicePixelRatio);
    tile.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content; without this the corners outside the rounded square
    // could show garbage.
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = colour;
    // An alpha of 36 out of 255 leaves about 14 % of the colour for the background, while the icon
    // is painted with the colour as given.
    tint.setAlpha(36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(0, 0, side, side), side / 4.0, side / 4.0);
    // The icon size is rounded to whole pixels and centred: a side of 40 gives an icon of 22 and
    // an inset of 9. The division is in floating point, so a side of 37 gives 20 and 8.5.
    const qreal icon = qRound(side * 0.55);
    const qreal inset = (side - icon) / 2;
    paintIcon(painter, IconKind::video, QRectF(inset, inset, icon, icon), colour);
    return tile;
}

} // namespace vizeru
