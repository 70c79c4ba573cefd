/*
 * Turns the stored keep rules and folders into two combo boxes, a folder button and a row of
 * folder chips, and turns the user's choices back into signals. Settings come in through
 * showSettings(), which copies them and refills just the widgets whose values changed. A choice in
 * a box goes out through emitRules() and leaves the stored copy as it is until showSettings() is
 * called again. Filling the boxes also fires their change signals, so m_filling mutes them
 * meanwhile. A language change runs retranslate(), which rebuilds the texts from the stored
 * copies.
 */
#include "gui/results/KeepRuleBox.h"

#include "common/FileSize.h"
#include "detection/KeepRules.h"
#include "gui/shell/FlowLayout.h"
#include "scan/Paths.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vizeru {

namespace {

// The first entry of the rule box: the best-quality list.
const QString kBestQuality = QStringLiteral("quality");

// Translated at each call, so a box must be refilled to follow a language change.
QString ruleText(KeepRule rule)
{
    return QCoreApplication::translate("vizeru::KeepRuleText", keepRuleLabel(rule));
}

// Used both to recognise the best-quality list in the settings and to send it, so that choice
// survives the round trip through the stored names.
QStringList bestQualityNames()
{
    QStringList names;
    for (KeepRule r : bestQualityRules())
        names.append(keepRuleName(r));
    return names;
}

} // namespace

KeepRuleBox::KeepRuleBox(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("keepRuleBox"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);

    auto* rules = new QWidget(this);
    auto* flow = new FlowLayout(10, 8, rules);
    flow->setContentsMargins(0, 0, 0, 0);
    m_keepLabel = new QLabel(rules);
    m_keepLabel->setTextFormat(Qt::PlainText);
    m_keepLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_rule = new QComboBox(rules);
    m_rule->setObjectName(QStringLiteral("keepRuleCombo"));
    m_keepLabel->setBuddy(m_rule);
    m_thenLabel = new QLabel(rules);
    m_thenLabel->setTextFormat(Qt::PlainText);
    m_then = new QComboBox(rules);
    m_then->setObjectName(QStringLiteral("keepThenCombo"));
    m_thenLabel->setBuddy(m_then);
    m_preferred = new QPushButton(rules);
    m_preferred->setObjectName(QStringLiteral("preferredFolderButton"));
    m_preferred->setCursor(Qt::PointingHandCursor);
    m_preferred->hide();
    flow->addWidget(m_keepLabel);
    flow->addWidget(m_rule);
    flow->addWidget(m_thenLabel);
    flow->addWidget(m_then);
    flow->addWidget(m_preferred);
    outer->addWidget(rules);

    m_figures = new QLabel(this);
    m_figures->setObjectName(QStringLiteral("keepFiguresLabel"));
    m_figures->setTextFormat(Qt::PlainText);
    m_figures->setProperty("role", QStringLiteral("muted"));
    m_figures->setWordWrap(true);
    outer->addWidget(m_figures);

    m_referenceArea = new QWidget(this);
    m_referenceFlow = new FlowLayout(8, 6, m_referenceArea);
    m_referenceFlow->setContentsMargins(0, 0, 0, 0);
    m_referenceLabel = new QLabel(m_referenceArea);
    m_referenceLabel->setTextFormat(Qt::PlainText);
    m_referenceLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_addReference = new QPushButton(m_referenceArea);
    m_addReference->setObjectName(QStringLiteral("addReferenceFolderButton"));
    m_addReference->setProperty("variant", QStringLiteral("text"));
    m_addReference->setCursor(Qt::PointingHandCursor);
    m_referenceFlow->addWidget(m_referenceLabel);
    m_referenceFlow->addWidget(m_addReference);
    outer->addWidget(m_referenceArea);

    // currentIndexChanged fires for changes made by code as well as by the user; without the
    // m_filling check, showing settings would send them back as a new choice.
    connect(m_rule, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            emitRules();
    });
    connect(m_then, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            emitRules();
    });
    connect(m_preferred, &QPushButton::clicked, this, &KeepRuleBox::preferredFolderRequested);
    connect(m_addReference, &QPushButton::clicked, this, &KeepRuleBox::addReferenceRequested);
    // Fills the boxes for the first time. The connections above already exist, so this too relies
    // on m_filling to stay silent.
    retranslate();
}

void KeepRuleBox::showSettings(const AppSettings& settings)
{
    // Compared before the copies are overwritten. Unchanged values leave their widgets alone, so
    // the boxes are not cleared and refilled without need.
    const bool rulesChanged = settings.keep_rules != m_rules;
    const bool referencesChanged = settings.reference_folders != m_referenceFolders;
    const bool preferredChanged = settings.keep_preferred_folders != m_preferredFolders;
    m_rules = settings.keep_rules;
    m_preferredFolders = settings.keep_preferred_folders;
    m_referenceFolders = settings.reference_folders;
    if (rulesChanged || preferredChanged)
        fillRuleBoxes();
    if (referencesChanged)
        rebuildReferences();
}

void KeepRuleBox::showMarkedFigures(qsizetype files, qint64 bytes, bool marksNothing)
{
    // Kept so that retranslate() can write the same figures again in another language.
    m_markedFiles = files;
    m_markedBytes = bytes;
    m_marksNothing = marksNothing;
    m_figures->setText(marksNothing ? tr("This method marks no file: the rule applies to the other methods.")
                                    : tr("The rule marks %1 file(s), %2, keeping one file of each group.")
                                          .arg(files)
                                          .arg(formatFileSize(bytes)));
}

