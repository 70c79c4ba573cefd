#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace vizeru {

class FocusRingFrame;

// Draws a ring around whichever control has the keyboard focus, in every window of the
// application: the style sheet cannot give every control (painted switches and cards
// included) a frame of its own. A focus that came from a mouse click shows no ring.
class FocusRing final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kGap = 1;   // between the control and the ring
    static constexpr int kWidth = 2; // of the ring's line

    explicit FocusRing(QObject* parent = nullptr);
    ~FocusRing() override;

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    // The control the ring is drawn around, if one is.
    QWidget* target() const { return m_target; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* target);
    void place();

    QColor m_color;
    QPointer<QWidget> m_target;
    QPointer<FocusRingFrame> m_frame;
};

} // namespace vizeru
