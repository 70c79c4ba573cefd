/*
 * Turns detection modes into text and back. The reverse lookup walks the mode list and compares
 * names, so a mode left out of that list can be named but not parsed.
 */
#include "detection/DuplicateMode.h"

namespace vizeru {

QList<DuplicateMode> allDuplicateModes()
{
    return {DuplicateMode::sizeMatch, DuplicateMode::hashMatch, DuplicateMode::audioMatch,
            DuplicateMode::videoTmkPdqf, DuplicateMode::clipMatch};
}

QString duplicateModeName(DuplicateMode mode)
{
    switch (mode) {
    case DuplicateMode::sizeMatch:
        return QStringLiteral("sizeMatch");
    case DuplicateMode::hashMatch:
        return QStringLiteral("hashMatch");
    case DuplicateMode::audioMatch:
        return QStringLiteral("audioMatch");
    case DuplicateMode::videoTmkPdqf:
        return QStringLiteral("videoTmkPdqf");
    case DuplicateMode::clipMatch:
        return QStringLiteral("clipMatch");
    }
    // Reached only with a value outside the enumerators; with no default case, the compiler can
    // warn when a new mode has no name here.
    return {};
}

std::optional<DuplicateMode> duplicateModeFromName(const QString& name)
{
    for (DuplicateMode mode : allDuplicateModes())
        if (duplicateModeName(mode) == name)
            return mode;
    return std::nullopt;
}

} // namespace vizeru
