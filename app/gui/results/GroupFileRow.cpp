#include "gui/results/GroupFileRow.h"

#include "common/FileSize.h"
#include "detection/DuplicateGroup.h"
#include "gui/results/DeleteMarkBox.h"
#include "gui/results/MatchDetailView.h"
#include "gui/results/PillLabel.h"
#include "gui/results/ResultsTheme.h"
#include "gui/shell/ElidedLabel.h"
#include "gui/shell/Icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vizeru {

namespace {

// Indent of the details: the mark, the icon and the gaps after them.
constexpr int kMarginLeft = 16;
constexpr int kDetailsIndent = kMarginLeft + 22 + 10 + 32 + 10;

template <typename Detail>
const Detail* detailOf(const std::optional<QHash<QString, Detail>>& details, const QString& path)
{
    if (!details)
        return nullptr;
    const auto it = details->constFind(path);
    return it == details->constEnd() ? nullptr : &*it;
}

} // namespace

int GroupFileRow::heightFor(const DuplicateGroup& group, const QString& path)
{
    int extra = 0;
    if (const AudioMatchDetail* audio = detailOf(group.audioMatches, path))
        extra += MatchDetailView::heightFor(audio->lowInformation);
    if (detailOf(group.visualMatches, path))
        extra += MatchDetailView::heightFor(false);
    if (detailOf(group.semanticMatches, path))
        extra += MatchDetailView::heightFor(false);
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
    m_icon->setFixedSize(32, 32);
    line->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    m_name = new ElidedLabel(1, main);
    m_name->setObjectName(QStringLiteral("fileNameLabel"));
    m_path = new ElidedLabel(1, main);
    m_path->setObjectName(QStringLiteral("filePathLabel"));
    m_path->setProperty("role", QStringLiteral("small"));
    text->addStretch(1);
    text->addWidget(m_name);
    text->addWidget(m_path);
    text->addStretch(1);
    line->addLayout(text, 1);

    m_size = new QLabel(main);
    m_size->setObjectName(QStringLiteral("fileSizeLabel"));
    m_size->setProperty("role", QStringLiteral("muted"));
    m_size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_size->setMinimumWidth(74);
    line->addWidget(m_size);
    m_keep = new PillLabel(main);
    m_keep->setObjectName(QStringLiteral("keepLabel"));
    // Rows keep their columns whether or not a file is kept.
    QSizePolicy keepPolicy = m_keep->sizePolicy();
    keepPolicy.setRetainSizeWhenHidden(true);
    m_keep->setSizePolicy(keepPolicy);
    line->addWidget(m_keep, 0, Qt::AlignVCenter);

    auto makeAction = [main, line](const char* name) {
        auto* button = new QPushButton(main);
        button->setObjectName(QString::fromLatin1(name));
        button->setProperty("variant", QStringLiteral("flat"));
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(16, 16));
        line->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    m_open = makeAction("openVideoButton");
    m_reveal = makeAction("openFolderButton");
    m_delete = makeAction("deleteButton");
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
    connect(m_open, &QPushButton::clicked, this, [this] { emit openRequested(m_file); });
    connect(m_reveal, &QPushButton::clicked, this, [this] { emit revealRequested(m_file); });
    connect(m_delete, &QPushButton::clicked, this, [this] { emit deleteRequested(m_file); });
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
    m_name->setText(m_file.name);
    m_name->setToolTip(m_file.name);
    m_path->setText(m_file.path);
    m_path->setToolTip(m_file.path);
    m_size->setText(formatFileSize(m_file.size));
    m_mark->setAccessibleName(m_file.name);
    setMarked(marked);

    int shown = 0;
    if (const AudioMatchDetail* audio = detailOf(group.audioMatches, m_file.path))
        detailView(shown++)->setDetail(*audio);
    if (const VisualMatchDetail* visual = detailOf(group.visualMatches, m_file.path))
        detailView(shown++)->setDetail(*visual);
    if (const SemanticMatchDetail* semantic = detailOf(group.semanticMatches, m_file.path))
        detailView(shown++)->setDetail(*semantic);
    for (int i = 0; i < m_detailViews.size(); ++i)
        m_detailViews.at(i)->setVisible(i < shown);
    m_shownDetails = shown;
    update();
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
    const std::pair<QPushButton*, QString> actions[] = {
        {m_open, tr("Open Video")}, {m_reveal, tr("Open Folder")}, {m_delete, tr("Delete")}};
    for (const auto& [button, name] : actions) {
        button->setText(m_compact ? QString() : name);
        button->setToolTip(m_compact ? name : QString());
        button->setAccessibleName(name);
    }
}

void GroupFileRow::refreshIcons()
{
    const ThemeColors& c = themeColorsOf(this);
    m_open->setIcon(makeIcon(IconKind::play, c.primary, 16));
    m_reveal->setIcon(makeIcon(IconKind::folderOpen, c.secondary, 16));
    m_delete->setIcon(makeIcon(IconKind::trash, c.error, 16));
    const qreal dpr = devicePixelRatioF();
    QPixmap tile(QSize(32, 32) * dpr);
    tile.setDevicePixelRatio(dpr);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = c.primary;
    tint.setAlpha(36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(0, 0, 32, 32), 8, 8);
    paintIcon(painter, IconKind::video, QRectF(7, 7, 18, 18), c.primary);
    painter.end();
    m_icon->setPixmap(tile);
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
