/*
 * Shows two members of a duplicate group next to each other. A pick in either combo box leads to
 * choose, which runs showFacts, refreshMarks, loadFrames and retranslate; showFacts goes first
 * because it works out the moments and the match offset that the frames and texts rely on. Frames
 * are made by a background task and come back one at a time through frameArrived, which uses a
 * generation number to drop those of an earlier pick. Marks are not stored here: the dialog asks
 * for them through callbacks, emits markRequested and then reads the result back.
 */
#include "gui/results/CompareDialog.h"

#include "common/FileSize.h"
#include "gui/results/ResultsTheme.h"
#include "gui/shell/Application.h"
#include "media/ContainerFacts.h"
#include "media/FactsText.h"
#include "thumbnails/ThumbnailPool.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vizeru {

namespace {

// The facts compared, in the order of the rows (English source texts, context
// vizeru::CompareDialog).
enum class Fact
{
    name,
    folder,
    size,
    modified,
    resolution,
    duration,
    codec,
    bitRate,
    frameRate,
    sound,
};
// Row i of m_rows shows kFacts[i]; showFacts and retranslate both index the two side by side. A
// new fact therefore needs an entry here as well as in the enum, and a case in factLabel and
// factText.
constexpr Fact kFacts[] = {Fact::name,     Fact::folder, Fact::size,    Fact::modified,  Fact::resolution,
                           Fact::duration, Fact::codec,  Fact::bitRate, Fact::frameRate, Fact::sound};

// Returns the untranslated source text. QT_TRANSLATE_NOOP just marks it for extraction;
// retranslate looks it up at run time under the same context, so the context string here and there
// must stay equal.
const char* factLabel(Fact fact)
{
    switch (fact) {
    case Fact::name:
        return QT_TRANSLATE_NOOP("vizeru::CompareDialog", "Name");
    case Fact::folder:
        return QT_TRANSLATE_NOOP("vizeru::CompareDialog", "Folder");
    case Fact::size:
        return QT_TRANSLATE_NOOP("vizeru::CompareDialog", "Size");
    case Fact::modified:
        return QT_TRANSLATE_NOOP("vizeru::CompareDialog", "Modified");
    case Fact::resolution:
        return QT_TRANSLATE_NOOP("vizeru::CompareDialog", "Resolution");
    case Fact::duration:
        return QT_TRANSLATE_NOOP("vizeru::CompareDialog", "Length");
    case Fact::codec:
        return QT_TRANSLATE_NOOP("vizeru::CompareDialog", "Video codec");
    case Fact::bitRate:
        return QT_TRANSLATE_NOOP("vizeru::CompareDialog", "Bit rate");
    case Fact::frameRate:
        return QT_TRANSLATE_NOOP("vizeru::CompareDialog", "Frame rate");
    case Fact::sound:
        return QT_TRANSLATE_NOOP("vizeru::CompareDialog", "Sound");
    }
    // Reached only by a value outside the enum. The switch has no default case, so compilers that
    // check for it can warn about a fact without a label.
    return "";
}

// The fact of a file as its row shows it; empty when unknown. Sizes are compared in bytes.
QString factText(Fact fact, const VideoFile& file, const std::optional<MediaFacts>& facts)
{
    // Two files count as different on a fact when these texts differ, so the precision of the text
    // is the precision of the comparison.
    switch (fact) {
    case Fact::name:
        return file.name;
    case Fact::folder:
        return QFileInfo(file.path).path();
    case Fact::size:
        // The exact byte count follows the rounded size, so two files whose sizes round to the
        // same text still show up as different.
        return formatFileSize(file.size) + QStringLiteral(" (") + QString::number(file.size) +
               QStringLiteral(" B)");
    case Fact::modified:
        // Shown to the second: modification times that differ by less, within the same second,
        // read as equal.
        return QDateTime::fromMSecsSinceEpoch(file.modifiedMs())
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Fact::resolution:
        return facts ? resolutionText(facts->width, facts->height) : QString();
    case Fact::duration:
        // Facts may be known while the length is not, hence the two checks before the value is
        // read.
        return facts && facts->durationMs ? durationText(*facts->durationMs) : QString();
    case Fact::codec:
        return facts && !facts->videoCodec.isEmpty() ? codecDisplayName(facts->videoCodec) : QString();
    case Fact::bitRate:
        return facts ? bitRateText(overallBitRate(file.size, facts->durationMs)) : QString();
    case Fact::frameRate:
        return facts ? frameRateText(facts->frameRate) : QString();
    case Fact::sound:
        return facts ? audioText(*facts) : QString();
    }
    return {};
}

// Adds a tenth of a second to the duration text. For 12345 ms, tenths is 123 and the digit added
// is 3; the rest is cut off, not rounded.
QString momentText(qint64 ms)
{
    const qint64 tenths = ms / 100;
    return durationText(ms) + QStringLiteral(".") + QString::number(tenths % 10);
}

} // namespace

