#pragma once

#include "scan/VideoFile.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace vizeru {

// The plain-text scan report, always in English: a header with the total (and, when there
// are any, the folders the scan skipped and the files it could not examine), then name, size
// and path of each file in the given order (the scan's order, not the screen's).
QByteArray buildScanReport(const VideoFileList& files, int skippedFolders = 0, int unreadableFiles = 0);

// "Video_Scan_Result_2026_03_05.txt" for 5 March 2026.
QString scanReportFileName(const QDate& date);

} // namespace vizeru
