#pragma once

#include "detection/DuplicateGroup.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <vector>

namespace vizeru {

// Remembers in which order the user marked files, per selection set (a set keeps no order,
// and the page switches between the sets of several results). Marks that an engine or
// "Reset Selection" made count as made first, in the order of the groups.
class MarkOrder
{
public:
    void noteMarked(const SharedSelection& selection, const QString& path);
    // The set was replaced wholesale ("Deselect All", "Reset Selection").
    void forget(const SharedSelection& selection);

    // The marked paths of the set, oldest mark first.
    QStringList ordered(const SharedSelection& selection, const DuplicateGroupList& groups) const;

private:
    struct Entry
    {
        std::weak_ptr<PathSet> selection;
        QHash<QString, quint64> stamps;
    };
    Entry* entryOf(const SharedSelection& selection);
    const Entry* entryOf(const SharedSelection& selection) const;

    std::vector<Entry> m_entries;
    quint64 m_clock = 0;
};

} // namespace vizeru