// The group is copied into m_group, so later edits to the page's list do not change what is
// compared here. Widgets are created without their contents, and the call to choose at the end
// fills them in; whatever choose touches has to exist by then.
CompareDialog::CompareDialog(Application& app, const DuplicateGroup& group, int groupIndex, Marks marks,
                             QWidget* parent)
    : QDialog(parent), m_app(app), m_group(group), m_groupIndex(groupIndex), m_marks(std::move(marks))
{
    setObjectName(QStringLiteral("compareDialog"));
    // Closing the dialog also deletes it, so whoever opened it must hold it through a pointer that
    // notices the deletion. The destructor then stops the frame task.
    setAttribute(Qt::WA_DeleteOnClose);
    // The page stays usable behind the dialog. Marks can therefore change while it is open, which
    // is why refreshMarks is public.
    setModal(false);
    resize(860, 760);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 16);
    outer->setSpacing(12);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setProperty("role", QStringLiteral("sectionTitle"));
    outer->addWidget(m_title);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("compareScrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* body = new QWidget(scroll);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    // Columns are 0 for the fact's name, 1 for the left file, 2 for the difference sign and 3 for
    // the right file. Equal stretch on 1 and 3 keeps the two files equally favoured when the
    // dialog grows.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Pickers: each lists every member of the group.
    int row = 0;
    m_leftHeading = new QLabel(body);
    m_rightHeading = new QLabel(body);
    m_leftPicker = new QComboBox(body);
    m_leftPicker->setObjectName(QStringLiteral("compareLeftPicker"));
    m_rightPicker = new QComboBox(body);
    m_rightPicker->setObjectName(QStringLiteral("compareRightPicker"));
    // Entries are added in the order of m_group.files, so a picker's index is also the index of
    // the file in the group; file() relies on that.
    for (const VideoFile& f : m_group.files) {
        m_leftPicker->addItem(f.name, f.path);
        m_rightPicker->addItem(f.name, f.path);
    }
    // Copies often share a file name, so the full path in the hover text tells the entries apart.
    for (QComboBox* picker : {m_leftPicker, m_rightPicker})
        for (int i = 0; i < picker->count(); ++i)
            picker->setItemData(i, m_group.files[i].path, Qt::ToolTipRole);
    m_leftHeading->setBuddy(m_leftPicker);
    m_rightHeading->setBuddy(m_rightPicker);
    for (QLabel* heading : {m_leftHeading, m_rightHeading}) {
        heading->setTextFormat(Qt::PlainText);
        heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    }
    grid->addWidget(m_leftHeading, row, 1);
    grid->addWidget(m_rightHeading, row, 3);
    ++row;
    grid->addWidget(m_leftPicker, row, 1);
    grid->addWidget(m_rightPicker, row, 3);
    ++row;

    // Facts, one row each.
    for (Fact fact : kFacts) {
        Row r;
        r.name = new QLabel(body);
        r.name->setTextFormat(Qt::PlainText);
        r.name->setProperty("role", QStringLiteral("muted"));
        r.name->setProperty("fact", int(fact));
        r.left = new QLabel(body);
        r.right = new QLabel(body);
        for (QLabel* value : {r.left, r.right}) {
            // Names and paths come from the disk. Plain text keeps one that contains angle
            // brackets from being read as markup.
            value->setTextFormat(Qt::PlainText);
            value->setWordWrap(true);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        r.differs = new QLabel(body);
        r.differs->setTextFormat(Qt::PlainText);
        r.differs->setAlignment(Qt::AlignCenter);
        r.differs->setObjectName(QStringLiteral("factDiffersLabel"));
        grid->addWidget(r.name, row, 0, Qt::AlignTop);
        grid->addWidget(r.left, row, 1, Qt::AlignTop);
        grid->addWidget(r.differs, row, 2, Qt::AlignTop);
        grid->addWidget(r.right, row, 3, Qt::AlignTop);
        m_rows.append(r);
        ++row;
    }

    // Frames at the same moments.
    m_alignment = new QLabel(body);
    m_alignment->setObjectName(QStringLiteral("compareAlignmentLabel"));
    m_alignment->setTextFormat(Qt::PlainText);
    m_alignment->setWordWrap(true);
    m_alignment->setProperty("role", QStringLiteral("muted"));
    grid->addWidget(m_alignment, row++, 0, 1, 4);
    for (int m = 0; m < kMoments; ++m) {
        auto* when = new QLabel(body);
        when->setTextFormat(Qt::PlainText);
        when->setProperty("role", QStringLiteral("muted"));
        m_momentLabels.append(when);
        grid->addWidget(when, row, 0, Qt::AlignTop);
        // Left is appended before right for each moment. frameLabel depends on this order when it
        // computes moment * 2 + side.
        for (int side = 0; side < 2; ++side) {
            auto* frame = new QLabel(body);
            frame->setObjectName(QStringLiteral("compareFrameLabel"));
            frame->setAlignment(Qt::AlignCenter);
            // Reserves 320 by 180 pixels, a 16:9 picture, so the rows do not start at the height
            // of the loading text and jump as frames arrive.
            frame->setMinimumSize(kFrameLongSide, kFrameLongSide * 9 / 16);
            frame->setProperty("role", QStringLiteral("muted"));
            m_frames.append(frame);
            grid->addWidget(frame, row, side == 0 ? 1 : 3);
        }
        ++row;
    }

    // Actions of each side, and Close.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_openLeft = new QPushButton(this);
    m_openLeft->setObjectName(QStringLiteral("compareOpenLeftButton"));
    m_markLeft = new QPushButton(this);
    m_markLeft->setObjectName(QStringLiteral("compareMarkLeftButton"));
    m_openRight = new QPushButton(this);
    m_openRight->setObjectName(QStringLiteral("compareOpenRightButton"));
    m_markRight = new QPushButton(this);
    m_markRight->setObjectName(QStringLiteral("compareMarkRightButton"));
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("compareCloseButton"));
    for (QPushButton* b : {m_openLeft, m_markLeft, m_openRight, m_markRight, m_close})
        b->setCursor(Qt::PointingHandCursor);
    actions->addWidget(m_openLeft);
    actions->addWidget(m_markLeft);
    actions->addStretch(1);
    actions->addWidget(m_openRight);
    actions->addWidget(m_markRight);
    actions->addSpacing(16);
    actions->addWidget(m_close);
    outer->addLayout(actions);

    connect(m_openLeft, &QPushButton::clicked, this, [this] { emit openRequested(file(0).path); });
    connect(m_openRight, &QPushButton::clicked, this, [this] { emit openRequested(file(1).path); });
    // Asks for the opposite of the current mark. The receiver may refuse, so the button is then
    // redrawn from the callbacks and not from what was asked for.
    auto toggle = [this](int side) {
        const QString& path = file(side).path;
        emit markRequested(path, !(m_marks.isMarked && m_marks.isMarked(path)));
        refreshMarks();
    };
    connect(m_markLeft, &QPushButton::clicked, this, [toggle] { toggle(0); });
    connect(m_markRight, &QPushButton::clicked, this, [toggle] { toggle(1); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    auto picked = [this] { choose(m_leftPicker->currentIndex(), m_rightPicker->currentIndex()); };
    // QComboBox::activated is sent for picks by the user and not for setCurrentIndex, so choose
    // can set both pickers without calling itself again.
    connect(m_leftPicker, &QComboBox::activated, this, picked);
    connect(m_rightPicker, &QComboBox::activated, this, picked);

    // Starts with the first two members. For a group of one, min(1, 0) gives 0 and both sides show
    // that file; for an empty group choose returns at once.
    choose(0, std::min<int>(1, int(m_group.files.size()) - 1));
}

// Raises the flag that the frame task checks between frames. A result already posted is harmless,
// because the posted function looks at its QPointer before calling frameArrived.
CompareDialog::~CompareDialog()
{
    if (m_cancel)
        m_cancel->store(true);
}

// Needs a group with at least one file, since at() does not accept an index out of range. Side 0
// is the left, and other values mean the right.
const VideoFile& CompareDialog::file(int side) const
{
    return m_group.files.at(side == 0 ? leftIndex() : rightIndex());
}

int CompareDialog::leftIndex() const
{
    // An empty combo box reports -1, which is raised to 0 here.
    return std::max(0, m_leftPicker->currentIndex());
}

int CompareDialog::rightIndex() const
{
    return std::max(0, m_rightPicker->currentIndex());
}

QLabel* CompareDialog::valueLabel(int row, int side) const
{
    return side == 0 ? m_rows.at(row).left : m_rows.at(row).right;
}

QLabel* CompareDialog::differsLabel(int row) const
{
    return m_rows.at(row).differs;
}

QLabel* CompareDialog::factName(int row) const
{
    return m_rows.at(row).name;
}

QLabel* CompareDialog::frameLabel(int moment, int side) const
{
    return m_frames.at(moment * 2 + side);
}

// Indexes outside the group are clamped to its first or last member, so -1 gives the first file.
// The order of the calls below matters: loadFrames needs the moments set by showFacts, and
// retranslate reads the differences, moments and offset that showFacts leaves behind.
void CompareDialog::choose(int left, int right)
{
    const int n = int(m_group.files.size());
    if (n == 0)
        return;
    m_leftPicker->setCurrentIndex(std::clamp(left, 0, n - 1));
    m_rightPicker->setCurrentIndex(std::clamp(right, 0, n - 1));
    showFacts();
    refreshMarks();
    loadFrames();
    retranslate();
}

// Takes the middle of each of kMoments equal parts. With 80000 ms and four moments that is 80000 *
// 1/8, 3/8, 5/8 and 7/8, or 10000, 30000, 50000 and 70000 ms. An unknown or zero length gives 0
// for each moment, so the list keeps its length.
QList<qint64> CompareDialog::momentsAcross(std::optional<qint64> shorterMs)
{
    QList<qint64> moments;
    // Evenly across, away from the very start and end (black frames, titles).
    for (int m = 0; m < kMoments; ++m)
        moments.append(shorterMs && *shorterMs > 0 ? *shorterMs * (2 * m + 1) / (2 * kMoments) : 0);
    return moments;
}

// Fills the fact rows, then works out the offset and the moments of both sides. It starts no
// loading itself, so it can run again for a palette change without fetching the frames anew.
void CompareDialog::showFacts()
{
    const VideoFile& left = file(0);
    const VideoFile& right = file(1);
    // The contains check keeps a file without facts apart from one with default values, which
    // value() would return for a missing key.
    const std::optional<MediaFacts> lf =
        m_group.facts.contains(left.path) ? std::optional(m_group.facts.value(left.path)) : std::nullopt;
    const std::optional<MediaFacts> rf =
        m_group.facts.contains(right.path) ? std::optional(m_group.facts.value(right.path)) : std::nullopt;
    const ThemeColors& c = themeColorsOf(this);
    for (int i = 0; i < m_rows.size(); ++i) {
        const Fact fact = kFacts[i];
        const QString a = factText(fact, left, lf);
        const QString b = factText(fact, right, rf);
        // Two unknown facts are both empty and count as equal; a known one next to an unknown one
        // counts as different.
        const bool differs = a != b;
        Row& r = m_rows[i];
        r.left->setText(a.isEmpty() ? QStringLiteral("—") : a);
        r.right->setText(b.isEmpty() ? QStringLiteral("—") : b);
        const QString weight = differs ? QStringLiteral("font-weight: 700;") : QString();
        r.left->setStyleSheet(weight);
        r.right->setStyleSheet(weight);
        r.differs->setText(differs ? QStringLiteral("≠") : QString());
        r.differs->setStyleSheet(differs ? QStringLiteral("color: %1; font-weight: 700;").arg(c.error.name())
                                         : QString());
        // Kept on the label so that retranslate can word the hover text and accessible names
        // without comparing again.
        r.left->setProperty("differs", differs);
        r.right->setProperty("differs", differs);
    }

    // The frames: across the shorter file; the other lined up by the match where it was measured.
    const std::optional<qint64> ld = lf ? lf->durationMs : std::nullopt;
    const std::optional<qint64> rd = rf ? rf->durationMs : std::nullopt;
    // When just one length is known it stands in for the shorter; when neither is, the moments
    // fall back to 0.
    std::optional<qint64> shorter = ld && rd ? std::min(*ld, *rd) : (ld ? ld : rd);
    m_offsetSec.reset();
    // The offset may be recorded under either file. Read from the right file's details it runs the
    // other way, so its sign is turned to keep the meaning right minus left.
    if (const MatchDetailPtr d = m_group.details.value(left.path))
        m_offsetSec = d->offsetTo(right.path);
    if (!m_offsetSec)
        if (const MatchDetailPtr d = m_group.details.value(right.path))
            if (const std::optional<double> back = d->offsetTo(left.path))
                m_offsetSec = -*back;
    // With the same file picked on both sides there is nothing to line up, so any offset found is
    // ignored.
    m_alignedByMatch = m_offsetSec.has_value() && left.path != right.path;
    const qint64 offsetMs = m_alignedByMatch ? qint64(std::llround(*m_offsetSec * 1000)) : 0;
    // The moments are spread over the part both files show.
    if (m_alignedByMatch && ld && rd)
        shorter = std::max<qint64>(0, std::min(*ld, *rd - offsetMs) - std::max<qint64>(0, -offsetMs));
    const QList<qint64> across = momentsAcross(shorter);
    m_momentsLeft.clear();
    m_momentsRight.clear();
    // A negative offset means the left file holds material before the right one begins, so the
    // left starts that much later. In the example above the first moment is 6250, giving 11250 on
    // the left and 6250 on the right.
    const qint64 start = m_alignedByMatch ? std::max<qint64>(0, -offsetMs) : 0;
    for (qint64 at : across) {
        const qint64 l = start + at;
        const qint64 r = l + offsetMs;
        // A known length limits the moment to its last millisecond, because a frame asked for at
        // or past the end may not exist. The inner max keeps the upper bound from falling below 0,
        // which std::clamp requires.
        m_momentsLeft.append(ld ? std::clamp<qint64>(l, 0, std::max<qint64>(0, *ld - 1))
                                : std::max<qint64>(0, l));
        m_momentsRight.append(rd ? std::clamp<qint64>(r, 0, std::max<qint64>(0, *rd - 1))
                                 : std::max<qint64>(0, r));
    }
}

// Expects m_momentsLeft and m_momentsRight to match the current picks. The previous task is told
// to stop first, and the new generation makes frameArrived ignore whatever it had already posted.
void CompareDialog::loadFrames()
{
    if (m_cancel)
        m_cancel->store(true);
    const int generation = ++m_generation;
    m_settled = 0;
    for (QLabel* frame : std::as_const(m_frames)) {
        frame->setPixmap(QPixmap());
        frame->setText(tr("Loading..."));
    }
    // The paths and times are copied into the task, so the worker does not read the dialog's
    // members while the user picks other files.
    QList<std::pair<QString, qint64>> wanted; // moment * 2 + side
    for (int m = 0; m < kMoments; ++m) {
        wanted.append({file(0).path, m_momentsLeft.value(m)});
        wanted.append({file(1).path, m_momentsRight.value(m)});
    }
    ThumbnailMaker* maker = &m_app.thumbnailPool().maker();
    TaskThreads* tasks = &m_app.backgroundTasks();
    // The task may outlive the dialog. It only carries this pointer along; the posted function is
    // what tests and uses it.
    const QPointer<CompareDialog> self(this);
    m_cancel = tasks->start([maker, tasks, self, generation, wanted](const std::atomic_bool& cancel) {
        for (int i = 0; i < wanted.size() && !cancel.load(); ++i) {
            const std::optional<QByteArray> jpeg =
                maker->frameAt(wanted[i].first, wanted[i].second, kFrameLongSide, &cancel);
            // A frame that could not be made is sent as empty bytes, so it still counts as settled
            // and its label leaves the loading state. Index 5, for example, is moment 2 on the
            // right side.
            tasks->post([self, generation, i, bytes = jpeg.value_or(QByteArray())] {
                if (self)
                    self->frameArrived(generation, i / 2, i % 2, bytes);
            });
        }
    });
}

void CompareDialog::frameArrived(int generation, int moment, int side, const QByteArray& jpeg)
{
    // A late frame of an earlier pick would otherwise appear under the wrong file and raise the
    // new count.
    if (generation != m_generation)
        return;
    ++m_settled;
    QLabel* frame = frameLabel(moment, side);
    QImage image;
    if (jpeg.isEmpty() || !image.loadFromData(jpeg, "JPEG")) {
        frame->setText(tr("No frame"));
        return;
    }
    frame->setText(QString());
    frame->setPixmap(QPixmap::fromImage(image));
}

// Reads both marks anew from the callbacks. It is called after a click here, and the page can call
// it when its own marks change.
void CompareDialog::refreshMarks()
{
    for (int side = 0; side < 2; ++side) {
        const QString& path = file(side).path;
        QPushButton* button = markButton(side);
        // An unset callback counts as a plain no, so the dialog also works without them.
        const bool reference = m_marks.isReference && m_marks.isReference(path);
        const bool marked = m_marks.isMarked && m_marks.isMarked(path);
        button->setEnabled(!reference);
        button->setText(reference ? tr("Reference copy") : marked ? tr("Unmark") : tr("Mark for Deletion"));
        button->setProperty("variant", marked ? QStringLiteral("danger") : QVariant());
        // A style sheet rule that depends on a property is not evaluated again when the property
        // changes; removing and applying the style makes the new variant visible.
        button->style()->unpolish(button);
        button->style()->polish(button);
        button->setAccessibleName((reference ? tr("Reference copy %1")
                                   : marked  ? tr("Unmark %1")
                                             : tr("Mark %1 for deletion"))
                                      .arg(file(side).name));
    }
}

// Sets the texts that depend on the language or on the picked files, so choose calls it as well as
// a language change. It reads the results of showFacts and must not run before it.
void CompareDialog::retranslate()
{
    setWindowTitle(tr("Compare Files"));
    m_title->setText(tr("Compare Files — Duplicate Group %1").arg(m_groupIndex + 1));
    m_leftHeading->setText(tr("Left file"));
    m_rightHeading->setText(tr("Right file"));
    m_leftPicker->setAccessibleName(tr("Left file"));
    m_rightPicker->setAccessibleName(tr("Right file"));
    for (int i = 0; i < m_rows.size(); ++i) {
        Row& r = m_rows[i];
        const QString name = QCoreApplication::translate("vizeru::CompareDialog", factLabel(kFacts[i]));
        r.name->setText(name);
        const bool differs = r.left->property("differs").toBool();
        r.differs->setToolTip(differs ? tr("The two values differ") : QString());
        r.differs->setAccessibleName(differs ? tr("differs") : QString());
        r.left->setAccessibleName(
            tr("Left file, %1: %2%3").arg(name, r.left->text(), differs ? tr(" (differs)") : QString()));
        r.right->setAccessibleName(
            tr("Right file, %1: %2%3").arg(name, r.right->text(), differs ? tr(" (differs)") : QString()));
    }
    // m_alignedByMatch is set only when m_offsetSec holds a value, so it may be read in these two
    // branches. An offset of -2.5 is worded as 2.5 s earlier, without the sign.
    if (m_alignedByMatch && *m_offsetSec < 0)
        m_alignment->setText(tr("Frames at the same moments, lined up by the match: the right file shows "
                                "them %1 s earlier.")
                                 .arg(QString::number(-*m_offsetSec, 'f', 1)));
    else if (m_alignedByMatch)
        m_alignment->setText(tr("Frames at the same moments, lined up by the match: the right file shows "
                                "them %1 s later.")
                                 .arg(QString::number(*m_offsetSec, 'f', 1)));
    else
        m_alignment->setText(tr("Frames at the same times from the start of each file (this method does not "
                                "measure how the two line up)."));
    // The left file's time stands above the right one's; with an offset the two differ.
    for (int m = 0; m < m_momentLabels.size(); ++m)
        m_momentLabels[m]->setText(momentText(m_momentsLeft.value(m)) + QStringLiteral("\n") +
                                   momentText(m_momentsRight.value(m)));
    for (int m = 0; m < kMoments; ++m)
        for (int side = 0; side < 2; ++side)
            frameLabel(m, side)->setAccessibleName(
                tr("%1 at %2")
                    .arg(file(side).name,
                         momentText(side == 0 ? m_momentsLeft.value(m) : m_momentsRight.value(m))));
    m_openLeft->setText(tr("Open Video"));
    m_openLeft->setAccessibleName(tr("Open Video %1").arg(file(0).name));
    m_openRight->setText(tr("Open Video"));
    m_openRight->setAccessibleName(tr("Open Video %1").arg(file(1).name));
    m_close->setText(tr("Close"));
    refreshMarks();
}

// The colour of the difference sign is written into a style sheet, so a palette change has to set
// it again. The check on m_rows covers an event that arrives before the rows have been built.
void CompareDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange && !m_rows.isEmpty())
        showFacts();
    QDialog::changeEvent(event);
}

} // namespace vizeru
