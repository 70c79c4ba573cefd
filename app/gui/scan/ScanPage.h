#pragma once

#include "gui/shell/Page.h"
#include "scan/ScanState.h"
#include "settings/AppSettings.h"

#include <QHash>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vizeru {

class AccentButton;
class ResponsiveBox;
class SectionCard;
class SlimProgressBar;

// The home page: the directory, the formats to look for, and Start Scan with its running
// count. A completed scan opens the scan results page.
class ScanPage final : public Page
{
    Q_OBJECT
public:
    static constexpr int kWideWidth = 640;

    explicit ScanPage(Application& app, QWidget* parent = nullptr);

    // Stores all 18 built-in formats as the selection, then starts the scan of a folder
    // given on the command line.
    void afterFirstFrame() override;

    QStringList selectedFormats() const { return m_selected; }
    bool isDirectoryRowWide() const;

    void startScan();

protected:
    void retranslate() override;

private:
    QPushButton* addChip(const QString& extension, bool modern, QWidget* parent);
    void toggleFormat(const QString& extension);
    void setSelection(const QStringList& formats);
    void showSelection();
    void showSettings(const AppSettings& settings);
    void showScanState(const ScanState& state);
    void browse();

    QLineEdit* m_path;
    QAction* m_pathBrowse;
    AccentButton* m_browse;
    ResponsiveBox* m_directoryRow;
    SectionCard* m_directoryCard;
    SectionCard* m_formatsCard;
    QPushButton* m_selectAll;
    QPushButton* m_deselectAll;
    QLabel* m_modernHeading;
    QLabel* m_outdatedHeading;
    QHash<QString, QPushButton*> m_chips;
    QCheckBox* m_customEnabled;
    QLineEdit* m_custom;
    AccentButton* m_start;
    QLabel* m_working;
    SlimProgressBar* m_progress;
    QStringList m_selected;
    // From the first frame on, the chips show the stored selection whenever the settings
    // change elsewhere (load, Clear Cache), so a scan and a rescan read the same formats.
    bool m_selectionFollowsSettings = false;
};

} // namespace vizeru
