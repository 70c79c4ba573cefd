#pragma once

#include "semantic/ClipMatchEngine.h"
#include "semantic/ModelManifest.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;

namespace vizeru {

class Application;
class DetectionState;
class HoverHelp;
class SlimProgressBar;

// The visual semantic settings: the model chips with download and delete, the status line,
// the download's progress, the six semantic settings and the cache figure with its clearing.
// Holds the lists the grouping engine reads (through the shared SemanticModelState). The
// application's model library fetches, downloads and deletes; its answers come back here.
class SemanticPanel final : public QWidget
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
    void deleteSelectedModel();
    void clearCache();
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
    bool panelEnabled() const;
    QString statusLine() const;
    QStringList modelIds() const;
    // The installed package of the selected model, when the list holds it.
    std::optional<InstalledModelPackage> selectedInstalled() const;

    // Pieces tests and screenshots look at.
    QPushButton* modelChip(const QString& id) const { return m_chips.value(id); }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* clearCacheButton() const { return m_clear; }
    QPushButton* frameChip(int frames) const { return m_frameChips.value(frames); }
    QSlider* thresholdSlider() const { return m_threshold; }
    QSlider* tolerancePctSlider() const { return m_tolPct; }
    QSlider* toleranceSecSlider() const { return m_tolSec; }
    QSlider* maxMatchesSlider() const { return m_maxMatches; }
    QSlider* timeoutSlider() const { return m_timeout; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* progressLabel() const { return m_progressText; }
    SlimProgressBar* progressBar() const { return m_progressBar; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* cacheLabel() const { return m_cacheText; }
    SlimProgressBar* busyIndicator() const { return m_busy; }
    HoverHelp* help(const QString& key) const { return m_help.value(key); }

signals:
    void stateChanged();
    void refreshFinished();
    void installFinished(bool ok);

protected:
    void changeEvent(QEvent* event) override;

private:
    bool english() const;
    QString text(const char* en, const char* zh) const;
    void build();
    void rebuildChips();
    void refresh();
    QSlider* addSlider(const QString& key, int min, int max, int step, QLabel** label, QLabel** value);
    void storeSetting(const std::function<void(AppSettings&)>& edit);

    Application& m_app;
    DetectionState& m_state;
    SemanticServices m_services;

    QList<InstalledModelPackage> m_installed;
    QList<ModelPackage> m_published;
    int m_refreshing = 0;
    bool m_installing = false;
    std::optional<double> m_progress;
    std::optional<QString> m_errorText;

    QLabel* m_title = nullptr;
    SlimProgressBar* m_busy = nullptr;
    QLabel* m_cacheText = nullptr;
    QPushButton* m_clear = nullptr;
    QLabel* m_modelLabel = nullptr;
    QWidget* m_chipRow = nullptr;
    QHash<QString, QPushButton*> m_chips;
    QStringList m_chipIds;
    QPushButton* m_download = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_delete = nullptr;
    SlimProgressBar* m_progressBar = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_framesLabel = nullptr;
    QHash<int, QPushButton*> m_frameChips;
    QSlider* m_threshold = nullptr;
    QSlider* m_tolPct = nullptr;
    QSlider* m_tolSec = nullptr;
    QSlider* m_maxMatches = nullptr;
    QSlider* m_timeout = nullptr;
    QHash<QString, QLabel*> m_labels;
    QHash<QString, QLabel*> m_values;
    QHash<QString, HoverHelp*> m_help;
    QHash<QString, QLabel*> m_helpIcons;
    QLabel* m_caveat = nullptr;
};

// The status line for the selected model (the first matching row of its table).
QString semanticStatusLine(const QString& selectedId, const QList<InstalledModelPackage>& installed,
                           const QList<ModelPackage>& published, bool english);
// Known ids present first in table order, then the others in code-unit order.
QStringList semanticModelList(const QList<InstalledModelPackage>& installed,
                              const QList<ModelPackage>& published, const QString& clipPackageId);

} // namespace vizeru
