#pragma once

#include <QWidget>

class QLabel;

namespace vizeru {

// One line of the format statistics: the extension's label in a 56 px column, a bar whose
// filled part is count / max of a track of at most 200 px, and the count.
class FormatStatRow final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 56;
    static constexpr int kMaxTrackWidth = 200;

    FormatStatRow(const QString& extension, int count, int max, QWidget* parent = nullptr);

    // ".m2ts" → "M2TS".
    static QString labelFor(const QString& extension);

    QString label() const { return m_labelText; }
    int count() const { return m_count; }
    int max() const { return m_max; }
    // Width of the filled part for a given track width.
    static int filledWidth(int trackWidth, int count, int max);

private:
    QString m_labelText;
    int m_count;
    int m_max;
};

} // namespace vizeru
