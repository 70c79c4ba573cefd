/*
 * Builds a column of settings controls from declared rows and keeps it in step with the stored
 * settings. addRow() turns a row's spec into widgets and wires its controls to store(), which
 * passes changes on to the application's settings. Changes of the settings or of the page state
 * come back through refresh() to redraw(), which sets the controls from the stored values. The
 * m_refreshing flag keeps the two directions apart, so that a value set by a redraw is not stored
 * as if the user had chosen it. While the panel is hidden, a refresh only marks it stale, and
 * event() catches up when it is shown.
 */
#include "gui/results/MethodSettingsPanel.h"

#include "cache/CacheFigures.h"
#include "common/FileSize.h"
#include "common/Log.h"
#include "detection/DetectionState.h"
#include "gui/results/HoverHelp.h"
#include "gui/results/ResultsTheme.h"
#include "gui/shell/Application.h"
#include "gui/shell/FlowLayout.h"
#include "gui/shell/Icons.h"
#include "gui/shell/ToggleSwitch.h"
#include "gui/shell/WheelGuard.h"
#include "settings/SettingsController.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cmath>

namespace vizeru {

// The widgets of one row with the spec they were built from. chips and chipHelps run parallel to
// spec.choices, sliders and values to spec.sliders, so one index serves for the spec and its
// widgets. The widgets belong to their Qt parents, not to this struct.
struct MethodSettingsPanel::BuiltRow
{
    Row spec;
    QWidget* widget = nullptr;
    QLabel* label = nullptr;
    QLabel* icon = nullptr;
    HoverHelp* help = nullptr;
    QList<QPushButton*> chips;
    QList<HoverHelp*> chipHelps;
    ToggleSwitch* toggle = nullptr;
    QList<QSlider*> sliders;
    QList<QLabel*> values;
};

// Rounds to the nearest position and clamps, so a stored value outside the scale still gives a
// valid one. With first 50, step 5, steps 10 and divisor 100, 0.7 gives (70 - 50) / 5 = 4, while
// 1.2 gives 14 and is cut to 10. The step must not be zero.
int MethodSettingsPanel::Scale::position(double v) const
{
    return std::clamp(int(std::lround((v * divisor - first) / step)), 0, steps);
}

double MethodSettingsPanel::Scale::value(int position) const
{
    return (first + step * position) / divisor;
}

QString MethodSettingsPanel::decimals(double value, int count)
{
    // Halves round upwards, whatever the binary form of the value.
    const double scale = std::pow(10.0, count);
    // The 1e-9 lifts a product that lands just under a half in binary form. For 0.705 with two
    // decimals, about 70.5 plus 0.5 is floored to 71, which gives 0.71.
    const double rounded = std::floor(value * scale + 0.5 + 1e-9) / scale;
    return QString::number(rounded, 'f', count);
}

// Builds only the frame and sets no texts: title() is pure virtual here and cannot be called
// before the derived class is constructed. The texts come with the first redraw, and m_stale
// starts as true so that the first showing brings one.
MethodSettingsPanel::MethodSettingsPanel(Application& app, DetectionState& state, CacheFamily family,
                                         QWidget* parent)
    : QFrame(parent), m_app(app), m_state(state), m_family(family)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);

    m_header = new QHBoxLayout;
    m_header->setSpacing(10);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("settingsPanelTitle"));
    m_title->setProperty("role", QStringLiteral("heading"));
    m_cacheSize = new QLabel(this);
    m_cacheSize->setObjectName(QStringLiteral("settingsPanelCacheSize"));
    m_cacheSize->setProperty("role", QStringLiteral("muted"));
    m_clearCache = new QPushButton(this);
    m_clearCache->setObjectName(QStringLiteral("settingsPanelClearCache"));
    m_clearCache->setCursor(Qt::PointingHandCursor);
    m_header->addWidget(m_title);
    m_header->addStretch(1);
    m_header->addWidget(m_cacheSize);
    m_header->addWidget(m_clearCache);
    column->addLayout(m_header);

    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(8);
    column->addLayout(m_body);

    connect(m_clearCache, &QPushButton::clicked, this, &MethodSettingsPanel::clearCache);
    connect(&app.settings(), &SettingsController::settingsChanged, this, &MethodSettingsPanel::refresh);
    connect(&state, &DetectionState::changed, this, &MethodSettingsPanel::refresh);
}

