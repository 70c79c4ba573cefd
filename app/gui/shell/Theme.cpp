/*
 * Turns a theme mode into the look of the whole application. applyTheme is the entry: it picks a
 * colour table, copies it into the palette, sets the font and has buildStyleSheet fill the
 * placeholders of a style sheet template. Colours therefore reach widgets by two ways, the sheet
 * for styled widgets and the palette for those that paint themselves. Properties such as role,
 * variant, card and chip choose the rules, so the strings set on widgets must match the template.
 * contrastRatio and legibleOn adjust a colour until it can be read on its background.
 */
#include "gui/shell/Theme.h"

#include "gui/shell/AppStyle.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace vizeru {

// Both tables are function statics, built on the first call and kept until the program ends, so
// callers may hold the reference. A mode other than dark gets the light table.
const ThemeColors& themeColors(ThemeMode mode)
{
    // The values are matched to the members of ThemeColors by position alone. A member added or
    // moved in the struct needs the same change in both tables, or the later colours silently
    // shift to the wrong roles.
    static const ThemeColors light{
        QColor(0x0E, 0xA5, 0xE9), // primary
        QColor(0xA8, 0x55, 0xF7), // secondary
        QColor(0xEF, 0x44, 0x44), // error
        QColor(0xFC, 0xFC, 0xFD), // page background
        QColor(0xFF, 0xFF, 0xFF), // surface
        QColor(0xF3, 0xF4, 0xF6), // surface muted
        QColor(0xFF, 0xFF, 0xFF), // input
        QColor(0xE5, 0xE7, 0xEB), // border
        QColor(0xEE, 0xF0, 0xF3), // divider
        QColor(0x11, 0x18, 0x27), // text
        QColor(0x6B, 0x72, 0x80), // muted text
        QColor(0x16, 0xA3, 0x4A), // success
        QColor(0x1F, 0x29, 0x37), // toast background
        QColor(0xF9, 0xFA, 0xFB), // toast text
        QColor(0xC7, 0xCB, 0xD3), // scroll handle
        QColor(0xFF, 0xFF, 0xFF), // text on primary and secondary
        QColor(0x02, 0x84, 0xC7), // focus ring: the primary's hue, dark enough for white cards
    };
    // Same order as the light table, from primary down to the focus ring.
    static const ThemeColors dark{
        QColor(0x38, 0xBD, 0xF8), QColor(0xC0, 0x84, 0xFC), QColor(0xEF, 0x44, 0x44),
        QColor(0x12, 0x12, 0x12), QColor(0x1E, 0x1E, 0x1E), QColor(0x2A, 0x2A, 0x2A),
        QColor(0x17, 0x17, 0x17), QColor(0x33, 0x33, 0x33), QColor(0x2A, 0x2A, 0x2A),
        QColor(0xF3, 0xF4, 0xF6), QColor(0x9C, 0xA3, 0xAF), QColor(0x22, 0xC5, 0x5E),
        QColor(0xF3, 0xF4, 0xF6), QColor(0x11, 0x18, 0x27), QColor(0x4B, 0x4B, 0x4B),
        QColor(0x0B, 0x12, 0x20), QColor(0x7D, 0xD3, 0xFC),
    };
    return mode == ThemeMode::dark ? dark : light;
}

