#pragma once

#include <QAbstractButton>

namespace vizeru {

// A compact on/off switch: a real checkable button, painted as a track with a knob.
class ToggleSwitch final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

} // namespace vizeru
