#pragma once

#include "gui/audio/AudioPanelTexts.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

namespace vizeru {

class Application;
class DetectionState;
class HoverHelp;
class ToggleSwitch;

// The audio method's settings on the detection page: cache size and Clear Cache, the work
// estimate over the current scope, mode and chunk chips, overlap and size pre-filter
// switches, the threshold, lag and tolerance sliders, and the caveat. Every change is stored
// at once; the panel redraws from the settings and the page state and keeps nothing else.
// Everything is disabled while a detection runs.
class AudioSettingsPanel final : public QWidget
{
    Q_OBJECT
public:
    AudioSettingsPanel(Application& app, DetectionState& state, QWidget* parent = nullptr);

    void clearAudioCache();

    // What tests and the screenshot driver look at.
    QLabel* estimateLabel() const { return m_estimate; }
    QLabel* cacheLabel() const { return m_cacheSize; }
    QPushButton* clearCacheButton() const { return m_clearCache; }
    ToggleSwitch* overlapSwitch() const { return m_overlap; }
    ToggleSwitch* sizeFilterSwitch() const { return m_sizeFilter; }
    QSlider* thresholdSlider() const { return m_threshold; }
    QSlider* lagSlider() const { return m_lag; }
    QSlider* toleranceSlider() const { return m_tolerance; }
    QWidget* toleranceRow() const { return m_toleranceRow; }
    QPushButton* modeChip(int index) const { return m_modeChips.value(index); }
    QPushButton* chunkChip(int index) const { return m_chunkChips.value(index); }
    HoverHelp* help(AudioHelp which) const { return m_helps.value(int(which)); }
    QLabel* helpIcon(AudioHelp which) const { return m_helpIcons.value(int(which)); }
    QString estimateText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct HelpLabel
    {
        QWidget* row;
        QLabel* text;
    };
    HelpLabel makeHelpLabel(AudioHelp which);
    QPushButton* makeChip(const QString& objectName);
    QSlider* makeSlider(const QString& objectName, int steps);
    void refresh();
    void refreshIcons();

    Application& m_app;
    DetectionState& m_state;
    bool m_refreshing = false;

    QLabel* m_title;
    QLabel* m_cacheSize;
    QPushButton* m_clearCache;
    QLabel* m_estimate;
    QLabel* m_modeLabel;
    QList<QPushButton*> m_modeChips;
    QLabel* m_chunkLabel;
    QList<QPushButton*> m_chunkChips;
    QLabel* m_overlapLabel;
    ToggleSwitch* m_overlap;
    QLabel* m_thresholdLabel;
    QSlider* m_threshold;
    QLabel* m_thresholdValue;
    QLabel* m_lagLabel;
    QSlider* m_lag;
    QLabel* m_lagValue;
    QLabel* m_sizeFilterLabel;
    ToggleSwitch* m_sizeFilter;
    QWidget* m_toleranceRow;
    QLabel* m_toleranceLabel;
    QSlider* m_tolerance;
    QLabel* m_toleranceValue;
    QLabel* m_caveat;
    QList<HoverHelp*> m_helps;  // by AudioHelp
    QList<QLabel*> m_helpIcons; // by AudioHelp
};

} // namespace vizeru
