#pragma once

#include "gui/shell/Icons.h"

#include <QPushButton>

namespace vizeru {

// A summary action filled with a two-colour gradient, white text and a soft shadow; drawn at
// 45 % opacity while disabled.
class GradientActionButton final : public QPushButton
{
    Q_OBJECT
public:
    static constexpr qreal kDisabledOpacity = 0.45;

    GradientActionButton(IconKind icon, const QColor& start, const QColor& end, QWidget* parent = nullptr);

    // The opacity the button is drawn with (for tests).
    qreal drawnOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshEffect();
    QFont buttonFont() const;

    IconKind m_icon;
    QColor m_start;
    QColor m_end;
};

} // namespace vizeru
