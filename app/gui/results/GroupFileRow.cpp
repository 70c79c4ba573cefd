#include "gui/results/GroupFileRow.h"

#include "detection/DuplicateGroup.h"
#include "gui/results/DeleteMarkBox.h"
#include "gui/results/MatchDetailView.h"
#include "gui/results/PillLabel.h"
#include "gui/results/ResultsTheme.h"
#include "gui/shell/FileRowParts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace vizeru {

namespace {

// Indent of the details: the mark, the frame and the gaps after them.
constexpr int kMarginLeft = 16;
constexpr int kDetailsIndent = kMarginLeft + 22 + 10 + GroupFileRow::kFrameWidth + 10;

} // namespace

int GroupFileRow::heightFor(const DuplicateGroup& group, const QString& path)
{
    int extra = 0;
    if (const MatchDetailPtr detail = group.details.value(path))
        extra += MatchDetailView::heightFor(detail->presentation().warning != nullptr);
    return kMainHeight + (extra > 0 ? extra + kDetailsBottom : 0);
}

GroupFileRow::GroupFileRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("groupFileRow"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* main = new QWidget(this);
    main->setFixedHeight(kMainHeight);
    auto* line = new QHBoxLayout(main);
    line->setContentsMargins(kMarginLeft, 8, 12, 8);
    line->setSpacing(10);
    m_mark = new DeleteMarkBox(main);
    m_mark->setObjectName(QStringLiteral("deleteMarkCheckBox"));
    line->addWidget(m_mark, 0, Qt::AlignVCenter);
    m_icon = new QLabel(main);
    m_icon->setObjectName(QStringLiteral("videoFrameLabel"));
    m_icon->setTextFormat(Qt::PlainText);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setFixedSize(kFrameWidth, kFrameHeight);
    line->addWidget(m_icon, 0, Qt::AlignVCenter);

    m_columns = addFileColumns(line, main, 1, 74);
    m_keep = new PillLabel(main);
    m_keep->setObjectName(QStringLiteral("keepLabel"));
    // Rows keep their columns whether or not a file is kept.
    QSizePolicy keepPolicy = m_keep->sizePolicy();
    keepPolicy.setRetainSizeWhenHidden(true);
    m_keep->setSizePolicy(keepPolicy);
    line->addWidget(m_keep, 0, Qt::AlignVCenter);

    m_actions = addFileActions(line, main);
    outer->addWidget(main);

    m_details = new QVBoxLayout;
    m_details->setContentsMargins(kDetailsIndent, 0, 12, 0);
    m_details->setSpacing(0);
    outer->addLayout(m_details);
    outer->addStretch(1);

    connect(m_mark, &QCheckBox::clicked, this, [this](bool checked) {
        m_keep->setVisible(!checked);
        emit markToggled(m_file.path, checked);
    });
    connect(m_actions.open, &QPushButton::clicked, this, [this] { emit openRequested(m_file); });
    connect(m_actions.reveal, &QPushButton::clicked, this, [this] { emit revealRequested(m_file); });
    connect(m_actions.remove, &QPushButton::clicked, this, [this] { emit deleteRequested(m_file); });
    refreshIcons();
    retranslate();
}

MatchDetailView* GroupFileRow::detailView(int index)
{
    while (m_detailViews.size() <= index) {
        auto* view = new MatchDetailView(this);
        m_details->addWidget(view);
        m_detailViews.append(view);
    }
    return m_detailViews.at(index);
}

void GroupFileRow::bind(const DuplicateGroup& group, int fileIndex, bool marked, bool lastInGroup)
{
    m_file = group.files.at(fileIndex);
    m_last = lastInGroup;
    showFile(m_columns, m_file);
    m_mark->setAccessibleName(m_file.name);
    setMarked(marked);

    int shown = 0;
    if (const MatchDetailPtr detail = group.details.value(m_file.path))
        detailView(shown++)->setDetail(*detail);
    for (int i = 0; i < m_detailViews.size(); ++i)
        m_detailViews.at(i)->setVisible(i < shown);
    m_shownDetails = shown;
    update();
}

void GroupFileRow::setFrame(const QPixmap& frame)
{
    const bool has = !frame.isNull();
    if (!has && !m_hasFrame)
        return; // the tile is already there
    m_hasFrame = has;
    if (has)
        m_icon->setPixmap(frame);
    else
        refreshIcons();
    retranslateFrame();
}

void GroupFileRow::retranslateFrame()
{
    m_icon->setAccessibleName(m_hasFrame ? tr("Video frame") : tr("Video"));
    m_icon->setAccessibleDescription(m_hasFrame ? tr("A frame from 10% into the video") : QString());
}

void GroupFileRow::setMarked(bool marked)
{
    m_mark->setChecked(marked);
    m_keep->setVisible(!marked);
}

bool GroupFileRow::isMarked() const
{
    return m_mark->isChecked();
}

void GroupFileRow::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    retranslate();
}

QList<MatchDetailView*> GroupFileRow::detailViews() const
{
    return m_detailViews.mid(0, m_shownDetails);
}

void GroupFileRow::retranslate()
{
    m_keep->setText(tr("Keep"));
    setFileActionTexts(m_actions, tr("Open Video"), tr("Open Folder"), tr("Delete"), m_compact);
    retranslateFrame();
}

void GroupFileRow::refreshIcons()
{
    const ThemeColors& c = themeColorsOf(this);
    setFileActionIcons(m_actions, legibleOn(c.primary, c.surface), legibleOn(c.secondary, c.surface),
                       legibleOn(c.error, c.surface));
    if (!m_hasFrame)
        m_icon->setPixmap(videoTile(32, c.primary, devicePixelRatioF()));
}

void GroupFileRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange)
        refreshIcons();
    QWidget::changeEvent(event);
}

void GroupFileRow::paintEvent(QPaintEvent*)
{
    if (m_last)
        return;
    QPainter painter(this);
    painter.fillRect(QRect(kMarginLeft, height() - 1, width() - kMarginLeft - 12, 1),
                     themeColorsOf(this).divider);
}

} // namespace vizeru
