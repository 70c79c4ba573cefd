#include "gui/results/ResultsTheme.h"

#include <QWidget>

namespace vizeru {

const ThemeColors& themeColorsOf(const QWidget* widget)
{
    const ThemeColors& dark = themeColors(ThemeMode::dark);
    const QColor window = widget->palette().color(QPalette::Window);
    return window == dark.pageBackground ? dark : themeColors(ThemeMode::light);
}

} // namespace vizeru
