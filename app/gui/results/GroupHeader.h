#pragma once

#include <QWidget>

class QLabel;

namespace vizeru {

struct DuplicateGroup;

// The head of a group card: group icon, "Duplicate Group N" and "(m files, X total)".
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

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshTexts();
    void refreshIcon();

    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_count;
    int m_index = -1;
    qsizetype m_files = 0;
    qint64 m_totalSize = 0;
};

} // namespace vizeru