void KeepRuleBox::fillRuleBoxes()
{
    m_filling = true;
    // The policy is built from the rule names alone; the other settings keep their defaults here.
    // The boxes then show the rules as KeepPolicy reads them, not the raw names.
    const KeepPolicy policy = [this] {
        AppSettings s;
        s.keep_rules = m_rules;
        return KeepPolicy::of(s);
    }();
    // The whole list must match, in order. A policy that holds just some of the best-quality rules
    // is shown as separate rules.
    const bool best = policy.ruleNames() == bestQualityNames();
    m_rule->clear();
    m_rule->addItem(tr("Best quality"), kBestQuality);
    for (KeepRule r : kAllKeepRules)
        m_rule->addItem(ruleText(r), keepRuleName(r));
    m_then->clear();
    m_then->addItem(tr("Nothing else"), QString());
    for (KeepRule r : kAllKeepRules)
        m_then->addItem(ruleText(r), keepRuleName(r));
    if (best) {
        m_rule->setCurrentIndex(0);
        m_then->setCurrentIndex(0);
    } else {
        // findData() gives -1 for a name the box lacks, and std::max turns that into entry 0. In
        // the second box, entry 0 is "Nothing else", which also stands for a policy with a single
        // rule.
        m_rule->setCurrentIndex(std::max(0, m_rule->findData(keepRuleName(policy.rules.value(0)))));
        m_then->setCurrentIndex(
            policy.rules.size() > 1 ? std::max(0, m_then->findData(keepRuleName(policy.rules[1]))) : 0);
    }
    // Best quality is already a full list of rules, so a second one has no effect: emitRules()
    // does not read this box then.
    m_then->setEnabled(!best);
    m_thenLabel->setEnabled(!best);
    m_rule->setToolTip(best ? tr("Highest resolution, then highest bit rate, then longest, then largest")
                            : QString());
    // Looks at the whole policy, so the button appears whether the folder rule comes first or
    // later.
    const bool wantsFolder = policy.rules.contains(KeepRule::preferredFolder);
    m_preferred->setVisible(wantsFolder);
    // The button names the first folder by its last path part; the tool tip lists them all, one
    // per line.
    m_preferred->setText(m_preferredFolders.isEmpty()
                             ? tr("Choose Preferred Folder...")
                             : tr("Preferred: %1").arg(pathBaseName(m_preferredFolders.first())));
    m_preferred->setToolTip(m_preferredFolders.join(QLatin1Char('\n')));
    m_preferred->setAccessibleName(m_preferredFolders.isEmpty()
                                       ? tr("Choose Preferred Folder...")
                                       : tr("Preferred folder %1").arg(m_preferredFolders.first()));
    m_filling = false;
}

void KeepRuleBox::emitRules()
{
    const QString first = m_rule->currentData().toString();
    QStringList names;
    // The marker of the first entry is not a rule name. It is replaced by the names it stands for,
    // so receivers get real rule names.
    if (first == kBestQuality) {
        names = bestQualityNames();
    } else {
        names.append(first);
        const QString then = m_then->currentData().toString();
        // Choosing the same rule in both boxes sends it once, since a rule cannot break its own
        // ties.
        if (!then.isEmpty() && then != first)
            names.append(then);
    }
    emit rulesChosen(names);
}

void KeepRuleBox::rebuildReferences()
{
    for (QPushButton* b : std::as_const(m_referenceButtons)) {
        m_referenceFlow->removeWidget(b);
        // Deleted later rather than at once, because the click of one of these chips may be what
        // led here and its handler may still be running.
        b->deleteLater();
    }
    m_referenceButtons.clear();
    // Before the add button, which stays last.
    m_referenceFlow->removeWidget(m_addReference);
    for (const QString& folder : std::as_const(m_referenceFolders)) {
        auto* chip = new QPushButton(m_referenceArea);
        chip->setObjectName(QStringLiteral("referenceFolderChip"));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setToolTip(folder);
        // The folder is captured by value: m_referenceFolders is replaced by the next
        // showSettings(), so a reference or an index could go stale.
        connect(chip, &QPushButton::clicked, this, [this, folder] { emit removeReferenceRequested(folder); });
        m_referenceFlow->addWidget(chip);
        m_referenceButtons.append(chip);
    }
    m_referenceFlow->addWidget(m_addReference);
    // The new chips have no text yet; retranslate() gives them their label and accessible name.
    retranslate();
}

void KeepRuleBox::retranslate()
{
    m_keepLabel->setText(tr("Keep:"));
    m_rule->setAccessibleName(tr("Keep rule"));
    m_thenLabel->setText(tr("then"));
    m_then->setAccessibleName(tr("Then by"));
    m_referenceLabel->setText(tr("Reference folders:"));
    m_addReference->setText(tr("Add Reference Folder..."));
    m_addReference->setToolTip(tr("Files in a reference folder are never marked or deleted"));
    // Chip i belongs to folder i, as rebuildReferences() adds them in the same order.
    for (qsizetype i = 0; i < m_referenceButtons.size() && i < m_referenceFolders.size(); ++i) {
        const QString& folder = m_referenceFolders[i];
        m_referenceButtons[i]->setText(pathBaseName(folder) + QStringLiteral("  \u2715"));
        m_referenceButtons[i]->setAccessibleName(tr("Remove reference folder %1").arg(folder));
    }
    // The entries hold texts already translated, so the boxes are filled again; the selection
    // comes from m_rules.
    fillRuleBoxes();
    showMarkedFigures(m_markedFiles, m_markedBytes, m_marksNothing);
}

void KeepRuleBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace vizeru
