#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace vizeru {

struct DuplicateGroup;

// The head of a group card: group icon, "Duplicate Group N", "(m files, X total)", and the
// group's actions: a side-by-side comparison of its files, and "Not Duplicates".
class GroupHeader final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    explicit GroupHeader(QWidget* parent = nullptr);

    // index is 0-based; the title shows index + 1.
    void bind(int index, const DuplicateGroup& group);
    int groupIndex() const { return m_index; }
    QString titleText() const;
    QString countText() const;
    QPushButton* compareButton() const { return m_compare; }
    QPushButton* dismissButton() const { return m_dismiss; }

signals:
    void compareRequested(int groupIndex);
    void dismissRequested(int groupIndex);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshTexts();
    void refreshIcon();

    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_count;
    QPushButton* m_compare;
    QPushButton* m_dismiss;
    int m_index = -1;
    qsizetype m_files = 0;
    qint64 m_totalSize = 0;
};

} // namespace vizeru
