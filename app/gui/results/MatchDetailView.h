#pragma once

#include "detection/MatchDetail.h"
#include "gui/results/MatchLevel.h"

#include <QWidget>

namespace vizeru {

// One match detail of a file as its method presents it: the level badge, its percentage bars,
// its note after the bars when it has one and, when it has one, a warning icon beside the badge
// with the warning text under it. Painted
// in one piece because the result list rebinds it while scrolling.
class MatchDetailView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLineHeight = 26;
    static constexpr int kWarningHeight = 20;

    struct Bar
    {
        QString label;
        double percent = 0;
    };

    explicit MatchDetailView(QWidget* parent = nullptr);

    void setDetail(const MatchDetail& detail);

    // The height a detail takes: one line, plus the warning line when it has one.
    static int heightFor(bool warning) { return kLineHeight + (warning ? kWarningHeight : 0); }

    MatchLevel level() const { return m_level; }
    QString levelText() const;
    // "Similarity 95%" and the like, as the bars read.
    QStringList barTexts() const;
    bool hasWarning() const { return m_warning != nullptr; }
    QString warningText() const;
    // The note in the current language, or empty.
    QString noteText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshTexts();

    MatchLevel m_level = MatchLevel::low;
    bool m_looseWording = false;
    QList<MatchBar> m_sources; // labels untranslated
    QList<Bar> m_bars;
    const char* m_warning = nullptr;
    const char* m_note = nullptr;
    QStringList m_noteArguments;
};

class MatchDetailText
{
    Q_DECLARE_TR_FUNCTIONS(vizeru::MatchDetailText)
};

} // namespace vizeru