// Defaulted here and not in the header, because destroying the unique_ptr elements of m_rows needs
// the complete BuiltRow, which only this file defines.
MethodSettingsPanel::~MethodSettingsPanel() = default;

void MethodSettingsPanel::addToHeader(QWidget* widget)
{
    widget->setParent(this);
    // Index 1 is the place right after the title, before the stretch. A second widget added this
    // way lands to the left of the first.
    m_header->insertWidget(1, widget);
}

// The returned index is the one that rowWidget() and the other row accessors take. It stays valid
// for the panel's life, since rows are only ever appended.
int MethodSettingsPanel::addRow(Row spec)
{
    auto row = std::make_unique<BuiltRow>();
    row->widget = new QWidget(this);
    row->widget->setObjectName(spec.name + QStringLiteral("Row"));
    auto* column = new QVBoxLayout(row->widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    row->label = new QLabel(row->widget);
    row->label->setObjectName(spec.name + QStringLiteral("Label"));
    row->label->setTextFormat(Qt::PlainText);
    row->label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    row->icon = new QLabel(row->widget);
    row->icon->setObjectName(spec.name + QStringLiteral("HelpIcon"));
    row->icon->setFixedSize(16, 16);
    row->icon->setCursor(Qt::WhatsThisCursor);
    row->help = new HoverHelp(row->icon);
    head->addWidget(row->label);
    head->addWidget(row->icon, 0, Qt::AlignVCenter);
    if (spec.toggle) {
        row->toggle = new ToggleSwitch(row->widget);
        row->toggle->setObjectName(spec.toggle->name);
        // Only a row with its own condition gets the effect; redrawRow() looks for it and fades
        // the switch through it when the row is not available.
        if (spec.available)
            row->toggle->setGraphicsEffect(new QGraphicsOpacityEffect(row->toggle));
        head->addWidget(row->toggle, 0, Qt::AlignVCenter);
        // The raw pointer stays good when m_rows grows, because the vector moves the unique_ptr
        // and not the BuiltRow. The lambda reads r->spec, which is filled only at the end of
        // addRow(), so the switch must not be toggled before that.
        BuiltRow* r = row.get();
        connect(row->toggle, &QAbstractButton::toggled, this, [this, r](bool on) {
            if (!m_refreshing)
                store([r, on](AppSettings& s) { r->spec.toggle->write(s, on); });
        });
    }
    head->addStretch(1);
    column->addLayout(head);

    if (!spec.choices.isEmpty()) {
        auto* chips = new QWidget(row->widget);
        auto* flow = new FlowLayout(8, 8, chips);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const Choice& choice : std::as_const(spec.choices)) {
            auto* chip = new QPushButton(chips);
            chip->setObjectName(choice.name);
            chip->setCheckable(true);
            chip->setAutoExclusive(false);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setProperty("chip", QStringLiteral("modern")); // the application's chip style
            flow->addWidget(chip);
            row->chips.append(chip);
            // A null entry for a chip without help keeps this list parallel to the chips.
            row->chipHelps.append(choice.help ? new HoverHelp(chip) : nullptr);
            // A checkable button has already flipped its mark when clicked arrives. Clicking the
            // chosen chip changes no setting, so store() does nothing and only the explicit
            // refresh() restores the mark.
            connect(chip, &QPushButton::clicked, this, [this, choose = choice.choose] {
                if (m_refreshing)
                    return;
                store(choose);
                refresh(); // a click on the chosen chip leaves it chosen
            });
        }
        column->addWidget(chips);
    }

    for (const Slider& spec_ : std::as_const(spec.sliders)) {
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        auto* slider = new QSlider(Qt::Horizontal, row->widget);
        slider->setObjectName(spec_.name);
        slider->setRange(0, spec_.scale.steps);
        slider->setSingleStep(1);
        slider->setPageStep(1);
        slider->setCursor(Qt::PointingHandCursor);
        WheelGuard::protect(slider);
        auto* value = new QLabel(row->widget);
        value->setObjectName(spec_.name + QStringLiteral("Value"));
        value->setMinimumWidth(48);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(slider, 1);
        line->addWidget(value);
        column->addLayout(line);
        row->sliders.append(slider);
        row->values.append(value);
        // Connected after setRange(), so building the slider stores nothing. The write function
        // and the scale are captured by copy, as spec_ refers to an element of a local list that
        // is moved away below.
        connect(slider, &QSlider::valueChanged, this,
                [this, write = spec_.write, scale = spec_.scale](int p) {
                    if (!m_refreshing)
                        store([&](AppSettings& s) { write(s, scale.value(p)); });
                });
    }

    // Moved only now, because the name, choices and sliders are read from spec up to this point.
    // The row must be in m_rows before refreshIcons() runs, or its help icon would stay empty
    // until the next palette change or added row.
    row->spec = std::move(spec);
    m_body->addWidget(row->widget);
    m_rows.push_back(std::move(row));
    refreshIcons();
    return int(m_rows.size()) - 1;
}

