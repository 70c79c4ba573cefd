#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vizeru {

// The five detection methods, in the order the page offers them. Their value names are
// also text: the first part of a result key and the "mode" of the command line's JSON.
enum class DuplicateMode
{
    sizeMatch,
    hashMatch,
    audioMatch,
    videoTmkPdqf,
    clipMatch
};

QList<DuplicateMode> allDuplicateModes();

QString duplicateModeName(DuplicateMode mode);
std::optional<DuplicateMode> duplicateModeFromName(const QString& name);

// The texts and everything else a method brings are in its descriptor
// (detection/DetectionMethod.h).

} // namespace vizeru