// The WCAG contrast formula. The lighter colour goes on top whichever argument it is, so the order
// of the two does not matter: black and white give (1 + 0.05) / (0 + 0.05) = 21, two equal colours
// give 1. Alpha is not taken into account.
double contrastRatio(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        // Undoes the sRGB gamma, because the weights below apply to linear light. Green counts
        // most and blue least, as the eye sees them.
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Moves the ink away from the background in steps of 6 percent and stops at the first step that
// reaches the ratio; an ink that already does comes back unchanged. The light theme's success
// green has about 3.3:1 on white, so for a ratio of 4.5 it is darkened until white text can be
// read on it.
QColor legibleOn(const QColor& ink, const QColor& background, double ratio)
{
    // Lightness runs from 0 to 255, so 128 is the middle. The dark theme's surface, 0x1E in each
    // channel, has lightness 30 and makes the ink lighter.
    const bool lightBackground = background.lightness() >= 128;
    QColor c = ink;
    // The limit ends the loop where the ratio is out of reach. Black ink on a dark background
    // stays black, for instance, since lighter() multiplies the brightness; the caller then gets
    // the last colour tried, below the ratio.
    for (int step = 0; step < 40 && contrastRatio(c, background) < ratio; ++step)
        c = lightBackground ? c.darker(106) : c.lighter(106);
    return c;
}

QStringList fontFamilies()
{
    return {QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Noto Sans"), QStringLiteral("sans-serif")};
}

namespace {

// An opaque colour becomes #rrggbb. That form would lose the alpha, so a translucent colour is
// written as rgba() with the alpha from 0 to 255, as Qt style sheets accept it: half transparent
// black gives rgba(0, 0, 0, 128).
QString css(const QColor& c)
{
    return c.alpha() == 255 ? c.name(QColor::HexRgb)
                            : QStringLiteral("rgba(%1, %2, %3, %4)")
                                  .arg(c.red())
                                  .arg(c.green())
                                  .arg(c.blue())
                                  .arg(c.alpha());
}

// Placeholders like {primary} are replaced by the theme's colours.
const char* const kStyleTemplate = R"CSS(
QWidget { font-family: {fonts}; font-size: 14px; color: {text}; }
QWidget#rootView, QStackedWidget#pageStack, QScrollArea#pageScrollArea, QWidget#pageContent { background: {page}; }
QDialog { background: {surface}; border: 1px solid {border}; }
QToolTip { background: {surface}; color: {text}; border: 1px solid {border}; padding: 4px 8px; }
QFrame[card="true"] { background: {surface}; border: 1px solid {border}; border-radius: 16px; }
QFrame[divider="true"] { background: {divider}; border: none; }
QLabel { background: transparent; }
*[role="muted"] { color: {muted}; }
*[role="small"] { color: {muted}; font-size: 12px; }
*[role="credit"] { color: {primary}; font-size: 12px; }
*[role="heading"] { font-weight: 600; font-size: 14px; }
*[role="subheading"] { font-weight: 600; font-size: 13px; color: {muted}; }
*[role="link"] { color: {primary}; }
*[role="danger"] { color: {error}; font-weight: 600; }
*[role="bigNumber"] { font-size: 40px; font-weight: 700; }
*[role="pageTitle"] { font-size: 22px; font-weight: 700; }
*[role="sectionTitle"] { font-size: 17px; font-weight: 700; }
QFrame#toastFrame { background: {toastBg}; border: none; border-radius: 10px; }
QLabel#toastLabel { color: {toastText}; padding: 10px 18px; }
QPushButton#toastActionButton { background: transparent; color: {toastText}; border: 1px solid {toastText};
                                border-radius: 8px; padding: 4px 12px; font-weight: 600; }
QPushButton#toastActionButton:hover { background: rgba(127, 127, 127, 0.25); }
QLineEdit { background: {input}; border: 1px solid {border}; border-radius: 10px; padding: 8px 10px;
            selection-background-color: {primary}; selection-color: white; }
QLineEdit:focus { border: 1px solid {primary}; }
QLineEdit:disabled { background: {surfaceMuted}; color: {muted}; }
QPushButton { background: {surfaceMuted}; border: 1px solid {border}; border-radius: 10px; padding: 7px 14px;
              color: {text}; }
QPushButton:hover { border-color: {primary}; }
QPushButton:pressed { background: {border}; }
QPushButton:focus { outline: none; }
QPushButton:disabled { color: {muted}; }
QPushButton[accent="true"] {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #6366F1, stop:1 #EC4899);
    color: white; border: none; border-radius: 12px; padding: 10px 22px; font-weight: 600; }
QPushButton[accent="true"]:hover {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #7577F3, stop:1 #EE5FA6); }
QPushButton[accent="true"]:pressed {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #5558E0, stop:1 #DB3F8C); }
QPushButton[accent="true"]:disabled { background: #9CA3AF; color: white; }
QPushButton[variant="success"] { background: {success}; color: white; border: none; border-radius: 12px;
                                 padding: 10px 22px; font-weight: 600; }
QPushButton[variant="success"]:hover { background: {successHover}; }
QPushButton[variant="danger"] { background: {error}; color: white; border: none; }
QPushButton[variant="text"] { background: transparent; border: none; color: {primary}; padding: 4px 6px;
                              font-weight: 600; }
QPushButton[variant="text"]:hover { background: {surfaceMuted}; }
QPushButton[variant="text"]:disabled { color: {muted}; }
QPushButton[variant="flat"] { background: transparent; border: 1px solid transparent; padding: 5px 9px;
                              border-radius: 8px; font-size: 12px; }
QPushButton[variant="flat"]:hover { background: {surfaceMuted}; border-color: {border}; }
QPushButton[variant="icon"] { background: transparent; border: 1px solid transparent; border-radius: 8px;
                              padding: 5px; }
QPushButton[variant="icon"]:hover { background: {surfaceMuted}; border-color: {border}; }
QPushButton[variant="pill"] { border-radius: 14px; padding: 4px 12px; font-weight: 600; }
QPushButton[chip] { background: {surface}; border: 1px solid {chipBorder}; border-radius: 15px;
                    padding: 5px 14px; font-size: 13px; font-weight: 600; min-width: 36px; }
QPushButton[chip]:hover { border-color: {primary}; }
QPushButton[chip]:disabled { color: {muted}; }
QPushButton[chip="modern"]:checked { background: {primary}; border-color: {primary}; color: {onAccent}; }
QPushButton[chip="outdated"]:checked { background: {secondary}; border-color: {secondary}; color: {onAccent}; }
QCheckBox { spacing: 8px; background: transparent; }
QFrame#fileListBox { background: {surface}; border: 1px solid {border}; border-radius: 12px; }
QWidget#fileRow { background: transparent; }
*#fileNameLabel { font-weight: 600; }
QPlainTextEdit, QTextBrowser { background: {input}; border: 1px solid {border}; border-radius: 10px; padding: 6px; }
QMessageBox { background: {surface}; }
QScrollBar:vertical { width: 10px; background: transparent; margin: 2px; }
QScrollBar:horizontal { height: 10px; background: transparent; margin: 2px; }
QScrollBar::handle:vertical { background: {scrollHandle}; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:horizontal { background: {scrollHandle}; border-radius: 3px; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: transparent; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)CSS";

// Demo mode: zero thickness, transparent thumb and track.
const char* const kDemoScrollBars = R"CSS(
QScrollBar:vertical, QScrollBar:horizontal { width: 0px; height: 0px; margin: 0px; background: transparent; }
QScrollBar::handle:vertical, QScrollBar::handle:horizontal { background: transparent; min-height: 0px; min-width: 0px; }
)CSS";

} // namespace

// Fills the template by plain text replacement. A placeholder without an entry in the table below
// stays in the sheet as it is, so a new one in the template needs a new entry here.
QString buildStyleSheet(const ThemeColors& c, bool demoMode)
{
    QString sheet = QString::fromUtf8(kStyleTemplate);
    QStringList quoted;
    // Family names contain spaces and need quotes, while sans-serif is a generic keyword that
    // would be taken for a font's name if quoted. The list ends as "Noto Sans", sans-serif.
    for (const QString& family : fontFamilies())
        quoted << (family == QLatin1String("sans-serif") ? family
                                                         : QLatin1Char('"') + family + QLatin1Char('"'));
    // The braces belong to the key, so {surface} cannot match inside {surfaceMuted}, nor {success}
    // inside {successHover}, and the order of the entries is free.
    const std::pair<const char*, QString> values[] = {
        {"{fonts}", quoted.join(QStringLiteral(", "))},
        {"{primary}", css(c.primary)},
        {"{secondary}", css(c.secondary)},
        {"{error}", css(c.error)},
        {"{page}", css(c.pageBackground)},
        {"{surfaceMuted}", css(c.surfaceMuted)},
        {"{surface}", css(c.surface)},
        {"{input}", css(c.input)},
        {"{border}", css(c.border)},
        {"{chipBorder}", css(c.border.darker(112))},
        {"{divider}", css(c.divider)},
        {"{text}", css(c.text)},
        {"{muted}", css(c.textMuted)},
        // White words on the green: dark enough for text in both themes.
        {"{successHover}", css(legibleOn(c.success, Qt::white, 4.5).lighter(112))},
        {"{success}", css(legibleOn(c.success, Qt::white, 4.5))},
        {"{toastBg}", css(c.toastBackground)},
        {"{toastText}", css(c.toastText)},
        {"{scrollHandle}", css(c.scrollHandle)},
        {"{onAccent}", css(c.onAccent)},
    };
    for (const auto& [key, value] : values)
        sheet.replace(QLatin1String(key), value);
    // Appended last on purpose: the selectors are as specific as those of the template, and
    // between equal rules the later one wins.
    if (demoMode)
        sheet += QString::fromUtf8(kDemoScrollBars);
    return sheet;
}

// May be called again whenever the theme or demo mode changes. Palette, font and sheet are set
// anew each time; only the style is installed once.
void applyTheme(QApplication& app, ThemeMode mode, bool demoMode)
{
    // Installed once: the style sheet wraps whatever style the application has.
    if (!app.property("vizeruStyle").toBool()) {
        // The application takes ownership of the style.
        app.setStyle(new AppStyle);
        // The mark sits on the application object, so it lasts exactly as long as the application
        // that has the style.
        app.setProperty("vizeruStyle", true);
    }
    const ThemeColors& c = themeColors(mode);
    // Starts from a fresh palette, so no colour of the previous theme is carried over.
    QPalette palette;
    palette.setColor(QPalette::Window, c.pageBackground);
    palette.setColor(QPalette::WindowText, c.text);
    palette.setColor(QPalette::Base, c.input);
    // SlimProgressBar derives its track from this role.
    palette.setColor(QPalette::AlternateBase, c.surfaceMuted);
    palette.setColor(QPalette::Text, c.text);
    palette.setColor(QPalette::PlaceholderText, c.textMuted);
    palette.setColor(QPalette::Button, c.surfaceMuted);
    palette.setColor(QPalette::ButtonText, c.text);
    // ToggleSwitch paints its on state and its focus ring with this role, and its off state with a
    // darker Mid.
    palette.setColor(QPalette::Highlight, c.primary);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, c.primary);
    palette.setColor(QPalette::LinkVisited, c.secondary);
    palette.setColor(QPalette::Mid, c.border);
    palette.setColor(QPalette::Midlight, c.divider);
    palette.setColor(QPalette::Dark, c.textMuted);
    palette.setColor(QPalette::ToolTipBase, c.surface);
    palette.setColor(QPalette::ToolTipText, c.text);
    // These must follow the calls above: setColor without a group writes the role for all groups
    // and would overwrite a disabled colour set earlier.
    palette.setColor(QPalette::Disabled, QPalette::Text, c.textMuted);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, c.textMuted);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, c.textMuted);
    app.setPalette(palette);

    // Starts from the current font to keep its other attributes. The size of 14 pixels equals the
    // one in the sheet's QWidget rule, so text measured with the application font agrees with
    // styled text.
    QFont font = app.font();
    font.setFamilies(fontFamilies());
    font.setPixelSize(14);
    app.setFont(font);

    // Replaces the former sheet as a whole, which also drops the demo rules when demo mode ends.
    app.setStyleSheet(buildStyleSheet(c, demoMode));
}

} // namespace vizeru
