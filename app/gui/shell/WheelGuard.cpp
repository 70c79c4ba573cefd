#include "gui/shell/WheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

namespace vizeru {

WheelGuard::WheelGuard(QWidget* control) : QObject(control)
{
    setObjectName(QStringLiteral("wheelGuard"));
    // A wheel over the control must not give it the focus either (spin boxes and their line
    // edit ask for that).
    QList<QWidget*> parts = control->findChildren<QWidget*>();
    parts.prepend(control);
    for (QWidget* part : std::as_const(parts))
        if ((part->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            part->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(this);
}

void WheelGuard::protect(QWidget* control)
{
    if (!control || control->findChild<WheelGuard*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new WheelGuard(control);
}

namespace {

// Scroll bars are how the page scrolls: they keep the wheel.
bool holdsAValue(QWidget* w)
{
    return (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w)) ||
           qobject_cast<QAbstractSpinBox*>(w);
}

} // namespace

void WheelGuard::protectAll(QWidget* root)
{
    if (!root)
        return;
    if (holdsAValue(root))
        protect(root);
    for (QWidget* w : root->findChildren<QWidget*>())
        if (holdsAValue(w))
            protect(w);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    auto* control = static_cast<QWidget*>(watched);
    if (control->hasFocus())
        return false;
    // Left unaccepted, the application hands the wheel to the parent: the page scrolls.
    event->ignore();
    return true;
}

} // namespace vizeru
