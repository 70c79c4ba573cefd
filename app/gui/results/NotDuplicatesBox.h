#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vizeru {

// The groups people said are not duplicates: how many decisions are remembered, the list of
// them (shown on request) with "Forget" on each, and "Forget All". It only shows them and asks
// for changes; the page forgets.
class NotDuplicatesBox final : public QWidget
{
    Q_OBJECT
public:
    // One remembered decision as the list shows it.
    struct Entry
    {
        QString files;  // the file names, joined
        QString detail; // the method and the day
        QString paths;  // the full paths, one a line (hover text)
    };

    explicit NotDuplicatesBox(QWidget* parent = nullptr);

    void showEntries(const QList<Entry>& entries);
    bool isListShown() const { return m_listShown; }
    void setListShown(bool shown);

    QLabel* summaryLabel() const { return m_summary; }
    QPushButton* toggleButton() const { return m_toggle; }
    QPushButton* forgetAllButton() const { return m_forgetAll; }
    // One per decision, in the list's order.
    QList<QPushButton*> forgetButtons() const { return m_forgetButtons; }

signals:
    void forgetRequested(int index);
    void forgetAllRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void rebuildList();

    QLabel* m_heading;
    QLabel* m_summary;
    QPushButton* m_toggle;
    QPushButton* m_forgetAll;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QList<QPushButton*> m_forgetButtons;
    QList<Entry> m_entries;
    bool m_listShown = false;
};

} // namespace vizeru
