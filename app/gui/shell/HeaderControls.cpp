/*
 * Builds the header's controls in two lines and ties them to the settings and the cache meter of
 * the Application. User actions go out as calls to the settings controller; state comes back
 * through settingsChanged into showSettings, which sets the switches and icons. Cache figures
 * arrive the same way through the meter's measured signal. Texts are set in retranslate, which
 * runs once at construction and again on each language change.
 */
#include "gui/shell/HeaderControls.h"

#include "common/FileSize.h"
#include "gui/shell/AboutDialog.h"
#include "gui/shell/Application.h"
#include "gui/shell/FlowLayout.h"
#include "gui/shell/GradientWidgets.h"
#include "gui/shell/LabeledSwitch.h"
#include "gui/shell/Page.h"
#include "gui/shell/Theme.h"
#include "gui/shell/ToggleSwitch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

namespace vizeru {

// Keeps a reference to the application, which must outlive this widget.
HeaderControls::HeaderControls(Application& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("headerControls"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* firstLine = new QWidget(this);
    m_firstLine = new FlowLayout(16, 8, firstLine);
    // The first line starts out trailing, matching the second line, whose stretch is added in
    // front. setTrailing later changes both together.
    m_firstLine->setTrailing(true);

    m_remember = new LabeledSwitch(firstLine);
    m_remember->setObjectName(QStringLiteral("rememberSettingsSwitch"));
    m_remember->toggle()->setObjectName(QStringLiteral("rememberSettingsToggleSwitch"));
    m_firstLine->addWidget(m_remember);

    auto* themeBox = new QWidget(firstLine);
    auto* themeLayout = new QHBoxLayout(themeBox);
    themeLayout->setContentsMargins(0, 0, 0, 0);
    themeLayout->setSpacing(6);
    m_themeIcon = new GradientIcon(IconKind::sun, 20, themeBox);
    m_theme = new ToggleSwitch(themeBox);
    m_theme->setObjectName(QStringLiteral("themeToggleSwitch"));
    themeLayout->addWidget(m_themeIcon);
    themeLayout->addWidget(m_theme);
    m_firstLine->addWidget(themeBox);

    m_language = new QPushButton(firstLine);
    m_language->setObjectName(QStringLiteral("languageButton"));
    m_language->setProperty("variant", QStringLiteral("pill"));
    m_language->setCursor(Qt::PointingHandCursor);
    m_firstLine->addWidget(m_language);

    m_about = new QPushButton(firstLine);
    m_about->setObjectName(QStringLiteral("aboutButton"));
    m_about->setProperty("variant", QStringLiteral("icon"));
    m_about->setCursor(Qt::PointingHandCursor);
    m_about->setIconSize(QSize(20, 20));
    m_firstLine->addWidget(m_about);
    layout->addWidget(firstLine);

    m_secondLine = new QWidget(this);
    auto* second = new QHBoxLayout(m_secondLine);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(6);
    second->addStretch(1);
    m_cache = new QLabel(m_secondLine);
    m_cache->setTextFormat(Qt::PlainText);
    m_cache->setObjectName(QStringLiteral("cacheSizeLabel"));
    m_cache->setProperty("role", QStringLiteral("small"));
    m_clear = new QPushButton(m_secondLine);
    m_clear->setObjectName(QStringLiteral("clearCacheButton"));
    m_clear->setProperty("variant", QStringLiteral("text"));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setIconSize(QSize(16, 16));
    second->addWidget(m_cache);
    second->addWidget(m_clear);
    layout->addWidget(m_secondLine);

    connect(m_remember, &LabeledSwitch::toggled, this,
            [this](bool on) { m_app.settings().setRememberSettings(on); });
    // The handlers for theme and language pass on the request and leave the controls alone; the
    // switch and the icon are brought in line by showSettings.
    connect(m_theme, &ToggleSwitch::clicked, this, [this] { m_app.settings().toggleTheme(); });
    connect(m_language, &QPushButton::clicked, this, [this] { m_app.settings().toggleLanguage(); });
    connect(m_about, &QPushButton::clicked, this, &HeaderControls::openAbout);
    connect(m_clear, &QPushButton::clicked, this, &HeaderControls::clearCache);
    // With this widget as the receiver, Qt drops the connections when it is destroyed, so neither
    // controller nor meter calls into a deleted header.
    connect(&m_app.settings(), &SettingsController::settingsChanged, this, &HeaderControls::showSettings);
    connect(&m_app.cacheMeter(), &CacheMeter::measured, this,
            [this](const CacheFigures& figures) { showCacheSize(figures.whole); });

    // The signals report later changes only, so the present state is fetched once by hand.
    showSettings(m_app.settings().settings());
    retranslate();
}

void HeaderControls::setTrailing(bool trailing)
{
    m_firstLine->setTrailing(trailing);
    auto* second = static_cast<QHBoxLayout*>(m_secondLine->layout());
    // The leading stretch pushes the cache line to the trailing edge; at the end it keeps
    // the line on the leading edge.
    QLayoutItem* stretch = second->itemAt(trailing ? second->count() - 1 : 0);
    // Looks for the stretch at the end where it must not be. Going to trailing with the order
    // label, button, stretch, index 2 holds the stretch and it is moved to the front; if index 2
    // holds the button, the line is trailing already and nothing happens. Repeated calls are
    // therefore harmless.
    if (stretch && stretch->spacerItem()) {
        // takeAt comes before the delete: it takes the item out of the layout and hands over
        // ownership, so the layout keeps no pointer to freed memory.
        second->takeAt(trailing ? second->count() - 1 : 0);
        delete stretch;
        if (trailing)
            second->insertStretch(0, 1);
        else
            second->addStretch(1);
    }
}

// A palette change needs showSettings because the icon colour is derived from the palette's
// highlight colour and would otherwise keep its old value.
void HeaderControls::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange)
        showSettings(m_app.settings().settings());
    QWidget::changeEvent(event);
}

