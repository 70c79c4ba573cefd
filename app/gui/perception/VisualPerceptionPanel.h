#pragma once

#include <QFrame>
#include <QList>

class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace vizeru {

class DetectionPage;
class HoverHelp;
struct AppSettings;

// The visual perception options under the mode cards while that method is selected: the
// cache size with Clear Cache, FAISS on or off, the thresholds, the duration tolerance, the
// matches per video and the time limits. Every change is stored at once; nothing reacts
// while a detection runs.
class VisualPerceptionPanel final : public QFrame
{
    Q_OBJECT
public:
    // A label with its hover help, a slider and its value text, as tests reach them.
    struct SliderRow
    {
        QSlider* slider = nullptr;
        QLabel* value = nullptr;
    };

    VisualPerceptionPanel(DetectionPage& page, QWidget* parent = nullptr);

    void clearVisualCache();

    QLabel* cacheLabel() const { return m_cacheSize; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* faissOnChip() const { return m_faissOn; }
    QPushButton* faissOffChip() const { return m_faissOff; }
    QLabel* faissNote() const { return m_faissNote; }
    QLabel* c1Label() const { return m_c1Label; }
    QLabel* c2Label() const { return m_c2Label; }
    QLabel* durationLabel() const { return m_durationLabel; }
    QLabel* maxMatchesLabel() const { return m_maxLabel; }
    QLabel* timeoutsLabel() const { return m_timeoutsLabel; }
    SliderRow c1() const { return m_c1; }
    SliderRow c2() const { return m_c2; }
    SliderRow durationPct() const { return m_pct; }
    SliderRow durationSec() const { return m_sec; }
    SliderRow maxMatches() const { return m_max; }
    SliderRow hashTimeout() const { return m_hashTimeout; }
    SliderRow queryTimeout() const { return m_queryTimeout; }
    // The hover help of the labels (FAISS, C1, C2, duration, matches, timeouts) and chips.
    QList<HoverHelp*> labelHelps() const { return m_helps; }
    HoverHelp* faissOnHelp() const { return m_faissOnHelp; }
    HoverHelp* faissOffHelp() const { return m_faissOffHelp; }

    // Slider positions and the values they stand for.
    static double c1Value(int position) { return 0.5 + position * 0.01; }
    static double pctValue(int position) { return position * 0.01; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void retranslate();
    SliderRow addSlider(QVBoxLayout* layout, const QString& name, int maximum);
    QLabel* addHelpLabel(QVBoxLayout* layout, const QString& name, HoverHelp** help);

    DetectionPage& m_page;
    QLabel* m_title;
    QLabel* m_cacheSize;
    QPushButton* m_clear;
    QLabel* m_faissLabel;
    QPushButton* m_faissOn;
    QPushButton* m_faissOff;
    HoverHelp* m_faissOnHelp;
    HoverHelp* m_faissOffHelp;
    QLabel* m_faissNote;
    QLabel* m_c1Label;
    QLabel* m_c2Label;
    QLabel* m_durationLabel;
    QLabel* m_maxLabel;
    QLabel* m_timeoutsLabel;
    SliderRow m_c1, m_c2, m_pct, m_sec, m_max, m_hashTimeout, m_queryTimeout;
    QLabel* m_caveat;
    QList<HoverHelp*> m_helps;
    bool m_refreshing = false;
};

} // namespace vizeru
