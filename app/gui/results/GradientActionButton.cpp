/*
 * Draws a push button entirely by itself: gradient background, icon, label and focus ring. The
 * look while enabled or disabled comes from a graphics effect that is replaced whenever the
 * enabled state changes, so paintEvent() draws the same colours for both. The size hint and the
 * painting share the same font and measures, and must stay in step for the label to fit.
 */
#include "gui/results/GradientActionButton.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace vizeru {

namespace {

constexpr int kIconSize = 18;
constexpr int kPaddingX = 20;
constexpr int kHeight = 40;

} // namespace

GradientActionButton::GradientActionButton(IconKind icon, const QColor& start, const QColor& end,
                                           QWidget* parent)
    : QPushButton(parent), m_icon(icon), m_start(start), m_end(end)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refreshEffect();
}

qreal GradientActionButton::drawnOpacity() const
{
    // The cast gives null for the shadow of an enabled button, which is drawn at full opacity.
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect()))
        return fade->opacity();
    return 1.0;
}

QFont GradientActionButton::buttonFont() const
{
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize GradientActionButton::sizeHint() const
{
    const QFontMetrics fm(buttonFont());
    // Padding on both sides, the icon, a gap of 8 and the text: a text 100 px wide gives 40 + 18 +
    // 8 + 100 = 166.
    return {kPaddingX * 2 + kIconSize + 8 + fm.horizontalAdvance(text()), kHeight};
}

void GradientActionButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        refreshEffect();
    QPushButton::changeEvent(event);
}

void GradientActionButton::refreshEffect()
{
    // One graphics effect per widget: the shadow while enabled, the fade while disabled.
    if (isEnabled()) {
        auto* shadow = new QGraphicsDropShadowEffect(this);
        QColor glow = m_end;
        glow.setAlpha(80);
        shadow->setColor(glow);
        shadow->setBlurRadius(16);
        shadow->setOffset(0, 3);
        // The widget takes ownership and deletes the effect set before, so a pointer to an earlier
        // effect must not be kept.
        setGraphicsEffect(shadow);
    } else {
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(kDisabledOpacity);
        setGraphicsEffect(fade);
    }
}

void GradientActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge within the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient gradient(r.topLeft(), r.topRight());
    QColor start = m_start;
    QColor end = m_end;
    // Pressed goes before hovered, as the mouse is usually over the button in both cases.
    if (isDown()) {
        start = start.darker(110);
        end = end.darker(110);
    } else if (underMouse() && isEnabled()) {
        start = start.lighter(108);
        end = end.lighter(108);
    }
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(r, 12, 12);

    const QFont f = buttonFont();
    const QFontMetrics fm(f);
    // The same sum as in sizeHint() without the padding; icon and text are centred together as one
    // block.
    const int contentWidth = kIconSize + 8 + fm.horizontalAdvance(text());
    const int x = (width() - contentWidth) / 2;
    paintIcon(painter, m_icon, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
              QBrush(Qt::white));
    painter.setFont(f);
    painter.setPen(Qt::white);
    painter.drawText(QRect(x + kIconSize + 8, 0, width() - x - kIconSize - 8, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    // The ring is inset by 2 px and its corner radius is 2 smaller, so it runs parallel to the
    // button's edge.
    if (hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 150), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r.adjusted(2, 2, -2, -2), 10, 10);
    }
}

} // namespace vizeru
