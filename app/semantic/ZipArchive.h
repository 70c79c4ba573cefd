#pragma once

#include <QString>
#include <optional>

// The libarchive side of package unpacking, built into libvizeru_online.so (it alone links
// libarchive); PackageArchive loads it. Both return the text of an archive that cannot be read
// or written, or nothing.

// Sets problem to why the zip may not be unpacked (an entry or link that would leave the folder).
extern "C" std::optional<QString> vizeru_zip_escape_problem(const QString& zipPath,
                                                            std::optional<QString>& problem);

// Unpacks the zip into the folder, refusing absolute names, ".." and writing through links.
extern "C" std::optional<QString> vizeru_zip_extract(const QString& zipPath, const QString& folder);
