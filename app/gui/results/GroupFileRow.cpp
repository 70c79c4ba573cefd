/*
 * Shows one file of a duplicate group: the delete mark, a video frame, the file's columns and
 * actions, and below them optional media facts and match details. The widgets are built once and
 * bind() fills them, so a row can be bound again to another file. Clicks leave the row as signals
 * carrying the bound file; the row itself deletes and opens nothing. heightFor() gives the height
 * a row needs without building one, so it has to follow the same conditions as bind().
 */
#include "gui/results/GroupFileRow.h"

#include "detection/DuplicateGroup.h"
#include "gui/results/DeleteMarkBox.h"
#include "gui/results/MatchDetailView.h"
#include "gui/results/PillLabel.h"
#include "gui/results/ResultsTheme.h"
#include "gui/shell/FileRowParts.h"
#include "media/FactsText.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace vizeru {

namespace {

// Indent of the details: the mark, the frame and the gaps after them.
constexpr int kMarginLeft = 16;
// The 10s repeat the spacing of the main line, so a change to that layout has to be made here too
// for the details to stay under the file's columns.
constexpr int kDetailsIndent = kMarginLeft + 22 + 10 + GroupFileRow::kFrameWidth + 10;

} // namespace

int GroupFileRow::heightFor(const DuplicateGroup& group, const QString& path)
{
    // Facts and details are looked up by path just as in bind(). The bottom gap is added only when
    // at least one of them is there; a row with neither is exactly kMainHeight high.
    int extra = 0;
    if (group.facts.contains(path))
        extra += kFactsHeight;
    // A detail with a warning can need a different height, so the presentation is asked for it
    // here.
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
    m_referenceBadge = new PillLabel(main);
    m_referenceBadge->setObjectName(QStringLiteral("referenceLabel"));
    m_referenceBadge->hide();
    line->addWidget(m_referenceBadge, 0, Qt::AlignVCenter);

    m_actions = addFileActions(line, main);
    outer->addWidget(main);

    m_details = new QVBoxLayout;
    m_details->setContentsMargins(kDetailsIndent, 0, 12, 0);
    m_details->setSpacing(0);
    m_facts = new QLabel(this);
    m_facts->setObjectName(QStringLiteral("factsLabel"));
    // The text is HTML built in refreshFacts(), which escapes each piece before it goes in.
    m_facts->setTextFormat(Qt::RichText);
    m_facts->setFixedHeight(kFactsHeight);
    m_facts->setProperty("role", QStringLiteral("muted"));
    m_facts->hide();
    m_details->addWidget(m_facts);
    outer->addLayout(m_details);
    outer->addStretch(1);

    // clicked comes from the user and not from setChecked(), so setMarked() and bind() change the
    // box without sending markToggled. The path is read from m_file at the time of the click,
    // which makes it right after a new bind() as well.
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
    // Adds views until the index exists. They are kept for later binds, and bind() hides the ones
    // it does not need.
    while (m_detailViews.size() <= index) {
        auto* view = new MatchDetailView(this);
        m_details->addWidget(view);
        m_detailViews.append(view);
    }
    return m_detailViews.at(index);
}

void GroupFileRow::bind(const DuplicateGroup& group, int fileIndex, bool marked, bool lastInGroup,
                        bool reference)
{
    // fileIndex must be valid for group.files. The frame is not touched in this method; it changes
    // only through setFrame().
    m_file = group.files.at(fileIndex);
    m_last = lastInGroup;
    // Has to be stored before setMarked() below, which reads it.
    m_reference = reference;
    showFile(m_columns, m_file);
    m_mark->setAccessibleName(m_file.name);
    // A reference copy is kept whatever the marks say.
    m_mark->setEnabled(!reference);
    m_actions.remove->setEnabled(!reference);
    m_referenceBadge->setVisible(reference);
    setMarked(marked && !reference);

    m_factsPieces.clear();
    m_factsPlain.clear();
    if (const auto it = group.facts.constFind(m_file.path); it != group.facts.constEnd()) {
        // The facts are rated against the group's files that have facts themselves, this one
        // included; files without any are left out.
        QList<std::pair<MediaFacts, qint64>> members;
        for (const VideoFile& f : group.files)
            if (const auto other = group.facts.constFind(f.path); other != group.facts.constEnd())
                members.append({*other, f.size});
        QStringList plain;
        for (const FactPiece& piece : factPieces(*it, m_file.size, members)) {
            m_factsPieces.append({piece.text, piece.best});
            plain.append(piece.text);
        }
        m_factsPlain = plain.join(QStringLiteral(" \u00B7 "));
        // The empty text is a placeholder that refreshFacts() replaces with the words, so a
        // language change needs no new bind().
        if (!it->audioTrack)
            m_factsPieces.append({QString(), false}); // "no sound", in the current language
    }
    m_modifiedText =
        QLocale().toString(QDateTime::fromMSecsSinceEpoch(m_file.modifiedMs()), QLocale::ShortFormat);
    m_facts->setVisible(group.facts.contains(m_file.path));
    refreshFacts();

    // A file has at most one detail, so shown ends as 0 or 1 and the loop hides every view after
    // that.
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
    // Set before refreshIcons(), which draws the tile only while there is no frame. A null frame
    // after a real one thus brings the tile back.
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
    // Reference copies refuse the mark here too, so a direct call cannot mark one. "Keep" is the
    // opposite of the mark and stays visible for them.
    marked = marked && !m_reference;
    m_mark->setChecked(marked);
    m_keep->setVisible(!marked);
}

