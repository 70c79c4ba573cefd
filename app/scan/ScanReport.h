#pragma once

#include "scan/VideoFile.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace vizeru {

// The plain-text scan report, always in English: a header with the total, then name, size
// and path of each file in the given order (the scan's order, not the screen's).
QByteArray buildScanReport(const VideoFileList& files);

// "Video_Scan_Result_2026_03_05.txt" for 5 March 2026.
QString scanReportFileName(const QDate& date);

} // namespace vizeru
