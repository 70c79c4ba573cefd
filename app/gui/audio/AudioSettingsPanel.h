#pragma once

#include "gui/results/MethodSettingsPanel.h"

namespace vizeru {

// The rows of the audio panel, top to bottom (each with its help text).
enum class AudioHelp
{
    mode,
    chunkLength,
    overlap,
    threshold,
    maxLag,
    sizeFilter,
    sizeTolerance
};

// The audio method's settings on the detection page: the work estimate over the current
// scope, mode and chunk chips, overlap and size pre-filter switches, the threshold, lag and
// tolerance sliders, and the caveat.
class AudioSettingsPanel final : public MethodSettingsPanel
{
    Q_OBJECT
public:
    AudioSettingsPanel(Application& app, DetectionState& state, QWidget* parent = nullptr);

    void clearAudioCache() { clearCache(); }

    // What tests and the screenshot driver look at.
    QLabel* estimateLabel() const { return m_estimate; }
    ToggleSwitch* overlapSwitch() const { return rowSwitch(int(AudioHelp::overlap)); }
    ToggleSwitch* sizeFilterSwitch() const { return rowSwitch(int(AudioHelp::sizeFilter)); }
    QSlider* thresholdSlider() const { return rowSlider(int(AudioHelp::threshold)); }
    QSlider* lagSlider() const { return rowSlider(int(AudioHelp::maxLag)); }
    QSlider* toleranceSlider() const { return rowSlider(int(AudioHelp::sizeTolerance)); }
    QWidget* toleranceRow() const { return rowWidget(int(AudioHelp::sizeTolerance)); }
    QPushButton* modeChip(int index) const { return rowChip(int(AudioHelp::mode), index); }
    QPushButton* chunkChip(int index) const { return rowChip(int(AudioHelp::chunkLength), index); }
    HoverHelp* help(AudioHelp which) const { return rowHelp(int(which)); }
    QLabel* helpIcon(AudioHelp which) const { return rowHelpIcon(int(which)); }
    QString estimateText() const;

protected:
    QString title() const override;
    QString cacheClearedMessage() const override;

private:
    QLabel* m_estimate;
};

} // namespace vizeru
