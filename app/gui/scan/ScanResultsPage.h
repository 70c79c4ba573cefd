#pragma once

#include "gui/shell/Page.h"
#include "scan/ScanState.h"

#include <chrono>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace vizeru {

class AccentButton;
class FileListView;
class LabeledSwitch;
class ResponsiveBox;
class SectionCard;

// What a scan found: totals and time, files per format, and the file list with open,
// reveal and delete; saves the scan report and leads on to duplicate detection. All its data
// is the ScanState, redrawn on every change.
class ScanResultsPage final : public Page
{
    Q_OBJECT
public:
    static constexpr int kWideWidth = 720;
    static constexpr int kListHeight = 260;

    explicit ScanResultsPage(Application& app, QWidget* parent = nullptr);

    // "Scan completed in 999 ms", "… in 1.00 s", or "Scan time: -" without a duration.
    static QString scanTimeText(std::optional<std::chrono::microseconds> duration);
    // What the scan left out, in the current language; empty when nothing was.
    static QString leftOutText(int skippedFolders, int unreadableFiles);

    FileListView* fileList() const { return m_list; }
    bool isStatisticsRowWide() const;

    void saveResults();
    void deleteFile(const VideoFile& file);

protected:
    void retranslate() override;

private:
    void showState(const ScanState& state);
    void showFormatRows(const ScanState& state);
    void showList(const ScanState& state);

    SectionCard* m_resultsCard;
    ResponsiveBox* m_statsRow;
    QLabel* m_totalCaption;
    QLabel* m_total;
    QLabel* m_scanTime;
    QLabel* m_leftOut;
    QFrame* m_divider;
    QLabel* m_formatHeading;
    QWidget* m_formatRows;
    QVBoxLayout* m_formatRowsLayout;
    QLabel* m_noFormats;
    SectionCard* m_listCard;
    LabeledSwitch* m_alwaysOnTop;
    QStackedLayout* m_listStack;
    bool m_listPending = false;
    FileListView* m_list;
    QLabel* m_noFiles;
    QPushButton* m_save;
    AccentButton* m_detect;
};

} // namespace vizeru
