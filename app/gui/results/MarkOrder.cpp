/*
 * Gives each mark a rising number, kept per selection set, and later sorts a set's paths by it.
 * noteMarked() records a mark, forget() drops a set's numbers, and ordered() combines them with
 * the groups. Unmarking is not recorded: ordered() lists just what the set holds at that time.
 */
#include "gui/results/MarkOrder.h"

#include <algorithm>

namespace vizeru {

namespace {

// Compares ownership, not contents, which also works for expired pointers. A held weak_ptr keeps
// its control block, so a new set cannot be mistaken for a dead one.
bool sameObject(const std::weak_ptr<PathSet>& a, const SharedSelection& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

MarkOrder::Entry* MarkOrder::entryOf(const SharedSelection& selection)
{
    for (Entry& e : m_entries)
        if (sameObject(e.selection, selection))
            return &e;
    return nullptr;
}

const MarkOrder::Entry* MarkOrder::entryOf(const SharedSelection& selection) const
{
    for (const Entry& e : m_entries)
        if (sameObject(e.selection, selection))
            return &e;
    return nullptr;
}

void MarkOrder::noteMarked(const SharedSelection& selection, const QString& path)
{
    if (!selection)
        return;
    // Sets nobody holds any more (older runs) are dropped here.
    std::erase_if(m_entries, [](const Entry& e) { return e.selection.expired(); });
    Entry* entry = entryOf(selection);
    if (!entry) {
        m_entries.push_back(Entry{selection, {}});
        entry = &m_entries.back();
    }
    // Marking a path again replaces its number and moves it to the end. Numbers start at 1,
    // leaving 0 to mean "no stamp".
    entry->stamps.insert(path, ++m_clock);
}

void MarkOrder::forget(const SharedSelection& selection)
{
    std::erase_if(m_entries, [&](const Entry& e) {
        return e.selection.expired() || sameObject(e.selection, selection);
    });
}

QStringList MarkOrder::ordered(const SharedSelection& selection, const DuplicateGroupList& groups) const
{
    QStringList out;
    if (!selection)
        return out;
    const Entry* entry = entryOf(selection);
    auto stampOf = [entry](const QString& path) { return entry ? entry->stamps.value(path, 0) : 0; };

    // Unstamped marks first, in group order; a path seen once is not listed twice.
    QSet<QString> listed;
    // Example: the groups list a, b, c, all marked; b has stamp 1, a has 2, c none. The result is
    // c, b, a.
    for (const DuplicateGroup& g : groups)
        for (const VideoFile& f : g.files)
            if (selection->contains(f.path) && stampOf(f.path) == 0 && !listed.contains(f.path)) {
                listed.insert(f.path);
                out.append(f.path);
            }
    QList<std::pair<quint64, QString>> stamped;
    QStringList strays;
    for (const QString& path : *selection) {
        if (listed.contains(path))
            continue;
        if (const quint64 stamp = stampOf(path))
            stamped.append({stamp, path});
        else
            strays.append(path);
    }
    std::sort(stamped.begin(), stamped.end());
    for (const auto& [stamp, path] : stamped)
        out.append(path);
    // Marked paths that no group lists any more.
    std::sort(strays.begin(), strays.end());
    out.append(strays);
    return out;
}

} // namespace vizeru
