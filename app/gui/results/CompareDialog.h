#pragma once

#include "common/TaskThreads.h"
#include "detection/DuplicateGroup.h"

#include <QDialog>
#include <QList>
#include <functional>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace vizeru {

class Application;

// Two files of a group side by side: a picker for each, their facts in two columns with the
// values that differ marked, frames taken at the same moments of both (across the shorter one,
// lined up by the match's offset where the method measured one), and for each file "Open Video"
// and its deletion mark. It reads the group as it was when opened; the page answers the marks.
class CompareDialog final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMoments = 4;
    static constexpr int kFrameLongSide = 320;

    // Marks: whether a path is marked, and whether it may be (reference copies may not).
    struct Marks
    {
        std::function<bool(const QString& path)> isMarked;
        std::function<bool(const QString& path)> isReference;
    };

    CompareDialog(Application& app, const DuplicateGroup& group, int groupIndex, Marks marks,
                  QWidget* parent = nullptr);
    ~CompareDialog() override;

    // Shows these two members (by index in the group).
    void choose(int left, int right);
    int leftIndex() const;
    int rightIndex() const;
    int groupIndex() const { return m_groupIndex; }
    // The page's marks changed.
    void refreshMarks();

    // Moments (milliseconds) at which each side's frames are taken, and how they were lined up.
    QList<qint64> momentsOf(int side) const { return side == 0 ? m_momentsLeft : m_momentsRight; }
    bool alignedByMatch() const { return m_alignedByMatch; }
    // Frames that have arrived so far (a side's frame that could not be made counts too).
    int framesSettled() const { return m_settled; }

    // The pieces tests look at.
    QComboBox* picker(int side) const { return side == 0 ? m_leftPicker : m_rightPicker; }
    QLabel* valueLabel(int row, int side) const;
    QLabel* differsLabel(int row) const;
    QLabel* factName(int row) const;
    int factRows() const { return int(m_rows.size()); }
    QLabel* frameLabel(int moment, int side) const;
    QLabel* alignmentLabel() const { return m_alignment; }
    QPushButton* openButton(int side) const { return side == 0 ? m_openLeft : m_openRight; }
    QPushButton* markButton(int side) const { return side == 0 ? m_markLeft : m_markRight; }

    // Pure helpers, with the facts as the rows show them: the moments across the shorter of two
    // lengths (either may be unknown), and the other's moments offset by offsetSec where known.
    static QList<qint64> momentsAcross(std::optional<qint64> shorterMs);

signals:
    void openRequested(const QString& path);
    void markRequested(const QString& path, bool marked);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Row
    {
        QLabel* name;
        QLabel* left;
        QLabel* differs;
        QLabel* right;
    };

    void retranslate();
    void showFacts();
    void loadFrames();
    void frameArrived(int generation, int moment, int side, const QByteArray& jpeg);
    const VideoFile& file(int side) const;

    Application& m_app;
    DuplicateGroup m_group;
    int m_groupIndex;
    Marks m_marks;

    QLabel* m_title;
    QComboBox* m_leftPicker;
    QComboBox* m_rightPicker;
    QLabel* m_leftHeading;
    QLabel* m_rightHeading;
    QList<Row> m_rows;
    QLabel* m_alignment;
    QList<QLabel*> m_frames; // moment * 2 + side
    QList<QLabel*> m_momentLabels;
    QPushButton* m_openLeft;
    QPushButton* m_openRight;
    QPushButton* m_markLeft;
    QPushButton* m_markRight;
    QPushButton* m_close;

    QList<qint64> m_momentsLeft;
    QList<qint64> m_momentsRight;
    bool m_alignedByMatch = false;
    std::optional<double> m_offsetSec; // right's time minus left's
    int m_generation = 0;
    int m_settled = 0;
    TaskThreads::Cancel m_cancel;
};

} // namespace vizeru
