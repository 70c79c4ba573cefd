/*
 * Applies theme, demo mode and language to the running application, once at construction and again
 * at each settings change. apply compares the new values with the last ones applied, so an
 * unrelated change does not restyle the application. setChinese loads the translators on first
 * need and then only installs or removes them.
 */
#include "gui/shell/Appearance.h"

#include "common/LocalText.h"
#include "common/Log.h"
#include "gui/shell/Theme.h"
#include "settings/SettingsController.h"

#include <QApplication>
#include <QLibraryInfo>

namespace vizeru {

Appearance::Appearance(SettingsController& settings, QObject* parent) : QObject(parent)
{
    connect(&settings, &SettingsController::settingsChanged, this, &Appearance::apply);
    apply(settings.settings());
}

Appearance::~Appearance()
{
    setChinese(false);
}

void Appearance::apply(const AppSettings& settings)
{
    // Both optionals start empty, so the first call gets through whatever the settings say.
    if (m_theme != settings.theme_mode || m_demo != settings.demo_mode) {
        m_theme = settings.theme_mode;
        m_demo = settings.demo_mode;
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            applyTheme(*app, settings.theme_mode, settings.demo_mode);
        m_focusRing.setColor(themeColors(settings.theme_mode).focus);
    }
    m_scrollBars.setActive(settings.demo_mode);
    setChinese(!settings.isEnglish());
}

void Appearance::setChinese(bool chinese)
{
    if (chinese == m_installed)
        return;
    if (chinese && !m_loaded) {
        if (!loadChineseTranslation(m_appTranslator))
            logLine(QStringLiteral("Could not load the Chinese translation"));
        // Qt's own texts (standard dialogs, context menus) follow the language too.
        (void)m_qtTranslator.load(QStringLiteral("qtbase_zh_CN"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        // Set even when loading failed, so loading is tried only once.
        m_loaded = true;
    }
    m_installed = chinese;
    if (chinese) {
        QCoreApplication::installTranslator(&m_qtTranslator);
        // Qt asks the translator installed last first, so the application's own texts win over
        // Qt's.
        QCoreApplication::installTranslator(&m_appTranslator);
    } else {
        QCoreApplication::removeTranslator(&m_appTranslator);
        QCoreApplication::removeTranslator(&m_qtTranslator);
    }
}

} // namespace vizeru
