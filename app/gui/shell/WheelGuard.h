#pragma once

#include <QObject>

class QWidget;

namespace vizeru {

// Keeps a slider or spin box inside a scrolling page from taking the mouse wheel until it has
// the focus (a click, or Tab): scrolling the page over it passes the wheel on to the page
// and never changes a value by accident.
class WheelGuard final : public QObject
{
    Q_OBJECT
public:
    // Guards one control (the guard lives as long as the control).
    static void protect(QWidget* control);
    // Guards every slider and spin box below root, root included.
    static void protectAll(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelGuard(QWidget* control);
};

} // namespace vizeru
