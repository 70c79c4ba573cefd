// A Trash info file as the undo of a deletion reads it. Any text gives nothing or an entry whose
// original path is absolute and clean (a relative one taken below the top folder).

#include "FuzzSupport.h"
#include "platform/TrashRestore.h"

#include <QDir>

using namespace vizeru;
using vizeru::fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<TrashEntry> entry =
        parseTrashInfo(fuzz::bytesOf(data, size), QStringLiteral("/media/disk"));
    if (!entry)
        return 0;
    require(QDir::isAbsolutePath(entry->originalPath));
    require(QDir::cleanPath(entry->originalPath) == entry->originalPath);
    return 0;
}
