#pragma once

#include "detection/DuplicateGroup.h"

namespace vizeru {

// Takes a file that left the disk out of the results: every member with that path leaves
// every group, and groups left with fewer than two members are dropped. The lists are edited
// in place, so the result memory that shares them sees the change too. Returns whether
// anything changed.
bool removeFileFromGroups(DuplicateGroupList& groups, const QString& path);

} // namespace vizeru
