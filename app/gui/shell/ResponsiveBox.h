#pragma once

#include <QWidget>
#include <functional>

class QBoxLayout;

namespace vizeru {

// A box whose children stand side by side from a width threshold on and are stacked below
// it; the switch follows the width the box gets, not the window's.
class ResponsiveBox final : public QWidget
{
    Q_OBJECT
public:
    ResponsiveBox(int threshold, QWidget* parent = nullptr);

    QBoxLayout* boxLayout() const { return m_layout; }
    bool isWide() const { return m_wide; }
    int threshold() const { return m_threshold; }
    // Called after the direction changed, to adjust alignments and dividers.
    void setModeHandler(std::function<void(bool wide)> handler);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyMode(bool wide);

    QBoxLayout* m_layout;
    int m_threshold;
    bool m_wide = true;
    std::function<void(bool)> m_handler;
};

} // namespace vizeru
