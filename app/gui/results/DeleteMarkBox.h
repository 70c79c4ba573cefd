#pragma once

#include <QCheckBox>

namespace vizeru {

// The check box that marks a file for deletion: a rounded square, red with a white tick
// while checked.
class DeleteMarkBox final : public QCheckBox
{
    Q_OBJECT
public:
    explicit DeleteMarkBox(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {22, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

} // namespace vizeru
