/*
 * Builds the text report of a scan in memory as UTF-8, along with a dated file name for it;
 * writing the file is left to the caller.
 */
#include "scan/ScanReport.h"

#include "common/FileSize.h"
#include "common/TextEscape.h"

namespace vizeru {

QByteArray buildScanReport(const VideoFileList& files, int skippedFolders, int unreadableFiles)
{
    QString text;
    text += QStringLiteral("Vantrel Scanner Results\n");
    text += QString(50, QLatin1Char('=')) + QLatin1Char('\n');
    text += QStringLiteral("Total files: %1\n").arg(files.size());
    if (skippedFolders > 0)
        text += QStringLiteral("Folders skipped (cannot be listed): %1\n").arg(skippedFolders);
    if (unreadableFiles > 0)
        text += QStringLiteral("Files not examined: %1\n").arg(unreadableFiles);
    text += QLatin1Char('\n');
    for (const VideoFile& file : files) {
        // A name with a line break must not add lines of its own to the report.
        text += escapeControlCharacters(file.name) + QStringLiteral(" (") + formatFileSize(file.size) +
                QStringLiteral(")\n");
        // Names and paths are joined with + instead of going through arg(), so a "%1" inside a
        // file name stays plain text.
        text += QStringLiteral("  Path: ") + escapeControlCharacters(file.path) + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

QString scanReportFileName(const QDate& date)
{
    // Month and day are padded to two digits, which makes the names of one year sort by date.
    return QStringLiteral("Video_Scan_Result_%1_%2_%3.txt")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace vizeru
