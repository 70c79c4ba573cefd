#pragma once

#include "gui/shell/Theme.h"

class QWidget;

namespace vizeru {

// The theme colours in effect for a widget, told apart by the window colour that the theme
// puts into the application palette (widgets deep in the result list have no settings).
const ThemeColors& themeColorsOf(const QWidget* widget);

// The two action gradients of the detection summary.
inline const QColor kSaveGradientStart{0x22, 0xC5, 0x5E};
inline const QColor kSaveGradientEnd{0x10, 0xB9, 0x81};
inline const QColor kDeleteGradientStart{0xF4, 0x3F, 0x5E};
inline const QColor kDeleteGradientEnd{0xDC, 0x26, 0x26};

} // namespace vizeru
