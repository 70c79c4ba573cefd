/*
 * Shows one file format as a name, a proportional bar and a count. The bar compares the count with
 * a maximum given by the caller, so rows built with the same maximum can be compared by eye. The
 * values are fixed at construction; a new count needs a new row.
 */
#include "gui/scan/FormatStatRow.h"

#include "gui/shell/ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace vizeru {

namespace {

// The bar itself: a rounded track with a filled part whose width is worked out by filledWidth at
// each paint, so it follows resizing.
class StatBar final : public QWidget
{
public:
    StatBar(int count, int max, QWidget* parent) : QWidget(parent), m_count(count), m_max(max)
    {
        setMaximumWidth(FormatStatRow::kMaxTrackWidth);
        setMinimumWidth(60);
        setFixedHeight(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {FormatStatRow::kMaxTrackWidth, 10}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track = rect();
        // Half the height as the radius makes the ends of the track semicircles.
        const qreal r = track.height() / 2;
        QPainterPath path;
        path.addRoundedRect(track, r, r);
        painter.fillPath(path, palette().color(QPalette::AlternateBase).darker(104));
        const int filled = FormatStatRow::filledWidth(width(), m_count, m_max);
        if (filled <= 0)
            return;
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, 0, filled, track.height()), r, r);
        painter.fillPath(bar, palette().color(QPalette::Highlight));
    }

private:
    int m_count;
    int m_max;
};

} // namespace

FormatStatRow::FormatStatRow(const QString& extension, int count, int max, QWidget* parent)
    : QWidget(parent), m_labelText(labelFor(extension)), m_count(count), m_max(max)
{
    // Drops the first character, taken to be the dot: ".mp4" gives "mp4FormatStatRow".
    setObjectName(extension.mid(1) + QStringLiteral("FormatStatRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* label = new ElidedLabel(1, this);
    label->setObjectName(QStringLiteral("formatLabel"));
    // The same width in every row, so that the bars of stacked rows start at the same x.
    label->setFixedWidth(kLabelWidth);
    label->setProperty("role", QStringLiteral("subheading"));
    label->setText(m_labelText);
    // The label may cut its text short, so the tooltip carries it in full.
    label->setToolTip(m_labelText);
    auto* countLabel = new QLabel(QString::number(count), this);
    countLabel->setTextFormat(Qt::PlainText);
    countLabel->setObjectName(QStringLiteral("formatCountLabel"));
    countLabel->setMinimumWidth(36);
    layout->addWidget(label);
    layout->addWidget(new StatBar(count, max, this), 1);
    layout->addWidget(countLabel);
    // Takes up the space that the bar can't use once it has reached its maximum width.
    layout->addStretch(1);
}

QString FormatStatRow::labelFor(const QString& extension)
{
    // Works on a copy, as remove changes the string in place. It drops every dot, not just the
    // first: ".mp4" becomes "MP4".
    return QString(extension).remove(QLatin1Char('.')).toUpper();
}

int FormatStatRow::filledWidth(int trackWidth, int count, int max)
{
    if (max <= 0)
        return 0;
    // Multiplied in 64 bits against overflow, then rounded down: 5 of 20 on a 200 px track fills
    // 50 px, while 1 of 1000 fills none. The result stays within the track as long as count is at
    // most max.
    return int(qint64(trackWidth) * count / max);
}

} // namespace vizeru
