/*
 * Draws a selectable card for one detection method and reports presses on it without changing its
 * own selection. A press on the card or on its radio mark ends in the card's clicked() signal; the
 * selection changes only when the owner calls setSelected(), which updates the mark, the fade and
 * the painting together. Texts are set by setLanguage(), which has to be called once before the
 * card shows any. Icon, radio colours and fade follow the palette and the enabled state through
 * changeEvent().
 */
#include "gui/results/ModeCard.h"

#include "gui/results/HoverHelp.h"
#include "gui/results/ResultsTheme.h"
#include "gui/shell/Icons.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>

namespace vizeru {

ModeCard::ModeCard(const DetectionMethod& method, QWidget* parent)
    : QAbstractButton(parent), m_method(&method), m_mode(method.mode)
{
    const DuplicateMode mode = method.mode;
    setObjectName(duplicateModeName(mode) + QStringLiteral("ModeCard"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The tag line wraps, so the card's height depends on its width; the flag makes parent layouts
    // ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    m_radio = new QRadioButton(this);
    m_radio->setObjectName(duplicateModeName(mode) + QStringLiteral("RadioButton"));
    // The mark follows m_selected alone, without Qt's own exclusive grouping. With no focus of its
    // own, it leaves the card as the single stop for the keyboard.
    m_radio->setAutoExclusive(false);
    m_radio->setFocusPolicy(Qt::NoFocus);
    // Level with the first line of the label.
    auto* radioColumn = new QVBoxLayout;
    radioColumn->setContentsMargins(0, 2, 0, 0);
    radioColumn->addWidget(m_radio);
    radioColumn->addStretch(1);
    row->addLayout(radioColumn);

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setObjectName(QStringLiteral("modeLabel"));
    m_label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_info = new QLabel(this);
    m_info->setTextFormat(Qt::PlainText);
    m_info->setObjectName(QStringLiteral("modeInfoIconLabel"));
    m_info->setFixedSize(16, 16);
    titleRow->addWidget(m_label);
    titleRow->addWidget(m_info, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    m_tag = new QLabel(this);
    m_tag->setTextFormat(Qt::PlainText);
    m_tag->setObjectName(QStringLiteral("modeTagLineLabel"));
    m_tag->setProperty("role", QStringLiteral("small"));
    m_tag->setWordWrap(true);
    text->addLayout(titleRow);
    text->addWidget(m_tag);
    row->addLayout(text, 1);

    // Labels pass the mouse on to the card; the radio mark is a control of its own.
    for (QLabel* label : {m_label, m_info, m_tag})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_radio, &QRadioButton::clicked, this, [this] {
        // The radio button has already flipped itself when this runs, so the mark is first put
        // back to the current selection. click() then sends the press on as the card's own.
        m_radio->setChecked(m_selected); // the page's answer sets it for real
        click();
    });

    m_help = new HoverHelp(this);
    refreshIcon();
}

void ModeCard::setSelected(bool selected)
{
    m_selected = selected;
    m_radio->setChecked(selected);
    refreshFade();
    update();
}

// The presence of an effect serves as the record of the faded state, so an unchanged state returns
// early. Called on a change of either input, the selection or the enabled state.
void ModeCard::refreshFade()
{
    // While a run goes the other methods fade; the selected one stays as it is.
    const bool faded = !isEnabled() && !m_selected;
    if (faded == (graphicsEffect() != nullptr))
        return;
    if (faded) {
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.5);
        setGraphicsEffect(fade);
    } else {
        // Qt deletes the installed effect here, so it needs no cleanup of its own.
        setGraphicsEffect(nullptr);
    }
}

void ModeCard::setLanguage(bool english)
{
    const QString label = methodLabel(*m_method, english);
    m_label->setText(label);
    m_tag->setText(methodTagLine(*m_method, english));
    const QString description = methodDescription(*m_method, english);
    m_help->setText(description);
    setAccessibleName(label);
    setAccessibleDescription(description);
    m_radio->setAccessibleName(label);
    // The new texts may wrap into another number of lines, so the parent has to ask for the height
    // again.
    updateGeometry();
}

QString ModeCard::labelText() const
{
    return m_label->text();
}

QString ModeCard::tagLineText() const
{
    return m_tag->text();
}

int ModeCard::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

QSize ModeCard::sizeHint() const
{
    return layout()->totalSizeHint();
}

QSize ModeCard::minimumSizeHint() const
{
    return layout()->totalMinimumSize();
}

void ModeCard::paintEvent(QPaintEvent*)
{
    const ThemeColors& c = themeColorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The widest border is 1.5 and is centred on its path, so an inset of 0.75 keeps its outer
    // half inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QColor fill = c.surface;
    QColor border = c.border;
    if (m_selected) {
        fill = c.primary;
        // The tint is stronger on a dark page, judged by a background lightness below 128: alpha
        // 40 there, 22 on a light one.
        fill.setAlpha(c.pageBackground.lightness() < 128 ? 40 : 22);
        border = c.primary;
    } else if (m_hover && isEnabled()) {
        border = c.primary;
        border.setAlpha(120);
    }
    painter.setPen(QPen(border, m_selected ? 1.5 : 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(r, 12, 12);
    // Drawn last, over the fill and inside the border, so a card can show selection and focus at
    // once.
    if (hasFocus()) {
        QColor ring = c.primary;
        ring.setAlpha(90);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
    }
}

void ModeCard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        refreshIcon();
    // A run can start or end without a new call of setSelected(), so the fade is worked out again
    // here too.
    if (event->type() == QEvent::EnabledChange)
        refreshFade();
    QAbstractButton::changeEvent(event);
}

void ModeCard::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ModeCard::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Repeated on each palette or enabled change, because the pixmap and the style sheet hold fixed
// colours. Both indicator states come to the same outer size, 12 + 2 × 2 = 16 and 6 + 2 × 5 = 16
// pixels, so the mark does not shift when checked; the radius of 8 makes it a circle.
void ModeCard::refreshIcon()
{
    const ThemeColors& c = themeColorsOf(this);
    m_info->setPixmap(iconPixmap(IconKind::info, 16, isEnabled() ? c.textMuted : c.border));
    // The radio mark in the theme's colours; the platform style draws it near black in the
    // dark theme.
    m_radio->setStyleSheet(
        QStringLiteral("QRadioButton::indicator { width: 12px; height: 12px; border-radius: 8px; "
                       "border: 2px solid %1; background: %2; }"
                       "QRadioButton::indicator:checked { border: 5px solid %3; width: 6px; "
                       "height: 6px; background: %4; }")
            .arg(c.textMuted.name(), c.surface.name(), c.primary.name(), c.surface.name()));
}

} // namespace vizeru
