/*
 * Lays out the header card as a title block and a group of controls that sit side by side or
 * stacked, depending on the width. The constructor builds both parts once; after that, resizeEvent
 * watches the width and applyMode rearranges the same widgets. The texts are set apart from the
 * construction, so that a language change can set them again.
 */
#include "gui/shell/AppHeader.h"

#include "gui/shell/GradientWidgets.h"
#include "gui/shell/HeaderControls.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QResizeEvent>

namespace vizeru {

AppHeader::AppHeader(Application& app, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("appHeader"));
    setProperty("card", true);

    auto* titleRow = new QWidget(this);
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(14);
    titleLayout->addWidget(new GradientIcon(IconKind::logo, 32, titleRow), 0, Qt::AlignTop);
    auto* block = new QVBoxLayout;
    block->setSpacing(2);
    m_title = new GradientLabel(titleRow);
    m_title->setObjectName(QStringLiteral("appTitleLabel"));
    m_title->setProperty("role", QStringLiteral("pageTitle"));
    m_subtitle = new QLabel(titleRow);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setObjectName(QStringLiteral("appSubtitleLabel"));
    m_subtitle->setProperty("role", QStringLiteral("muted"));
    m_subtitle->setWordWrap(true);
    m_credit = new QLabel(titleRow);
    m_credit->setTextFormat(Qt::PlainText);
    m_credit->setObjectName(QStringLiteral("appCreditLabel"));
    m_credit->setProperty("role", QStringLiteral("credit"));
    block->addWidget(m_title);
    block->addWidget(m_subtitle);
    block->addWidget(m_credit);
    titleLayout->addLayout(block, 1);

    m_controls = new HeaderControls(app, this);

    // A QBoxLayout can change direction in place, so switching modes needs no widget to be removed
    // or added again.
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(20, 16, 20, 16);
    m_layout->setSpacing(16);
    // Stretch 1 against 0 gives the title row the spare width.
    m_layout->addWidget(titleRow, 1);
    m_layout->addWidget(m_controls, 0);
    applyMode(true);
    retranslate();
}

void AppHeader::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QFrame::changeEvent(event);
}

void AppHeader::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const bool wide = event->size().width() >= kWideWidth;
    // Rearranges only when the threshold is crossed: going from 800 to 760 changes nothing, 759
    // stacks the parts.
    if (wide != m_wide)
        applyMode(wide);
}

void AppHeader::applyMode(bool wide)
{
    m_wide = wide;
    m_layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The alignment has to follow the direction: right and centred beside the title, left and at
    // the top below it.
    m_layout->setAlignment(m_controls,
                           wide ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignTop);
    m_controls->setTrailing(wide);
}

void AppHeader::retranslate()
{
    m_title->setText(tr("Vantrel Vizeru"));
    m_subtitle->setText(tr("Scan, organize, and deduplicate your video files"));
    m_credit->setText(tr("Made by the Vantrel team"));
}

} // namespace vizeru
