/*
 * Shows a page with a header, "Back" and a single card saying that duplicate detection is not
 * available.
 */
#include "gui/shell/PlaceholderPage.h"

#include "gui/shell/SectionCard.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vizeru {

PlaceholderPage::PlaceholderPage(Application& app, QWidget* parent) : Page(app, parent)
{
    setObjectName(QStringLiteral("detectionPlaceholderPage"));
    addHeader(true);
    m_card = new SectionCard(IconKind::copy, content());
    m_text = new QLabel(m_card);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setObjectName(QStringLiteral("placeholderLabel"));
    m_text->setProperty("role", QStringLiteral("muted"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setMinimumHeight(120);
    m_card->contentLayout()->addWidget(m_text);
    contentLayout()->addWidget(m_card);
    contentLayout()->addStretch(1);
    // Comes last because it writes to the card and the label created above. Page calls it again on
    // a language change, so texts belong there and not in the constructor.
    retranslate();
}

void PlaceholderPage::retranslate()
{
    m_card->setTitle(tr("Detect Duplicates"));
    m_text->setText(tr("Duplicate detection is not available in this build yet."));
}

} // namespace vizeru
