#pragma once

#include "gui/shell/FocusRing.h"
#include "gui/shell/ScrollBarHider.h"
#include "settings/AppSettings.h"

#include <QObject>
#include <QTranslator>
#include <optional>

namespace vizeru {

class SettingsController;

// Follows the settings that change the whole interface: theme, demo mode and language. The
// Chinese translations (ours and Qt's own) are installed while the locale is zh, which makes
// every widget retranslate.
class Appearance final : public QObject
{
    Q_OBJECT
public:
    explicit Appearance(SettingsController& settings, QObject* parent = nullptr);
    ~Appearance() override;

    bool isChineseInstalled() const { return m_installed; }

private:
    void apply(const AppSettings& settings);
    void setChinese(bool chinese);

    ScrollBarHider m_scrollBars;
    FocusRing m_focusRing;
    QTranslator m_appTranslator;
    QTranslator m_qtTranslator;
    bool m_loaded = false;
    bool m_installed = false;
    std::optional<ThemeMode> m_theme;
    std::optional<bool> m_demo;
};

} // namespace vizeru
