/*
 * Builds one list row from shared column and button helpers and lets it be rebound to another file
 * at any time. setFile stores the file and fills the columns; the buttons then report that stored
 * file through the row's signals. Texts and icon colours don't depend on the file, so they are
 * refreshed only on language and palette changes.
 */
#include "gui/scan/FileRow.h"

#include "gui/shell/FileRowParts.h"
#include "gui/shell/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vizeru {

FileRow::FileRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fileRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 10, 8);
    layout->setSpacing(12);

    m_tile = new QLabel(this);
    m_tile->setTextFormat(Qt::PlainText);
    m_tile->setObjectName(QStringLiteral("fileTileLabel"));
    m_tile->setFixedSize(40, 40);
    m_tile->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_tile, 0, Qt::AlignVCenter);

    m_columns = addFileColumns(layout, this, 2, 72);
    m_actions = addFileActions(layout, this);
    // These read m_file at the time of the click, so a reused row reports the file it shows now,
    // not the one it was created with.
    connect(m_actions.open, &QPushButton::clicked, this, [this] { emit openRequested(m_file); });
    connect(m_actions.reveal, &QPushButton::clicked, this, [this] { emit revealRequested(m_file); });
    connect(m_actions.remove, &QPushButton::clicked, this, [this] { emit deleteRequested(m_file); });
    refreshIcons();
    retranslate();
}

void FileRow::setFile(const VideoFile& file, bool last)
{
    m_file = file;
    m_last = last;
    showFile(m_columns, file);
    // The last flag affects only the painted divider, so a repaint is needed even if the columns
    // look the same.
    update();
}

void FileRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange)
        refreshIcons();
    QWidget::changeEvent(event);
}

void FileRow::retranslate()
{
    setFileActionTexts(m_actions, tr("Open Video"), tr("Open Folder"), tr("Delete"));
}

// The icons are made from palette colours, so they have to be built again when the palette
// changes.
void FileRow::refreshIcons()
{
    const QColor primary = palette().color(QPalette::Highlight);
    const QColor secondary = palette().color(QPalette::LinkVisited);
    // On the list's surface the icons keep their hue, deep enough to stand out.
    const QColor ground = QApplication::palette().color(QPalette::Base);
    setFileActionIcons(m_actions, legibleOn(primary, ground), legibleOn(secondary, ground),
                       legibleOn(QColor(0xEF, 0x44, 0x44), ground));
    // Made for the widget's pixel ratio, to stay sharp on high-density screens.
    m_tile->setPixmap(videoTile(40, primary, devicePixelRatioF()));
}

void FileRow::paintEvent(QPaintEvent*)
{
    if (m_last)
        return;
    // Thin divider under every row but the last.
    QPainter painter(this);
    // Lines up with the layout margins, 14 px on the left and 10 on the right: a 500 px wide row
    // gets a line from x = 14 to 490.
    painter.fillRect(QRect(14, height() - 1, width() - 24, 1), palette().color(QPalette::Midlight));
}

} // namespace vizeru
