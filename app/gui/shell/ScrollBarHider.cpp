/*
 * Switches scrollbars off across the application and back on. setActive sweeps the widgets that
 * exist at that moment, and an application-wide event filter catches areas polished or shown
 * later. Each area carries its former policies itself as dynamic properties, which hide writes and
 * restore reads and clears.
 */
#include "gui/shell/ScrollBarHider.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>

namespace vizeru {

namespace {
const char* const kVertical = "vizeruVerticalPolicy";
const char* const kHorizontal = "vizeruHorizontalPolicy";
} // namespace

ScrollBarHider::~ScrollBarHider()
{
    // Puts the policies back if the hiding is still on; otherwise setActive returns at once.
    setActive(false);
}

void ScrollBarHider::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* w : widgets) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            active ? hide(area) : restore(area);
    }
}

bool ScrollBarHider::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(watched))
            hide(area);
    }
    return QObject::eventFilter(watched, event);
}

void ScrollBarHider::hide(QAbstractScrollArea* area)
{
    // The vertical property doubles as the mark of a hidden area. Polish and Show can both reach
    // the same area, and a second save would store AlwaysOff as its own policy.
    if (!area->property(kVertical).isValid()) {
        area->setProperty(kVertical, int(area->verticalScrollBarPolicy()));
        area->setProperty(kHorizontal, int(area->horizontalScrollBarPolicy()));
    }
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ScrollBarHider::restore(QAbstractScrollArea* area)
{
    const QVariant vertical = area->property(kVertical);
    if (!vertical.isValid())
        return;
    area->setVerticalScrollBarPolicy(Qt::ScrollBarPolicy(vertical.toInt()));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarPolicy(area->property(kHorizontal).toInt()));
    // An invalid QVariant removes a dynamic property, so the next hide saves the policies afresh.
    area->setProperty(kVertical, QVariant());
    area->setProperty(kHorizontal, QVariant());
}

} // namespace vizeru
