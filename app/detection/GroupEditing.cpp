/*
 * Keeps duplicate groups and the marks on their files in step once files are gone. Dropping a path
 * can dissolve whole groups, so marks are pruned against the groups that remain; pruned earlier,
 * they could outlive their group. A separate count tells which groups a set of paths would empty.
 */
#include "detection/GroupEditing.h"

#include <algorithm>

namespace vizeru {

bool removeFileFromGroups(DuplicateGroupList& groups, const QString& path)
{
    bool changed = false;
    for (DuplicateGroup& group : groups) {
        const qsizetype removed =
            group.files.removeIf([&path](const VideoFile& file) { return file.path == path; });
        if (removed == 0)
            continue;
        changed = true;
        // A detail of a file that is gone would only be looked up by that path again.
        group.details.remove(path);
    }
    // Runs after the loop because removing groups inside it would invalidate the iteration.
    if (changed)
        groups.removeIf([](const DuplicateGroup& group) { return group.files.size() < 2; });
    return changed;
}

void keepMarksOnListedFiles(PathSet& selection, const DuplicateGroupList& groups)
{
    if (selection.isEmpty())
        return;
    PathSet listed;
    for (const DuplicateGroup& group : groups)
        for (const VideoFile& file : group.files)
            listed.insert(file.path);
    selection.removeIf([&listed](const QString& path) { return !listed.contains(path); });
}

qsizetype groupsLosingEveryFile(const DuplicateGroupList& groups, const PathSet& paths)
{
    if (paths.isEmpty())
        return 0;
    return std::count_if(groups.cbegin(), groups.cend(), [&paths](const DuplicateGroup& group) {
        // all_of is true for an empty range, so an empty group would otherwise count as losing
        // every file.
        return !group.files.isEmpty() &&
               std::all_of(group.files.cbegin(), group.files.cend(),
                           [&paths](const VideoFile& f) { return paths.contains(f.path); });
    });
}

} // namespace vizeru
