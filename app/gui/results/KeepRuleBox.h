#pragma once

#include "settings/AppSettings.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace vizeru {

class FlowLayout;

// Which file of each group is kept: a rule (best quality by default) and an optional second
// one for ties, the preferred folder of the rule that asks for one, the reference folders whose
// files are never marked, and what the rule marks over the shown groups. It only shows the
// settings and asks for changes; the page applies them.
class KeepRuleBox final : public QWidget
{
    Q_OBJECT
public:
    explicit KeepRuleBox(QWidget* parent = nullptr);

    // Shows the settings' rules and folders (no signal is sent).
    void showSettings(const AppSettings& settings);
    // What the rule marks over the shown groups; marksNothing: the method marks no file.
    void showMarkedFigures(qsizetype files, qint64 bytes, bool marksNothing);

    QComboBox* ruleBox() const { return m_rule; }
    QComboBox* thenBox() const { return m_then; }
    QLabel* figuresLabel() const { return m_figures; }
    QPushButton* preferredButton() const { return m_preferred; }
    QPushButton* addReferenceButton() const { return m_addReference; }
    // One per reference folder, in the settings' order; each removes its folder.
    QList<QPushButton*> referenceButtons() const { return m_referenceButtons; }

signals:
    // The stored rule names, in order.
    void rulesChosen(const QStringList& names);
    void preferredFolderRequested();
    void addReferenceRequested();
    void removeReferenceRequested(const QString& folder);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void fillRuleBoxes();
    void emitRules();
    void rebuildReferences();

    QLabel* m_keepLabel;
    QComboBox* m_rule;
    QLabel* m_thenLabel;
    QComboBox* m_then;
    QPushButton* m_preferred;
    QLabel* m_figures;
    QLabel* m_referenceLabel;
    QWidget* m_referenceArea;
    FlowLayout* m_referenceFlow;
    QPushButton* m_addReference;
    QList<QPushButton*> m_referenceButtons;

    QStringList m_rules;
    QStringList m_preferredFolders;
    QStringList m_referenceFolders;
    qsizetype m_markedFiles = 0;
    qint64 m_markedBytes = 0;
    bool m_marksNothing = false;
    bool m_filling = false;
};

} // namespace vizeru
