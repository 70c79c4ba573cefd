#pragma once

#include "gui/results/MatchLevel.h"

#include <QWidget>

namespace vizeru {

struct AudioMatchDetail;
struct VisualMatchDetail;
struct SemanticMatchDetail;

// One match detail of a file: the level badge, one or two percentage bars and, for audio of
// low information, a warning icon beside the badge with the warning text under it. Painted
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

    void setDetail(const AudioMatchDetail& detail);
    void setDetail(const VisualMatchDetail& detail);
    void setDetail(const SemanticMatchDetail& detail);

    // The height a detail takes: one line, plus the warning line when it has one.
    static int heightFor(bool warning) { return kLineHeight + (warning ? kWarningHeight : 0); }

    MatchLevel level() const { return m_level; }
    DetailKind kind() const { return m_kind; }
    QString levelText() const;
    // "Similarity 95%" and the like, as the bars read.
    QStringList barTexts() const;
    bool hasWarning() const { return m_warning; }
    QString warningText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void apply(DetailKind kind, MatchLevel level, bool warning);
    void refreshTexts();

    DetailKind m_kind = DetailKind::audio;
    MatchLevel m_level = MatchLevel::low;
    QList<double> m_percents;
    QList<Bar> m_bars;
    bool m_warning = false;
};

class MatchDetailText
{
    Q_DECLARE_TR_FUNCTIONS(vizeru::MatchDetailText)
};

} // namespace vizeru
