#pragma once

#include <QFrame>

class QBoxLayout;
class QLabel;

namespace vizeru {

class Application;
class GradientLabel;
class HeaderControls;

// The card at the top of every page: logo, title, subtitle and credit line, with the
// header controls beside them from 760 px of width on, and under them below that.
class AppHeader final : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kWideWidth = 760;

    explicit AppHeader(Application& app, QWidget* parent = nullptr);

    bool isWide() const { return m_wide; }
    HeaderControls* controls() const { return m_controls; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    void applyMode(bool wide);

    QBoxLayout* m_layout;
    GradientLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_credit;
    HeaderControls* m_controls;
    bool m_wide = true;
};

} // namespace vizeru
