/*
 * Builds the head of a group card and turns clicks on its two buttons into signals that carry the
 * group's index. Binding copies the index, file count and total size out of the group, and the
 * texts are made from those copies. A language change can therefore rebuild the texts, and a
 * palette change the icon, without the group at hand.
 */
#include "gui/results/GroupHeader.h"

#include "common/FileSize.h"
#include "detection/DuplicateGroup.h"
#include "gui/results/ResultIcons.h"
#include "gui/results/ResultsTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vizeru {

GroupHeader::GroupHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("groupHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 4);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setTextFormat(Qt::PlainText);
    m_icon->setFixedSize(20, 20);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("groupTitleLabel"));
    m_title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    m_count = new QLabel(this);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setObjectName(QStringLiteral("groupCountLabel"));
    m_count->setProperty("role", QStringLiteral("muted"));
    row->addWidget(m_icon);
    row->addWidget(m_title);
    // The count label takes all the spare width, which pushes the two buttons to the right edge.
    row->addWidget(m_count, 1);
    m_compare = new QPushButton(this);
    m_compare->setObjectName(QStringLiteral("compareGroupButton"));
    m_compare->setProperty("variant", QStringLiteral("flat"));
    m_compare->setCursor(Qt::PointingHandCursor);
    m_dismiss = new QPushButton(this);
    m_dismiss->setObjectName(QStringLiteral("notDuplicatesButton"));
    m_dismiss->setProperty("variant", QStringLiteral("flat"));
    m_dismiss->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_compare, 0, Qt::AlignVCenter);
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    // The index is read at the click, not when connecting, so a header bound again to another
    // group reports the new one.
    connect(m_compare, &QPushButton::clicked, this, [this] { emit compareRequested(m_index); });
    connect(m_dismiss, &QPushButton::clicked, this, [this] { emit dismissRequested(m_index); });
    refreshIcon();
    refreshTexts();
}

void GroupHeader::bind(int index, const DuplicateGroup& group)
{
    m_index = index;
    // These are copies: if files leave the group, the header shows the old numbers until it is
    // bound again.
    m_files = group.files.size();
    m_totalSize = groupTotalSize(group);
    refreshTexts();
}

QString GroupHeader::titleText() const
{
    return m_title->text();
}

QString GroupHeader::countText() const
{
    return m_count->text();
}

void GroupHeader::refreshTexts()
{
    m_compare->setText(tr("Compare"));
    m_compare->setToolTip(tr("Compare two files of this group side by side"));
    m_dismiss->setText(tr("Not Duplicates"));
    m_dismiss->setToolTip(tr("These files are not copies: hide the group now and in later runs"));
    // Before the first bind the index is -1: the buttons get their texts, while title and count
    // stay empty.
    if (m_index < 0)
        return;
    m_title->setText(tr("Duplicate Group %1").arg(m_index + 1));
    m_count->setText(tr("(%1 files, %2 total)").arg(m_files).arg(formatFileSize(m_totalSize)));
}

void GroupHeader::refreshIcon()
{
    // The colour is baked into the pixmap, so a new palette needs a new one.
    m_icon->setPixmap(resultIconPixmap(ResultIcon::group, 20, themeColorsOf(this).primary));
}

void GroupHeader::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        refreshTexts();
    else if (event->type() == QEvent::PaletteChange)
        refreshIcon();
    QWidget::changeEvent(event);
}

} // namespace vizeru
