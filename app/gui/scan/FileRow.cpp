#include "gui/scan/FileRow.h"

#include "common/FileSize.h"
#include "gui/shell/ElidedLabel.h"
#include "gui/shell/Icons.h"
#include "gui/shell/Theme.h"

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
    m_tile->setObjectName(QStringLiteral("fileTileLabel"));
    m_tile->setFixedSize(40, 40);
    m_tile->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_tile, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->setContentsMargins(0, 0, 0, 0);
    m_name = new ElidedLabel(2, this);
    m_name->setObjectName(QStringLiteral("fileNameLabel"));
    m_path = new ElidedLabel(2, this);
    m_path->setObjectName(QStringLiteral("filePathLabel"));
    m_path->setProperty("role", QStringLiteral("small"));
    text->addStretch(1);
    text->addWidget(m_name);
    text->addWidget(m_path);
    text->addStretch(1);
    layout->addLayout(text, 1);

    m_size = new QLabel(this);
    m_size->setObjectName(QStringLiteral("fileSizeLabel"));
    m_size->setProperty("role", QStringLiteral("muted"));
    m_size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_size->setMinimumWidth(72);
    layout->addWidget(m_size);

    auto makeAction = [this, layout](const char* name) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setProperty("variant", QStringLiteral("flat"));
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(16, 16));
        layout->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    m_open = makeAction("openVideoButton");
    m_reveal = makeAction("openFolderButton");
    m_delete = makeAction("deleteButton");
    connect(m_open, &QPushButton::clicked, this, [this] { emit openRequested(m_file); });
    connect(m_reveal, &QPushButton::clicked, this, [this] { emit revealRequested(m_file); });
    connect(m_delete, &QPushButton::clicked, this, [this] { emit deleteRequested(m_file); });
    refreshIcons();
    retranslate();
}

void FileRow::setFile(const VideoFile& file, bool last)
{
    m_file = file;
    m_last = last;
    m_name->setText(file.name);
    m_name->setToolTip(file.name);
    m_path->setText(file.path);
    m_path->setToolTip(file.path);
    m_size->setText(formatFileSize(file.size));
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
    m_open->setText(tr("Open Video"));
    m_reveal->setText(tr("Open Folder"));
    m_delete->setText(tr("Delete"));
}

void FileRow::refreshIcons()
{
    const QColor primary = palette().color(QPalette::Highlight);
    const QColor secondary = palette().color(QPalette::LinkVisited);
    m_open->setIcon(makeIcon(IconKind::play, primary, 16));
    m_reveal->setIcon(makeIcon(IconKind::folderOpen, secondary, 16));
    m_delete->setIcon(makeIcon(IconKind::trash, QColor(0xEF, 0x44, 0x44), 16));
    // A small tile tinted with the primary colour, holding the video icon.
    const qreal dpr = devicePixelRatioF();
    QPixmap tile(QSize(40, 40) * dpr);
    tile.setDevicePixelRatio(dpr);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = primary;
    tint.setAlpha(36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(0, 0, 40, 40), 10, 10);
    paintIcon(painter, IconKind::video, QRectF(9, 9, 22, 22), primary);
    painter.end();
    m_tile->setPixmap(tile);
}

void FileRow::paintEvent(QPaintEvent*)
{
    if (m_last)
        return;
    // Thin divider under every row but the last.
    QPainter painter(this);
    painter.fillRect(QRect(14, height() - 1, width() - 24, 1), palette().color(QPalette::Midlight));
}

} // namespace vizeru
