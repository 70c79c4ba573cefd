#include "gui/results/ResultsTheme.h"

#include <QGuiApplication>
#include <QPalette>

namespace vizeru {

const ThemeColors& themeColorsOf(const QWidget*)
{
    // The application palette, not the widget's: style sheet rules such as a transparent
    // background change the window colour of single widgets.
    const ThemeColors& dark = themeColors(ThemeMode::dark);
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window == dark.pageBackground ? dark : themeColors(ThemeMode::light);
}

} // namespace vizeru
