#pragma once

#include <QObject>

class QAbstractScrollArea;

namespace vizeru {

// Demo mode: switches the scrollbars of every scrolling area off, including areas created
// while it is on, and restores each area's own policies afterwards. Wheel and trackpad
// scrolling keep working because the hidden bars still take the events.
class ScrollBarHider final : public QObject
{
    Q_OBJECT
public:
    explicit ScrollBarHider(QObject* parent = nullptr) : QObject(parent) {}
    ~ScrollBarHider() override;

    void setActive(bool active);
    bool isActive() const { return m_active; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void hide(QAbstractScrollArea* area);
    static void restore(QAbstractScrollArea* area);

    bool m_active = false;
};

} // namespace vizeru