// Sets each translated text anew, since a text already passed to a widget does not follow a change
// of language. The cache line is rebuilt from the last figures for the same reason, without
// measuring again.
void HeaderControls::retranslate()
{
    m_remember->setText(tr("Remember my settings"));
    // The button names the language in use.
    m_language->setText(tr("EN"));
    m_language->setAccessibleName(m_language->text());
    m_about->setToolTip(tr("About"));
    m_about->setAccessibleName(tr("About"));
    m_theme->setToolTip(tr("Dark mode"));
    m_theme->setAccessibleName(tr("Dark mode"));
    m_clear->setText(tr("Clear Cache"));
    // Until the first measurement has finished the line stays empty rather than say 0 B.
    if (const std::optional<CacheFigures> figures = m_app.cacheMeter().figures())
        showCacheSize(figures->whole);
}

// Brings the controls in line with the given settings. It runs at construction, on settingsChanged
// and on a palette change, so it must give the same result when nothing has changed.
void HeaderControls::showSettings(const AppSettings& settings)
{
    m_remember->setChecked(settings.remember_settings);
    {
        // Setting the switch here reflects a setting and is no user action; with its signals
        // blocked, nothing connected to the switch hears of it.
        const QSignalBlocker block(m_theme);
        m_theme->setChecked(settings.theme_mode == ThemeMode::dark);
    }
    m_themeIcon->setKind(settings.theme_mode == ThemeMode::dark ? IconKind::moon : IconKind::sun);
    // The header is a card: its icons stand out from the card's surface.
    const QColor primary =
        legibleOn(palette().color(QPalette::Highlight), themeColors(settings.theme_mode).surface);
    // The icons are made for one colour, so they are created again whenever the theme or the
    // palette may have changed.
    m_about->setIcon(makeIcon(IconKind::info, primary, 20));
    m_clear->setIcon(makeIcon(IconKind::broom, primary, 16));
}

void HeaderControls::showCacheSize(qint64 bytes)
{
    m_cache->setText(tr("Cache: %1").arg(formatFileSize(bytes)));
}

// Walks up the parents at the time of the call instead of storing the page, so it stays right if
// the header is moved to another parent. Returns null when no ancestor is a Page.
Page* HeaderControls::page() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* p = qobject_cast<Page*>(w))
            return p;
    }
    return nullptr;
}

void HeaderControls::clearCache()
{
    // The callback may run after this widget has been destroyed. The guarded pointer, captured by
    // value, is null by then, and the callback returns before touching the header.
    QPointer<HeaderControls> self(this);
    m_app.clearCache([self](bool completed) {
        // Without completion no message is shown, as it would claim a cleared cache.
        if (!completed || !self)
            return;
        Page* page = self->page();
        // Chosen now, after the reload: the interface is English again.
        if (page && page->isCurrentPage())
            page->showMessage(tr("Cache cleared. Please restart the app."), Page::kLongMessageMs);
    });
}

void HeaderControls::openAbout()
{
    // open returns at once, unlike exec, so the dialog has to live on the heap; WA_DeleteOnClose
    // frees it when it is closed. The top-level window as parent makes the dialog modal to that
    // window.
    auto* dialog = new AboutDialog(m_app, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace vizeru
