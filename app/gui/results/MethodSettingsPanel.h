#pragma once

#include "cache/AnalysisCache.h"

#include <QFrame>
#include <QList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace vizeru {

class Application;
class DetectionState;
class HoverHelp;
class ToggleSwitch;
struct AppSettings;

// The settings of one detection method under the mode cards. A header (title, the method's
// cache size, "Clear Cache"), then rows declared as {setting, scale, help text}, notes and
// whatever the method adds of its own. Every control stores its setting at once and takes
// part only while no run is going (and while the row's own condition holds); everything is
// redrawn from the settings and the page state, and only while the panel is shown. Sliders
// take the mouse wheel only once they have the focus.
class MethodSettingsPanel : public QFrame
{
    Q_OBJECT
public:
    // A slider's positions 0…steps stand for (first + step × position) / divisor; whole units
    // and a divisor keep 0.70 stored as the number 0.7.
    struct Scale
    {
        double first = 0;
        double step = 1;
        int steps = 1;
        double divisor = 1;
        int position(double value) const;
        double value(int position) const;
    };
    // One slider with its value text on the right.
    struct Slider
    {
        QString name{}; // object name; the value label is name + "Value"
        Scale scale{};
        std::function<double(const AppSettings&)> read{};
        std::function<void(AppSettings&, double)> write{};
        std::function<QString(const AppSettings&)> valueText{};
        // For screen readers; without it the slider is named by its row's label.
        std::function<QString()> accessibleName{};
    };
    // One choice chip.
    struct Choice
    {
        QString name{};
        std::function<QString()> text{};
        std::function<bool(const AppSettings&)> selected{};
        std::function<void(AppSettings&)> choose{};
        std::function<QString()> help{}; // optional hover help of the chip
    };
    // An on/off switch after the row's label.
    struct Switch
    {
        QString name{};
        std::function<bool(const AppSettings&)> shown{}; // what the switch shows
        std::function<void(AppSettings&, bool)> write{};
    };
    // A label with its hover help, then the controls of one setting.
    struct Row
    {
        QString name{}; // object names: name + "Row", "Label" and "HelpIcon"
        std::function<QString(const AppSettings&)> label{};
        std::function<QString()> help{};
        QList<Choice> choices{};
        std::optional<Switch> toggle{};
        QList<Slider> sliders{};
        // Beyond "no run is going"; a switch of a row that is not available is drawn faded.
        std::function<bool(const AppSettings&)> available{};
        std::function<bool(const AppSettings&)> visible{};
    };

    ~MethodSettingsPanel() override;

    // A number with `count` decimals, halves upwards (12.5 → "13"; 0.705 → "0.71").
    static QString decimals(double value, int count);

    // Redraws everything from the settings and the page state (at once when shown, else
    // when next shown).
    void refresh();
    // Clears the method's cache; a failure is logged and never leaves the click.
    void clearCache();
    // Whether the controls take part now: no run is going (and the method's own condition).
    virtual bool controlsEnabled() const;
    // Why the method cannot run as things stand ("Start Detection" is disabled and shows it);
    // empty when it can.
    virtual QString startBlockedReason() const { return {}; }

    QLabel* titleLabel() const { return m_title; }
    QLabel* cacheLabel() const { return m_cacheSize; }
    QPushButton* clearCacheButton() const { return m_clearCache; }

signals:
    // Emitted after every redraw and whenever startBlockedReason may have changed.
    void refreshed();

protected:
    MethodSettingsPanel(Application& app, DetectionState& state, CacheFamily family, QWidget* parent);

    virtual QString title() const = 0;
    virtual QString cacheClearedMessage() const = 0;
    // Empties the method's cache; may throw.
    virtual void clearCacheFiles();
    // The method's own parts, redrawn after the rows.
    virtual void refreshOwnParts(const AppSettings&) {}

    // The layout the rows and the method's own widgets go into, top to bottom.
    QVBoxLayout* body() const { return m_body; }
    // The header row, for something beside the title (a busy indicator).
    void addToHeader(QWidget* widget);
    // Returns the row's index.
    int addRow(Row row);
    // A small wrapped text (an estimate, a note, the caveat).
    QLabel* addNote(const QString& name, std::function<QString(const AppSettings&)> text);

    QWidget* rowWidget(int row) const;
    QLabel* rowLabel(int row) const;
    QLabel* rowHelpIcon(int row) const;
    HoverHelp* rowHelp(int row) const;
    ToggleSwitch* rowSwitch(int row) const;
    QPushButton* rowChip(int row, int index) const;
    HoverHelp* rowChipHelp(int row, int index) const;
    QSlider* rowSlider(int row, int index = 0) const;
    QLabel* rowValue(int row, int index = 0) const;

    Application& app() const { return m_app; }
    DetectionState& pageState() const { return m_state; }
    bool isRedrawing() const { return m_refreshing; }
    // Stores one change, when the controls take part and it changes anything.
    void store(const std::function<void(AppSettings&)>& edit);

    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct BuiltRow;
    struct Note
    {
        QLabel* label;
        std::function<QString(const AppSettings&)> text;
    };
    void redraw();
    void redrawRow(BuiltRow& row, const AppSettings& s, bool enabled);
    void refreshIcons();

    Application& m_app;
    DetectionState& m_state;
    CacheFamily m_family;
    bool m_refreshing = false;
    bool m_stale = true;
    QHBoxLayout* m_header;
    QLabel* m_title;
    QLabel* m_cacheSize;
    QPushButton* m_clearCache;
    QVBoxLayout* m_body;
    std::vector<std::unique_ptr<BuiltRow>> m_rows;
    std::vector<Note> m_notes;
};

} // namespace vizeru
