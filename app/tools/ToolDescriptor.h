#pragma once

#include <QString>

namespace vizeru {

// One outside program as the method that runs it declares it: where it lies in the tools tree
// (tools/<kind>/<platform>/<arch>/<file>), whether a found path is kept for the process, what
// may stand in for it from PATH, and what a run that needs it says when it is missing.
struct ToolDescriptor
{
    QString name; // its key in the table, e.g. "video-hash"
    QString kind; // the tools folder it lies in, e.g. "hash"
    QString file; // its path below that folder; empty: the name
    // A found path (or the stand-in) is kept for the process; a miss is looked up again.
    bool remembered = true;
    // A program name accepted from PATH when the tree lacks the tool; empty: none.
    QString fallbackOnPath;
    // The message of a required tool that is missing; "%1" stands for its tools folder.
    QString missingMessage;

    QString relativeFile() const { return file.isEmpty() ? name : file; }
};

} // namespace vizeru
