/*
 * Takes a match detail apart into level, bars, note and warning, and paints them as one or two
 * lines of text and shapes. setDetail() stores the untranslated sources and sets the height;
 * refreshTexts() derives the translated bars and the accessible name from them. A language change
 * repeats just that second step, so no new detail is needed. paintEvent() works from the stored
 * state and moves x rightwards from part to part.
 */
#include "gui/results/MatchDetailView.h"

#include "gui/results/ResultIcons.h"
#include "gui/results/ResultsTheme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vizeru {

namespace {

constexpr int kBarLabelWidth = 64;
constexpr int kBarWidth = 84;
constexpr int kBarTextWidth = 40;
constexpr int kGap = 10;
const QColor kWarningColor(0xF9, 0x73, 0x16);

QFont smallFont(const QFont& base, QFont::Weight weight)
{
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(weight);
    return f;
}

} // namespace

MatchDetailView::MatchDetailView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("matchDetailView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MatchDetailView::setDetail(const MatchDetail& detail)
{
    const MatchPresentation p = detail.presentation();
    m_level = matchLevel(detail);
    m_looseWording = p.looseWording;
    m_sources = p.bars;
    // Only the pointers to the warning and the note are kept, so those texts must outlive their
    // use by this view.
    m_warning = p.warning;
    m_note = p.note;
    m_noteArguments = p.noteArguments;
    // 26 px without a warning, 46 px with one.
    setFixedHeight(heightFor(hasWarning()));
    refreshTexts();
}

void MatchDetailView::refreshTexts()
{
    // The bars are rebuilt first because barTexts() below reads them.
    m_bars.clear();
    for (const MatchBar& bar : std::as_const(m_sources))
        m_bars.append(Bar{QCoreApplication::translate("vizeru::MatchDetailText", bar.label), bar.percent});
    // The widget paints its own text, so a screen reader gets it from this name instead: level,
    // bars, note, then warning.
    QStringList spoken{levelText()};
    spoken << barTexts();
    if (m_note)
        spoken << noteText();
    if (hasWarning())
        spoken << warningText();
    setAccessibleName(spoken.join(QStringLiteral(", ")));
    update();
}

QString MatchDetailView::levelText() const
{
    return MatchLevelText::label(m_level, m_looseWording);
}

QStringList MatchDetailView::barTexts() const
{
    QStringList texts;
    for (const Bar& bar : m_bars) {
        // A score that roundedPercent() rejects leaves the label alone, without a number.
        const std::optional<int> percent = roundedPercent(bar.percent);
        texts << (percent ? bar.label + QLatin1Char(' ') + QString::number(*percent) + QLatin1Char('%')
                          : bar.label);
    }
    return texts;
}

QString MatchDetailView::warningText() const
{
    return m_warning ? QCoreApplication::translate("vizeru::MatchDetailText", m_warning) : QString();
}

QString MatchDetailView::noteText() const
{
    if (!m_note)
        return {};
    QString text = QCoreApplication::translate("vizeru::MatchDetailText", m_note);
    // Each arg() call fills the lowest-numbered placeholder left, so the arguments must come in
    // the order of the numbers.
    for (const QString& arg : m_noteArguments)
        text = text.arg(arg);
    return text;
}

void MatchDetailView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        refreshTexts();
    QWidget::changeEvent(event);
}

void MatchDetailView::paintEvent(QPaintEvent*)
{
    const ThemeColors& c = themeColorsOf(this);
    const QColor color = matchLevelColor(m_level);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont badgeFont = smallFont(font(), QFont::DemiBold);
    const QFont barFont = smallFont(font(), QFont::Normal);
    const QFontMetrics badgeMetrics(badgeFont);

    // Badge: icon and level text in the level colour on a faint pill of the same colour.
    const QString level = levelText();
    // Left padding, icon, gap, text and right padding: a 60 px text gives 97 px. The 27 used for
    // the text below is the first three, 8 + 14 + 5, and must change with them.
    const int badgeWidth = 8 + 14 + 5 + badgeMetrics.horizontalAdvance(level) + 10;
    const QRectF badge(0, (kLineHeight - 22) / 2.0, badgeWidth, 22);
    QColor tint = color;
    // A dark page gets a stronger tint than a light one.
    tint.setAlpha(c.pageBackground.lightness() < 128 ? 46 : 26);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(badge, 11, 11);
    paintResultIcon(painter, levelIcon(m_level), QRectF(badge.left() + 8, badge.center().y() - 7, 14, 14),
                    color);
    painter.setFont(badgeFont);
    painter.setPen(color);
    painter.drawText(QRectF(badge.left() + 27, badge.top(), badgeWidth - 27, badge.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, level);

    // With the 97 px badge the bars start at 107, or at 133 when the warning icon takes its 16 px
    // and a gap.
    int x = int(badge.right()) + kGap;
    if (m_warning) {
        paintResultIcon(painter, ResultIcon::warning, QRectF(x, (kLineHeight - 16) / 2.0, 16, 16),
                        kWarningColor);
        x += 16 + kGap;
    }

    // Bars: label, track with the filled part, and the rounded percentage.
    painter.setFont(barFont);
    const QFontMetrics barMetrics(barFont);
    // Each bar takes 64 + 84 + 40 + 16 = 204 px, even when its percentage is left out, so the
    // columns line up for badges of equal width.
    for (const Bar& bar : m_bars) {
        const QString label = barMetrics.elidedText(bar.label, Qt::ElideRight, kBarLabelWidth);
        painter.setPen(c.textMuted);
        painter.drawText(QRect(x, 0, kBarLabelWidth, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
        x += kBarLabelWidth;
        const QRectF track(x, kLineHeight / 2.0 - 3, kBarWidth, 6);
        QColor faint = color;
        faint.setAlpha(48);
        painter.setPen(Qt::NoPen);
        painter.setBrush(faint);
        painter.drawRoundedRect(track, 3, 3);
        // A score that is not a number fills nothing (qBound would make NaN a full bar).
        const double part = std::isfinite(bar.percent) ? qBound(0.0, bar.percent / 100.0, 1.0) : 0.0;
        // A score of 95 fills 79.8 of the 84 px. One of 120 fills the track and no more, though
        // its number still reads 120%.
        if (part > 0) {
            painter.setBrush(color);
            painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * part, track.height()),
                                    3, 3);
        }
        x += kBarWidth;
        painter.setPen(c.text);
        if (const std::optional<int> percent = roundedPercent(bar.percent))
            painter.drawText(QRect(x, 0, kBarTextWidth, kLineHeight), Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(*percent) + QLatin1Char('%'));
        x += kBarTextWidth + kGap + 6;
    }
    // The note gets the space left after the bars and is skipped when there is none, as the width
    // for eliding would not be positive.
    if (m_note && x < width()) {
        painter.setPen(c.textMuted);
        painter.drawText(QRect(x, 0, width() - x, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         barMetrics.elidedText(noteText(), Qt::ElideRight, width() - x));
    }

    // The second line starts under the first, at y 26, in the space setDetail() reserved. It uses
    // the bar font still set on the painter, which barMetrics measures.
    if (m_warning) {
        painter.setPen(kWarningColor);
        const QString text = barMetrics.elidedText(warningText(), Qt::ElideRight, width());
        painter.drawText(QRect(0, kLineHeight, width(), kWarningHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
    }
}

} // namespace vizeru
