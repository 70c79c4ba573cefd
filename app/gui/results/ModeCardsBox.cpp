#include "gui/results/ModeCardsBox.h"

#include "gui/results/ModeCard.h"

#include <QEvent>

namespace vizeru {

ModeCardsBox::ModeCardsBox(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("modeCardsBox"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (DuplicateMode mode : allDuplicateModes()) {
        auto* card = new ModeCard(mode, this);
        connect(card, &ModeCard::clicked, this, [this, mode] { emit modeClicked(mode); });
        m_cards.append(card);
    }
}

ModeCard* ModeCardsBox::card(DuplicateMode mode) const
{
    for (ModeCard* c : m_cards)
        if (c->mode() == mode)
            return c;
    return nullptr;
}

int ModeCardsBox::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize ModeCardsBox::sizeHint() const
{
    const int w = qMax(width(), kWideWidth);
    return {w, arrange(w, false)};
}

QSize ModeCardsBox::minimumSizeHint() const
{
    // The height follows the width (heightForWidth); a minimum taken at a narrow width would
    // leave a gap under the page wherever the box is wider.
    return {240, 0};
}

void ModeCardsBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

bool ModeCardsBox::event(QEvent* event)
{
    // A card whose text changed needs another height: tell the parent layout.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(event);
}

int ModeCardsBox::arrange(int width, bool apply) const
{
    auto place = [apply](ModeCard* card, int x, int y, int w, int h) {
        if (apply)
            card->setGeometry(x, y, w, h);
    };
    int y = 0;
    if (width < kWideWidth) {
        for (ModeCard* card : m_cards) {
            const int h = card->heightForWidth(width);
            place(card, 0, y, width, h);
            y += h + kSpacing;
        }
        return qMax(0, y - kSpacing);
    }
    const int half = (width - kSpacing) / 2;
    const int right = width - half;
    auto pair = [&](DuplicateMode left, DuplicateMode second) {
        ModeCard* a = card(left);
        ModeCard* b = card(second);
        const int h = qMax(a->heightForWidth(half), b->heightForWidth(half));
        place(a, 0, y, half, h);
        place(b, right, y, half, h);
        y += h + kSpacing;
    };
    pair(DuplicateMode::sizeMatch, DuplicateMode::hashMatch);
    pair(DuplicateMode::audioMatch, DuplicateMode::videoTmkPdqf);
    // Space, card and space in the proportion 1 : 2 : 1.
    ModeCard* clip = card(DuplicateMode::clipMatch);
    const int clipWidth = width / 2;
    const int h = clip->heightForWidth(clipWidth);
    place(clip, (width - clipWidth) / 2, y, clipWidth, h);
    return y + h;
}

} // namespace vizeru
