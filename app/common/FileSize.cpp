/*
 * Divides by 1024 until the value fits its unit: 5242880 takes two steps and gives "5.00 MB".
 */
#include "common/FileSize.h"

namespace vizeru {

QString formatFileSize(qint64 bytes)
{
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double v = double(bytes);
    int u = 0;
    while (v >= 1024 && u < 4) {
        v /= 1024;
        ++u;
    }
    return QString::number(v, 'f', u < 2 ? 1 : 2) + QLatin1Char(' ') + QLatin1String(units[u]);
}

} // namespace vizeru
