#pragma once

#include "gui/results/MethodSettingsPanel.h"

namespace vizeru {

class DetectionPage;

// The visual perception options under the mode cards while that method is selected: FAISS
// on or off, the thresholds, the duration tolerance, the matches per video, the time limits
// and whether mirrored copies are looked for.
class VisualPerceptionPanel final : public MethodSettingsPanel
{
    Q_OBJECT
public:
    // A slider and its value text, as tests reach them.
    struct SliderRow
    {
        QSlider* slider = nullptr;
        QLabel* value = nullptr;
    };

    VisualPerceptionPanel(DetectionPage& page, QWidget* parent = nullptr);

    void clearVisualCache() { clearCache(); }

    QPushButton* clearButton() const { return clearCacheButton(); }
    QPushButton* faissOnChip() const { return rowChip(kFaiss, 0); }
    QPushButton* faissOffChip() const { return rowChip(kFaiss, 1); }
    QLabel* faissNote() const { return m_faissNote; }
    QLabel* c1Label() const { return rowLabel(kC1); }
    QLabel* c2Label() const { return rowLabel(kC2); }
    QLabel* durationLabel() const { return rowLabel(kDuration); }
    QLabel* maxMatchesLabel() const { return rowLabel(kMaxMatches); }
    QLabel* timeoutsLabel() const { return rowLabel(kTimeouts); }
    SliderRow c1() const { return {rowSlider(kC1), rowValue(kC1)}; }
    SliderRow c2() const { return {rowSlider(kC2), rowValue(kC2)}; }
    SliderRow durationPct() const { return {rowSlider(kDuration, 0), rowValue(kDuration, 0)}; }
    SliderRow durationSec() const { return {rowSlider(kDuration, 1), rowValue(kDuration, 1)}; }
    SliderRow maxMatches() const { return {rowSlider(kMaxMatches), rowValue(kMaxMatches)}; }
    SliderRow hashTimeout() const { return {rowSlider(kTimeouts, 0), rowValue(kTimeouts, 0)}; }
    SliderRow queryTimeout() const { return {rowSlider(kTimeouts, 1), rowValue(kTimeouts, 1)}; }
    // The hover help of the labels (FAISS, C1, C2, duration, matches, timeouts) and chips.
    QList<HoverHelp*> labelHelps() const;
    HoverHelp* faissOnHelp() const { return rowChipHelp(kFaiss, 0); }
    HoverHelp* faissOffHelp() const { return rowChipHelp(kFaiss, 1); }
    QLabel* mirroredLabel() const { return rowLabel(kMirrored); }
    ToggleSwitch* mirroredSwitch() const { return rowSwitch(kMirrored); }
    HoverHelp* mirroredHelp() const { return rowHelp(kMirrored); }

protected:
    QString title() const override;
    QString cacheClearedMessage() const override;
    void changeEvent(QEvent* event) override;

private:
    // Rows in the order they are added.
    enum : int
    {
        kFaiss,
        kC1,
        kC2,
        kDuration,
        kMaxMatches,
        kTimeouts,
        kMirrored
    };
    QLabel* m_faissNote;
};

} // namespace vizeru
