/*
 * Builds a title row above a framed card; callers fill the card through its content layout and the
 * row through addTrailing.
 */
#include "gui/shell/SectionCard.h"

#include "gui/shell/GradientWidgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vizeru {

SectionCard::SectionCard(IconKind icon, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_titleRow = new QHBoxLayout;
    m_titleRow->setSpacing(8);
    m_titleRow->setContentsMargins(4, 0, 0, 0);
    m_titleRow->addWidget(new GradientIcon(icon, 20, this));
    m_title = new GradientLabel(this);
    m_title->setProperty("role", QStringLiteral("sectionTitle"));
    m_title->setObjectName(QStringLiteral("sectionTitleLabel"));
    // Stretch 1 gives the title the spare width, which pushes trailing widgets to the right edge.
    m_titleRow->addWidget(m_title, 1);
    layout->addLayout(m_titleRow);

    m_card = new QFrame(this);
    // Matched by the application style sheet's rule for QFrame[card="true"], which draws the
    // surface, border and corners.
    m_card->setProperty("card", true);
    m_content = new QVBoxLayout(m_card);
    m_content->setContentsMargins(20, 20, 20, 20);
    m_content->setSpacing(14);
    layout->addWidget(m_card);
}

void SectionCard::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString SectionCard::title() const
{
    return m_title->text();
}

// Several widgets stand left to right in the order of the calls.
void SectionCard::addTrailing(QWidget* widget)
{
    m_titleRow->addWidget(widget, 0, Qt::AlignVCenter);
}

} // namespace vizeru
