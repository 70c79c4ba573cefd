/*
 * Lays out one card for each registered method, in one column when narrow and in pairs when wide,
 * and passes their clicks on with the method's mode. arrange() holds all the geometry: with apply
 * off it only measures for the size hints, with apply on it also moves the cards, so both give the
 * same height for a width.
 */
#include "gui/results/ModeCardsBox.h"

#include "gui/results/ModeCard.h"

#include <QEvent>

namespace vizeru {

ModeCardsBox::ModeCardsBox(const MethodRegistry& methods, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("modeCardsBox"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const DetectionMethod& method : methods.methods()) {
        const DuplicateMode mode = method.mode;
        auto* card = new ModeCard(method, this);
        connect(card, &ModeCard::clicked, this, [this, mode] { emit modeClicked(mode); });
        m_cards.append(card);
    }
}

// Gives null for a mode that has no card in the box.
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
    // The box has no layout object, so the cards stay where they are unless arrange() moves them.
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
        // Takes off the spacing added after the last card; with no cards, qMax keeps the result at
        // 0.
        return qMax(0, y - kSpacing);
    }
    const int half = (width - kSpacing) / 2;
    // Measured from the right edge, so the second card ends exactly there and an odd pixel goes
    // into the gap.
    const int right = width - half;
    qsizetype i = 0;
    for (; i + 1 < m_cards.size(); i += 2) {
        ModeCard* a = m_cards[i];
        ModeCard* b = m_cards[i + 1];
        // Both cards of a pair get the height of the taller one.
        const int h = qMax(a->heightForWidth(half), b->heightForWidth(half));
        place(a, 0, y, half, h);
        place(b, right, y, half, h);
        y += h + kSpacing;
    }
    if (i == m_cards.size())
        return qMax(0, y - kSpacing);
    // Space, card and space in the proportion 1 : 2 : 1.
    ModeCard* last = m_cards[i];
    // A single card left over is centred: at a width of 1000 it is 500 wide and starts at 250.
    const int lastWidth = width / 2;
    const int h = last->heightForWidth(lastWidth);
    place(last, (width - lastWidth) / 2, y, lastWidth, h);
    return y + h;
}

} // namespace vizeru
