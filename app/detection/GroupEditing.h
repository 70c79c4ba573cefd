#pragma once

#include "detection/DuplicateGroup.h"

namespace vizeru {

// Takes a file that left the disk out of the results: every member with that path leaves
// every group, and groups left with fewer than two members are dropped. The lists are edited
// in place, so the result memory that shares them sees the change too. Returns whether
// anything changed.
bool removeFileFromGroups(DuplicateGroupList& groups, const QString& path);

// A mark exists only on a file that one of the groups lists: drops every other mark (a file
// whose group fell below two members is no longer shown, so it cannot stay marked).
void keepMarksOnListedFiles(PathSet& selection, const DuplicateGroupList& groups);

// How many groups would keep no file at all if these paths left the disk.
qsizetype groupsLosingEveryFile(const DuplicateGroupList& groups, const PathSet& paths);

} // namespace vizeru
