#pragma once

#include <QWidget>

namespace vizeru {

// Text wrapped onto at most a given number of lines, the last one cut with an ellipsis.
// Paths wrap anywhere, names at word boundaries first.
class ElidedLabel final : public QWidget
{
    Q_OBJECT
public:
    ElidedLabel(int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // The lines as painted (for tests and tooltips).
    QStringList visibleLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList layoutLines(int width) const;

    QString m_text;
    int m_maxLines;
};

} // namespace vizeru
