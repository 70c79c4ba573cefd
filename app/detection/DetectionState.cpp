/*
 * Holds the results and counters of one page and remembers results under a key. Saving files the
 * shared pointers, not copies, so a shown list and a remembered one can be the same object; an
 * edit in place reaches both, and the editing and snapshot code guards against handling one list
 * twice. Forgetting a file, dropping groups and restoring a snapshot emit no signal, so the caller
 * has to tell the views, for example by working inside update().
 */
#include "detection/DetectionState.h"

#include "detection/GroupEditing.h"
#include "scan/Paths.h"

#include <QSet>

namespace vizeru {

DetectionState::DetectionState(QObject* parent) : QObject(parent), m_link(std::make_shared<PageLink>())
{
    m_link->state = this;
}

DetectionState::~DetectionState()
{
    // Updates still on their way find the page gone and are dropped.
    m_link->state = nullptr;
}

void DetectionState::update(const std::function<void(DetectionState&)>& edit)
{
    edit(*this);
    emit changed();
}

ProgressPhase& DetectionState::phase(qsizetype i)
{
    // Asking for index 2 of an empty list adds three zeroed stages. The returned reference holds
    // until the list is next resized.
    if (phases.size() <= i)
        phases.resize(i + 1);
    return phases[i];
}

void DetectionState::requestStop()
{
    if (!isDetecting)
        return;
    // isDetecting is left alone here, since the run goes on until it reacts to the flag.
    if (m_run)
        m_run->stop.store(true);
    update([](DetectionState& s) { s.stopRequested = true; });
}

bool DetectionState::forgetFile(const QString& path)
{
    // Results often share one list (the shown groups are also filed under their key), so
    // each list is edited once.
    QSet<const DuplicateGroupList*> edited;
    auto forgetIn = [&](const SharedGroups& list, const SharedSelection& marks) {
        bool changed = false;
        if (list && !edited.contains(list.get())) {
            edited.insert(list.get());
            changed = removeFileFromGroups(*list, path);
        }
        // Marks are trimmed even when the list was already edited, since one list may be filed
        // with different sets of marks.
        if (marks) {
            marks->remove(path);
            if (list)
                keepMarksOnListedFiles(*marks, *list);
            else
                marks->clear();
        }
        return changed;
    };
    // The shown list goes first: once a list is in the edited set, a second visit reports no
    // change, and the return value would be lost.
    const bool shownChanged = forgetIn(groups, deletionSelection);
    for (auto it = savedGroups.cbegin(); it != savedGroups.cend(); ++it)
        forgetIn(it.value(), savedSelections.value(it.key()));
    // Marks filed under a key without groups are emptied altogether, by passing no list.
    for (auto it = savedSelections.cbegin(); it != savedSelections.cend(); ++it)
        if (!savedGroups.contains(it.key()))
            forgetIn(nullptr, it.value());
    return shownChanged;
}

bool DetectionState::dropGroups(const std::function<bool(const DuplicateGroup&)>& dismissed)
{
    QSet<const DuplicateGroupList*> edited;
    auto dropIn = [&](const SharedGroups& list, const SharedSelection& marks) {
        bool changed = false;
        if (list && !edited.contains(list.get())) {
            edited.insert(list.get());
            changed = list->removeIf(dismissed) > 0;
        }
        if (marks && list)
            keepMarksOnListedFiles(*marks, *list);
        return changed;
    };
    const bool shownChanged = dropIn(groups, deletionSelection);
    for (auto it = savedGroups.cbegin(); it != savedGroups.cend(); ++it)
        dropIn(it.value(), savedSelections.value(it.key()));
    return shownChanged;
}

DetectionState::Snapshot DetectionState::snapshot() const
{
    Snapshot out;
    QSet<const void*> taken;
    auto take = [&](const SharedGroups& list, const SharedSelection& marks) {
        if (list && !taken.contains(list.get())) {
            taken.insert(list.get());
            // The shared pointer is kept beside a copy of the content, so the snapshot keeps the
            // list alive and knows where to write it back.
            out.groups.append({list, *list});
        }
        if (marks && !taken.contains(marks.get())) {
            taken.insert(marks.get());
            out.marks.append({marks, *marks});
        }
    };
    take(groups, deletionSelection);
    for (auto it = savedGroups.cbegin(); it != savedGroups.cend(); ++it)
        take(it.value(), savedSelections.value(it.key()));
    for (auto it = savedSelections.cbegin(); it != savedSelections.cend(); ++it)
        take(nullptr, it.value());
    return out;
}

void DetectionState::restore(const Snapshot& snapshot)
{
    // Writing through the pointers instead of replacing them keeps the page and its result memory
    // on the same lists.
    for (const auto& [list, content] : snapshot.groups)
        *list = content;
    for (const auto& [marks, content] : snapshot.marks)
        *marks = content;
}

void DetectionState::saveResults(const QString& key)
{
    savedGroups.insert(key, groups);
    savedSelections.insert(key, deletionSelection);
    savedElapsed.insert(key, elapsed);
    savedUnexamined.insert(key, unexaminedCount);
    savedUnexaminedList.insert(key, unexamined);
    savedNotComparable.insert(key, notComparable);
    savedDismissed.insert(key, dismissedCount);
}

void DetectionState::restoreResults(const QString& key)
{
    // An unknown key gives a null pointer, replaced by a fresh empty list. The list shown before
    // is let go, not cleared, since it may still be filed under another key.
    groups = savedGroups.value(key);
    if (!groups)
        groups = std::make_shared<DuplicateGroupList>();
    deletionSelection = savedSelections.value(key);
    if (!deletionSelection)
        deletionSelection = std::make_shared<PathSet>();
    elapsed = savedElapsed.value(key, std::nullopt);
    unexaminedCount = savedUnexamined.value(key, 0);
    unexamined = savedUnexaminedList.value(key);
    notComparable = savedNotComparable.value(key);
    dismissedCount = savedDismissed.value(key, 0);
    emit changed();
}

void DetectionState::showMessage(const QString& text, int durationMs)
{
    emit messageShown(text, durationMs);
}

void DetectionState::showNotice(DetectionNotice notice)
{
    emit noticeShown(notice);
}

QString detectionNoticeText(DetectionNotice notice)
{
    switch (notice) {
    case DetectionNotice::resultsNotCached:
        return QStringLiteral("Results could not be cached");
    }
    return {};
}

QString resultKey(DuplicateMode mode, const QString& methodPart, const std::optional<QString>& directory)
{
    QStringList parts{duplicateModeName(mode)};
    if (!methodPart.isEmpty())
        parts.append(methodPart);
    // A directory that is absent, empty or blank adds nothing, so all three give the same key.
    const QString dir = directory.value_or(QString()).trimmed();
    if (!dir.isEmpty())
        parts.append(QStringLiteral("dir=") + normalizePath(dir));
    return parts.join(QLatin1Char('|'));
}

} // namespace vizeru
