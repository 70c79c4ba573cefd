#pragma once

#include "gui/shell/Icons.h"

#include <QPushButton>
#include <QTimer>

class QGraphicsDropShadowEffect;

namespace vizeru {

// A primary action: filled with the accent gradient and a soft shadow of its first colour;
// flat grey while disabled. It can show a small spinner in place of its icon.
class AccentButton final : public QPushButton
{
    Q_OBJECT
public:
    explicit AccentButton(IconKind icon, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshLook();

    IconKind m_icon;
    QGraphicsDropShadowEffect* m_shadow;
    QTimer m_spin;
    int m_angle = 0;
    bool m_busy = false;
};

} // namespace vizeru
