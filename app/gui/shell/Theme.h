#pragma once

#include "settings/AppSettings.h"

#include <QColor>
#include <QString>
#include <QStringList>

class QApplication;

namespace vizeru {

// Every colour of the interface by its role, one table per theme.
struct ThemeColors
{
    QColor primary;
    QColor secondary;
    QColor error;
    QColor pageBackground;
    QColor surface;      // cards, dialogs
    QColor surfaceMuted; // plain buttons, chips, tracks
    QColor input;
    QColor border;
    QColor divider;
    QColor text;
    QColor textMuted;
    QColor success;
    QColor toastBackground;
    QColor toastText;
    QColor scrollHandle;
    QColor onAccent; // text on filled primary and secondary
    QColor focus;    // the ring around the control with the keyboard focus
};

const ThemeColors& themeColors(ThemeMode mode);

// The accent gradient of primary actions, icons and titles, and its disabled grey.
inline const QColor kAccentStart{0x63, 0x66, 0xF1};
inline const QColor kAccentEnd{0xEC, 0x48, 0x99};
inline const QColor kDisabledGrey{0x9C, 0xA3, 0xAF};

// The contrast ratio of two colours, 1 (same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);
// The colour in the same hue, darkened on a light background or lightened on a dark one until
// it stands out from the background by the ratio (3:1 for icons and lines, 4.5:1 for text).
QColor legibleOn(const QColor& ink, const QColor& background, double ratio = 3.0);

// "Microsoft YaHei" first as designed, then fonts that carry Chinese on Linux.
QStringList fontFamilies();

QString buildStyleSheet(const ThemeColors& colors, bool demoMode);

// Palette, font and style sheet of the whole application.
void applyTheme(QApplication& app, ThemeMode mode, bool demoMode);

} // namespace vizeru