QLabel* MethodSettingsPanel::addNote(const QString& name, std::function<QString(const AppSettings&)> text)
{
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", QStringLiteral("small"));
    label->setWordWrap(true);
    m_body->addWidget(label);
    m_notes.push_back({label, std::move(text)});
    return label;
}

QWidget* MethodSettingsPanel::rowWidget(int row) const
{
    return m_rows.at(size_t(row))->widget;
}

QLabel* MethodSettingsPanel::rowLabel(int row) const
{
    return m_rows.at(size_t(row))->label;
}

QLabel* MethodSettingsPanel::rowHelpIcon(int row) const
{
    return m_rows.at(size_t(row))->icon;
}

HoverHelp* MethodSettingsPanel::rowHelp(int row) const
{
    return m_rows.at(size_t(row))->help;
}

ToggleSwitch* MethodSettingsPanel::rowSwitch(int row) const
{
    return m_rows.at(size_t(row))->toggle;
}

// An unknown row throws std::out_of_range, while an unknown index within the row gives null, as
// QList::value() does. The same holds for the chip help, slider and value accessors below.
QPushButton* MethodSettingsPanel::rowChip(int row, int index) const
{
    return m_rows.at(size_t(row))->chips.value(index);
}

HoverHelp* MethodSettingsPanel::rowChipHelp(int row, int index) const
{
    return m_rows.at(size_t(row))->chipHelps.value(index);
}

QSlider* MethodSettingsPanel::rowSlider(int row, int index) const
{
    return m_rows.at(size_t(row))->sliders.value(index);
}

QLabel* MethodSettingsPanel::rowValue(int row, int index) const
{
    return m_rows.at(size_t(row))->values.value(index);
}

bool MethodSettingsPanel::controlsEnabled() const
{
    return !m_state.isDetecting;
}

// Tries the edit on a copy first, so an edit that changes nothing ends here. The same edit is then
// handed to change(), so it has to be repeatable: it should assign a value, not flip or count up
// the present one.
void MethodSettingsPanel::store(const std::function<void(AppSettings&)>& edit)
{
    if (!controlsEnabled())
        return;
    SettingsController& settings = m_app.settings();
    AppSettings next = settings.settings();
    edit(next);
    if (next == settings.settings())
        return;
    settings.change(edit);
}

void MethodSettingsPanel::refresh()
{
    // A hidden panel is redrawn when it is shown again: page updates of another method's
    // run need not reach it.
    if (isHidden()) {
        // The signal still goes out although nothing is drawn, because listeners also use it to
        // ask again for startBlockedReason(), which does not depend on the panel being shown.
        m_stale = true;
        emit refreshed();
        return;
    }
    redraw();
}

// Setting a switch or slider emits the same signals as a user's action, hence the flag. Without it
// a stored 0.72 on a scale of 0.05 steps would move the slider to 0.70 and store that in its
// place. The flag also ends a nested call at once.
void MethodSettingsPanel::redraw()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    m_stale = false;
    const AppSettings& s = m_app.settings().settings();
    const bool enabled = controlsEnabled();
    m_title->setText(title());
    m_cacheSize->setText(tr("Cache: %1").arg(formatFileSize(m_state.cacheFigures.family(m_family))));
    m_clearCache->setText(tr("Clear Cache"));
    m_clearCache->setEnabled(enabled);
    for (auto& row : m_rows)
        redrawRow(*row, s, enabled);
    for (const Note& note : m_notes)
        note.label->setText(note.text(s));
    // Runs with the flag still set, so a derived class can check isRedrawing() in its own
    // handlers.
    refreshOwnParts(s);
    // Cleared before the signal, so that a slot of refreshed() can store a setting or ask for
    // another redraw.
    m_refreshing = false;
    emit refreshed();
}

