/*
 * Keeps a copy of the remembered decisions and shows them as a heading line with a count, plus an
 * indented list of one row per decision that can be folded away. New data comes in through
 * showEntries, which rebuilds the rows and then sets every text. Clicks on the forget buttons
 * leave the stored entries untouched and only go out as signals, so the display changes once
 * showEntries is called again. The list is visible only when it is both unfolded and non-empty.
 */
#include "gui/results/NotDuplicatesBox.h"

#include "gui/shell/FlowLayout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vizeru {

NotDuplicatesBox::NotDuplicatesBox(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("notDuplicatesBox"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);

    // The heading, count and two buttons share a flow layout, so they can wrap onto further lines
    // when the box is narrow.
    auto* line = new QWidget(this);
    auto* flow = new FlowLayout(8, 6, line);
    flow->setContentsMargins(0, 0, 0, 0);
    m_heading = new QLabel(line);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_summary = new QLabel(line);
    m_summary->setObjectName(QStringLiteral("notDuplicatesSummaryLabel"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setProperty("role", QStringLiteral("muted"));
    m_toggle = new QPushButton(line);
    m_toggle->setObjectName(QStringLiteral("showNotDuplicatesButton"));
    m_toggle->setProperty("variant", QStringLiteral("text"));
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_forgetAll = new QPushButton(line);
    m_forgetAll->setObjectName(QStringLiteral("forgetAllNotDuplicatesButton"));
    m_forgetAll->setProperty("variant", QStringLiteral("text"));
    m_forgetAll->setCursor(Qt::PointingHandCursor);
    flow->addWidget(m_heading);
    flow->addWidget(m_summary);
    flow->addWidget(m_toggle);
    flow->addWidget(m_forgetAll);
    outer->addWidget(line);

    // The list starts hidden to match m_listShown, which is false at first.
    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("notDuplicatesList"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(12, 0, 0, 0);
    m_listLayout->setSpacing(2);
    m_list->hide();
    outer->addWidget(m_list);

    connect(m_toggle, &QPushButton::clicked, this, [this] { setListShown(!m_listShown); });
    // The clicked signal carries a checked flag, which the parameterless signal simply drops.
    connect(m_forgetAll, &QPushButton::clicked, this, &NotDuplicatesBox::forgetAllRequested);
    // Has to come after all the widgets exist, since it touches each of them. With no entries yet
    // it also hides both buttons.
    retranslate();
}

// The order matters: rebuildList reads the new m_entries, and the buttons it creates have no text
// until retranslate fills them in.
void NotDuplicatesBox::showEntries(const QList<Entry>& entries)
{
    m_entries = entries;
    rebuildList();
    retranslate();
}

// The wish is stored even while there are no entries, so a list unfolded when empty appears as
// soon as showEntries brings some.
void NotDuplicatesBox::setListShown(bool shown)
{
    m_listShown = shown;
    m_list->setVisible(shown && !m_entries.isEmpty());
    retranslate();
}

void NotDuplicatesBox::rebuildList()
{
    // Later: the button being clicked may be among them.
    for (QPushButton* b : std::as_const(m_forgetButtons)) {
        QWidget* row = b->parentWidget();
        m_listLayout->removeWidget(row);
        // Deletion waits for the event loop, so the old row is taken out of the layout and hidden
        // now; otherwise it could still be seen beside the new rows.
        row->hide();
        row->deleteLater();
    }
    // The pointers must go before the new rows are added, as position i in this list has to mean
    // entry i.
    m_forgetButtons.clear();
    for (int i = 0; i < m_entries.size(); ++i) {
        auto* row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("notDuplicatesEntry"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* text = new QLabel(row);
        text->setTextFormat(Qt::PlainText);
        text->setObjectName(QStringLiteral("notDuplicatesEntryLabel"));
        text->setText(m_entries[i].files + QStringLiteral("  ·  ") + m_entries[i].detail);
        text->setToolTip(m_entries[i].paths);
        text->setWordWrap(true);
        auto* forget = new QPushButton(row);
        forget->setObjectName(QStringLiteral("forgetNotDuplicatesButton"));
        forget->setProperty("variant", QStringLiteral("flat"));
        forget->setCursor(Qt::PointingHandCursor);
        // The index is captured by value and holds because the rows are rebuilt whenever the
        // entries are replaced. With three entries, the button of the second row emits
        // forgetRequested(1).
        connect(forget, &QPushButton::clicked, this, [this, i] { emit forgetRequested(i); });
        line->addWidget(text, 1);
        line->addWidget(forget, 0, Qt::AlignVCenter);
        m_listLayout->addWidget(row);
        m_forgetButtons.append(forget);
    }
    m_list->setVisible(m_listShown && !m_entries.isEmpty());
}

void NotDuplicatesBox::retranslate()
{
    m_heading->setText(tr("Not duplicates:"));
    m_summary->setText(m_entries.isEmpty() ? tr("no decision remembered")
                                           : tr("%1 decision(s) remembered").arg(m_entries.size()));
    m_toggle->setText(m_listShown ? tr("Hide") : tr("Show"));
    m_toggle->setAccessibleName(m_listShown ? tr("Hide the remembered decisions")
                                            : tr("Show the remembered decisions"));
    m_toggle->setVisible(!m_entries.isEmpty());
    m_forgetAll->setText(tr("Forget All"));
    m_forgetAll->setAccessibleName(tr("Forget all remembered decisions"));
    m_forgetAll->setVisible(!m_entries.isEmpty());
    // Both lists have the same length after rebuildList; the double bound keeps i within each of
    // them.
    for (int i = 0; i < m_forgetButtons.size() && i < m_entries.size(); ++i) {
        m_forgetButtons[i]->setText(tr("Forget"));
        m_forgetButtons[i]->setAccessibleName(tr("Forget the decision about %1").arg(m_entries[i].files));
    }
}

// Texts set from code don't follow a language switch by themselves, so they are set again here,
// including those of the existing rows.
void NotDuplicatesBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace vizeru
