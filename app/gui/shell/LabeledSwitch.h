#pragma once

#include <QWidget>

class QLabel;

namespace vizeru {

class ToggleSwitch;

// A text label, a gap and a compact switch; the caller owns the value and the handler.
class LabeledSwitch final : public QWidget
{
    Q_OBJECT
public:
    explicit LabeledSwitch(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setChecked(bool checked); // shows a value without emitting toggled
    bool isChecked() const;
    ToggleSwitch* toggle() const { return m_switch; }
    QLabel* label() const { return m_label; }

signals:
    // The user switched it.
    void toggled(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_label;
    ToggleSwitch* m_switch;
};

} // namespace vizeru