// A missing visible or available function counts as true, but label and help are called unchecked
// and must be set in each row. A condition can only narrow the panel's enabled state, not widen
// it.
void MethodSettingsPanel::redrawRow(BuiltRow& row, const AppSettings& s, bool enabled)
{
    const Row& spec = row.spec;
    row.widget->setVisible(!spec.visible || spec.visible(s));
    const bool on = enabled && (!spec.available || spec.available(s));
    const QString label = spec.label(s);
    row.label->setText(label);
    row.help->setText(spec.help());
    // The icon is not a control; its name tells screen readers what it explains.
    row.icon->setAccessibleName(tr("Help: %1").arg(label));
    for (int i = 0; i < row.chips.size(); ++i) {
        const Choice& choice = spec.choices[i];
        QPushButton* chip = row.chips[i];
        chip->setText(choice.text());
        chip->setChecked(choice.selected(s));
        chip->setEnabled(on);
        if (row.chipHelps[i])
            row.chipHelps[i]->setText(choice.help());
    }
    if (row.toggle) {
        row.toggle->setChecked(spec.toggle->shown(s));
        row.toggle->setEnabled(on);
        row.toggle->setAccessibleName(label);
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(row.toggle->graphicsEffect()))
            fade->setOpacity(on ? 1.0 : 0.4);
    }
    for (int i = 0; i < row.sliders.size(); ++i) {
        const Slider& slider = spec.sliders[i];
        // The slider takes the nearest position, while the value text below is made from the
        // setting itself, so a stored value between two steps is still shown as valueText() words
        // it.
        row.sliders[i]->setValue(slider.scale.position(slider.read(s)));
        row.sliders[i]->setEnabled(on);
        row.sliders[i]->setAccessibleName(slider.accessibleName ? slider.accessibleName() : label);
        row.values[i]->setText(slider.valueText(s));
    }
}

void MethodSettingsPanel::refreshIcons()
{
    const ThemeColors& c = themeColorsOf(this);
    for (auto& row : m_rows)
        row->icon->setPixmap(iconPixmap(IconKind::info, 16, c.textMuted));
}

// redraw() clears m_stale, so when both events arrive for one showing, the second draws nothing.
bool MethodSettingsPanel::event(QEvent* event)
{
    // Show comes with the parent, ShowToParent with the page choosing this panel.
    if ((event->type() == QEvent::Show || event->type() == QEvent::ShowToParent) && m_stale)
        redraw();
    return QFrame::event(event);
}

void MethodSettingsPanel::changeEvent(QEvent* event)
{
    // The icons are pixmaps painted in a theme colour and do not follow the palette by themselves.
    // A new language needs the full refresh, since the texts are fetched again through the row
    // functions.
    if (event->type() == QEvent::PaletteChange)
        refreshIcons();
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QFrame::changeEvent(event);
}

void MethodSettingsPanel::clearCacheFiles()
{
    m_app.cache().clearFamily(m_family);
}

// Runs as a slot, and an exception must not escape into Qt's event loop, so both handlers end
// here. Each path past the first check has the cache figures refreshed, but only success shows the
// message.
void MethodSettingsPanel::clearCache()
{
    if (!controlsEnabled())
        return;
    try {
        clearCacheFiles();
        // Measured after the clearing instead of assumed to be zero, so the page state gets what
        // is really left.
        const qint64 bytes = m_app.cache().familyByteTotal(m_family);
        m_state.update([this, bytes](DetectionState& s) { s.cacheFigures.setFamily(m_family, bytes); });
    } catch (const std::exception& e) {
        // Logged, not shown; the figure is measured again below and tells what is left.
        logLine(QStringLiteral("Error clearing the cache of %1: %2")
                    .arg(QString::fromLatin1(metaObject()->className()), QString::fromUtf8(e.what())));
        m_app.refreshCacheFigures();
        return;
    } catch (...) {
        logLine(QStringLiteral("Error clearing the cache of %1")
                    .arg(QString::fromLatin1(metaObject()->className())));
        m_app.refreshCacheFigures();
        return;
    }
    m_app.refreshCacheFigures();
    m_state.showMessage(cacheClearedMessage(), 4000);
}

} // namespace vizeru
