#pragma once

#include <QString>

namespace vizeru {

// "0.0 B", "1.5 KB", "5.00 MB", "1.00 TB": one decimal below MB, two from MB on; TB is the
// largest unit.
QString formatFileSize(qint64 bytes);

} // namespace vizeru
