#pragma once

#include "gui/results/MethodSettingsPanel.h"
#include "semantic/ClipMatchEngine.h"
#include "semantic/ModelLibrary.h"
#include "semantic/ModelManifest.h"

#include <QHash>
#include <memory>
#include <optional>

namespace vizeru {

class SlimProgressBar;

// The visual semantic settings: the model chips with download and delete, the status line,
// the download's progress, the six semantic settings and the cache figure with its clearing.
// Holds the lists the grouping engine reads (through the shared SemanticModelState). The
// application's model library fetches, downloads and deletes; its answers come back here.
class SemanticPanel final : public MethodSettingsPanel
{
    Q_OBJECT
public:
    SemanticPanel(Application& app, DetectionState& state, QWidget* parent = nullptr);
    ~SemanticPanel() override;

    // Reloads the installed list, optionally the published one (the manifest).
    void refreshSemanticState(bool fetchManifest);
    // Measures the cache again (the page's figures; the semantic family among them).
    void refreshSemanticCacheSize();
    void downloadSelectedModel();
    // Asks for a package zip the person already has (the platform's file dialog) and installs it.
    void installFromFile();
    // Ends the running download or installation; the installed packages stay as they were.
    void cancelInstall();
    void deleteSelectedModel();
    void chooseModel(const QString& id);

    // Shows the given lists and download state as they are, without asking the disk or the
    // network: the screenshot driver puts the panel in each state of its status line.
    void showForReview(QList<InstalledModelPackage> installed, QList<ModelPackage> published, bool installing,
                       std::optional<double> progress, std::optional<QString> error);

    // State, for the page, the report and tests.
    QList<InstalledModelPackage> installed() const { return m_installed; }
    QList<ModelPackage> published() const { return m_published; }
    bool isRefreshing() const { return m_refreshing > 0; }
    bool isInstalling() const { return m_installing; }
    std::optional<double> progress() const { return m_progress; }
    std::optional<QString> errorText() const { return m_errorText; }
    bool panelEnabled() const { return controlsEnabled(); }
    bool controlsEnabled() const override;
    // Until a model is installed for the selected id, a run has nothing to embed with.
    QString startBlockedReason() const override;
    QString statusLine() const;
    QStringList modelIds() const;
    // The installed package of the selected model, when the list holds it.
    std::optional<InstalledModelPackage> selectedInstalled() const;

    // Pieces tests and screenshots look at.
    QPushButton* modelChip(const QString& id) const { return m_chips.value(id); }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* installFileButton() const { return m_installFile; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* frameChip(int frames) const;
    QSlider* thresholdSlider() const { return rowSlider(kThreshold); }
    QSlider* tolerancePctSlider() const { return rowSlider(kTolerance, 0); }
    QSlider* toleranceSecSlider() const { return rowSlider(kTolerance, 1); }
    QSlider* maxMatchesSlider() const { return rowSlider(kMaxMatches); }
    QSlider* timeoutSlider() const { return rowSlider(kTimeout); }
    QLabel* statusLabel() const { return m_status; }
    QLabel* progressLabel() const { return m_progressText; }
    SlimProgressBar* progressBar() const { return m_progressBar; }
    QLabel* errorLabel() const { return m_error; }
    SlimProgressBar* busyIndicator() const { return m_busy; }
    // "frames", "threshold", "tolerance", "maxMatches" or "timeout".
    HoverHelp* help(const QString& key) const;

signals:
    void stateChanged();
    void refreshFinished();
    void installFinished(bool ok);

protected:
    QString title() const override;
    QString cacheClearedMessage() const override;
    void clearCacheFiles() override;
    void refreshOwnParts(const AppSettings& settings) override;

private:
    // Setting rows in the order they are added.
    enum : int
    {
        kFrames,
        kThreshold,
        kTolerance,
        kMaxMatches,
        kTimeout
    };
    bool english() const;
    void build();
    void addSettingRows();
    void rebuildChips();
    // The end of a download or a file installation, as the library reports it.
    void finishInstall(const ModelLibrary::Installation& result);

    Application& m_app;
    DetectionState& m_state;
    SemanticServices m_services;

    QList<InstalledModelPackage> m_installed;
    QList<ModelPackage> m_published;
    int m_refreshing = 0;
    // The installed list has been read at least once (before that nothing blocks a run).
    bool m_listed = false;
    bool m_installing = false;
    bool m_installingFile = false;  // from a package file: no download to show
    bool m_cancelRequested = false; // the person pressed Cancel: the failure is no error
    std::optional<double> m_progress;
    std::optional<QString> m_errorText;

    SlimProgressBar* m_busy = nullptr;
    QLabel* m_modelLabel = nullptr;
    QWidget* m_chipRow = nullptr;
    QHash<QString, QPushButton*> m_chips;
    QStringList m_chipIds;
    QPushButton* m_download = nullptr;
    QPushButton* m_installFile = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_delete = nullptr;
    SlimProgressBar* m_progressBar = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_error = nullptr;
};
// Known ids present first in table order, then the others in code-unit order.
QStringList semanticModelList(const QList<InstalledModelPackage>& installed,
                              const QList<ModelPackage>& published, const QString& clipPackageId);

} // namespace vizeru
