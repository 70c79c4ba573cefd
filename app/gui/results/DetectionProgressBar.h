#pragma once

#include <QWidget>
#include <optional>

namespace vizeru {

// The bar of a running detection: 6 px high and rounded, filled from the left with the
// accent gradient; an unknown fraction fills it whole. A thin mark at the middle can
// separate two phases.
class DetectionProgressBar final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBarHeight = 6;
    static constexpr int kMarkHeight = 10;

    explicit DetectionProgressBar(QWidget* parent = nullptr);

    void setProgress(std::optional<double> fraction, bool phaseMark);
    std::optional<double> fraction() const { return m_fraction; }
    bool hasPhaseMark() const { return m_phaseMark; }
    // The part of the width that is filled, 0–1.
    double filledPart() const;

    QSize sizeHint() const override { return {120, kMarkHeight}; }
    QSize minimumSizeHint() const override { return {40, kMarkHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> m_fraction;
    bool m_phaseMark = false;
};

} // namespace vizeru
