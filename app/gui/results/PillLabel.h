#pragma once

#include <QWidget>

namespace vizeru {

// A short label in a colour on a faint pill of the same colour ("Keep").
class PillLabel final : public QWidget
{
    Q_OBJECT
public:
    explicit PillLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // An invalid colour means the theme's success colour.
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont pillFont() const;

    QString m_text;
    QColor m_color;
};

} // namespace vizeru