void GroupFileRow::refreshFacts()
{
    // A row without facts has nothing to build. Visibility alone does not decide, because
    // isVisible() is also false while a parent is hidden, and facts bound then still need their
    // text.
    if (!m_facts->isVisible() && m_factsPieces.isEmpty())
        return;
    const ThemeColors& c = themeColorsOf(this);
    QStringList parts;
    QStringList spoken;
    for (const auto& [text, best] : std::as_const(m_factsPieces)) {
        const QString shown = text.isEmpty() ? tr("no sound") : text;
        // The best value is shown by colour and weight alone, so the accessible description says
        // it in words.
        spoken.append(best ? tr("%1 (best in group)").arg(shown) : shown);
        parts.append(best ? QStringLiteral("<span style=\"color:%1; font-weight:600\">%2</span>")
                                .arg(legibleOn(c.success, c.surface).name(), shown.toHtmlEscaped())
                          : shown.toHtmlEscaped());
    }
    m_facts->setText(QStringLiteral("<span style=\"color:%1\">%2</span>")
                         .arg(c.textMuted.name(), parts.join(QStringLiteral(" \u00B7 "))));
    m_facts->setAccessibleName(tr("Video facts"));
    m_facts->setAccessibleDescription(spoken.join(QStringLiteral(", ")));
    m_facts->setToolTip(tr("Modified: %1").arg(m_modifiedText));
}

bool GroupFileRow::isMarked() const
{
    return m_mark->isChecked();
}

void GroupFileRow::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    // Only the action texts depend on this, and retranslate() sets them again with the new value.
    m_compact = compact;
    retranslate();
}

QList<MatchDetailView*> GroupFileRow::detailViews() const
{
    // Leaves out the views that are kept but hidden.
    return m_detailViews.mid(0, m_shownDetails);
}

void GroupFileRow::retranslate()
{
    m_keep->setText(tr("Keep"));
    m_referenceBadge->setText(tr("Reference"));
    m_referenceBadge->setToolTip(tr("In a reference folder: never marked, never deleted"));
    // "no sound", "best in group" and the tooltip are translated when the facts are built, so they
    // are built again here.
    refreshFacts();
    setFileActionTexts(m_actions, tr("Open Video"), tr("Open Folder"), tr("Delete"), m_compact);
    retranslateFrame();
}

void GroupFileRow::refreshIcons()
{
    const ThemeColors& c = themeColorsOf(this);
    setFileActionIcons(m_actions, legibleOn(c.primary, c.surface), legibleOn(c.secondary, c.surface),
                       legibleOn(c.error, c.surface));
    // A real frame must survive a palette change, so only the placeholder tile is drawn again.
    if (!m_hasFrame)
        m_icon->setPixmap(videoTile(32, c.primary, devicePixelRatioF()));
    m_referenceBadge->setColor(legibleOn(c.primary, c.surface));
}

void GroupFileRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange) {
        // The facts carry their colours inside the HTML, so a new palette reaches them only when
        // the text is built again.
        refreshIcons();
        refreshFacts();
    }
    QWidget::changeEvent(event);
}

void GroupFileRow::paintEvent(QPaintEvent*)
{
    // The divider separates a row from the next one in its group, so the last row draws none.
    if (m_last)
        return;
    QPainter painter(this);
    // Starts at the row's left margin and ends 12 px before the right edge, in line with the main
    // row's margins.
    painter.fillRect(QRect(kMarginLeft, height() - 1, width() - kMarginLeft - 12, 1),
                     themeColorsOf(this).divider);
}

} // namespace vizeru
