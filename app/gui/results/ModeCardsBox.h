#pragma once

#include "detection/DetectionMethod.h"

#include <QWidget>

namespace vizeru {

class ModeCard;

// One card per registered method, in registry order. From 700 px of width on: two cards
// side by side per row, a last card without a partner alone and centred at half the width;
// below that one column. Rows and columns are 12 px apart.
class ModeCardsBox final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideWidth = 700;
    static constexpr int kSpacing = 12;

    explicit ModeCardsBox(const MethodRegistry& methods, QWidget* parent = nullptr);

    ModeCard* card(DuplicateMode mode) const;
    const QList<ModeCard*>& cards() const { return m_cards; }
    bool isWide() const { return width() >= kWideWidth; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void modeClicked(vizeru::DuplicateMode mode);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Lays the cards out for a width; returns the height used. apply = false only measures.
    int arrange(int width, bool apply) const;

    QList<ModeCard*> m_cards;
};

} // namespace vizeru
