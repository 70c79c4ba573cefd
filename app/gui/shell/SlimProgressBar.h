#pragma once

#include <QProgressBar>
#include <QTimer>

namespace vizeru {

// A thin rounded bar: with a range of 0..0 a gradient segment slides along it (busy),
// otherwise it shows the value.
class SlimProgressBar final : public QProgressBar
{
    Q_OBJECT
public:
    explicit SlimProgressBar(QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return maximum() == 0 && minimum() == 0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_tick;
    int m_phase = 0;
};

} // namespace vizeru
