// not_duplicates.json as the decisions store reads it at start. Any text gives no decisions or
// a list; a list written back reads as the same list, and writing that again gives the same text.

#include "FuzzSupport.h"
#include "detection/NotDuplicates.h"

using namespace vizeru;
using vizeru::fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QList<NotDuplicateDecision>> read =
        NotDuplicateStore::decode(fuzz::bytesOf(data, size));
    if (!read)
        return 0;
    for (const NotDuplicateDecision& d : *read)
        require(d.members.size() >= 2);
    const QByteArray written = NotDuplicateStore::encode(*read);
    const std::optional<QList<NotDuplicateDecision>> again = NotDuplicateStore::decode(written);
    require(again.has_value());
    require(again->size() == read->size());
    require(NotDuplicateStore::encode(*again) == written);
    return 0;
}
