#pragma once

#include "settings/AppSettings.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vizeru {

class Application;
class FlowLayout;
class GradientIcon;
class LabeledSwitch;
class Page;
class ToggleSwitch;

// The general options at the trailing side of every page header: remember switch, theme
// switch, language button, About, and the cache line with "Clear Cache". Holds no state of
// its own; every header shows the same values.
class HeaderControls final : public QWidget
{
    Q_OBJECT
public:
    explicit HeaderControls(Application& app, QWidget* parent = nullptr);

    // Rows aligned to the trailing edge (header in one row) or to the leading edge.
    void setTrailing(bool trailing);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void showSettings(const AppSettings& settings);
    void showCacheSize(qint64 bytes);
    void clearCache();
    void openAbout();
    Page* page() const;

    Application& m_app;
    FlowLayout* m_firstLine;
    QWidget* m_secondLine;
    LabeledSwitch* m_remember;
    GradientIcon* m_themeIcon;
    ToggleSwitch* m_theme;
    QPushButton* m_language;
    QPushButton* m_about;
    QLabel* m_cache;
    QPushButton* m_clear;
};

} // namespace vizeru
