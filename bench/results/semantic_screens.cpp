// Screenshots of the semantic settings panel for review: every case of its status line, the
// error text, a running download with and without a known length, in both languages and both
// themes. Meant to run under Xvfb (scripts/screenshots.sh); writes PNG files to the folder given.
//
//   semantic-screens OUTPUT_DIR
#include "BenchHost.h"

#include "gui/results/DetectionPage.h"
#include "gui/semantic/SemanticPanel.h"
#include "gui/shell/RootView.h"
#include "semantic/ModelManifest.h"
#include "settings/SettingsController.h"
#include "tools/ToolLocator.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <cstdio>

using namespace vizeru;
using namespace vizeru::bench;

namespace {

// Fills in just the manifest fields these screenshots need. The platform is fixed to linux while
// the architecture comes from the caller, which passes hostArchitecture(). The size is the same
// for each package: 190,054,400 bytes, which is 181.25 MiB.
ModelPackage published(const char* id, const char* version, const char* arch)
{
    ModelPackage p;
    p.id = QString::fromLatin1(id);
    p.version = QString::fromLatin1(version);
    p.platform = QStringLiteral("linux");
    p.arch = QString::fromLatin1(arch);
    p.sizeBytes = 190'054'400;
    return p;
}

// A record only: no package folder is set here and nothing is written to disk, so a screenshot can
// show an installed model that this machine does not have.
InstalledModelPackage installed(const char* id, const char* version)
{
    InstalledModelPackage p;
    p.id = QString::fromLatin1(id);
    p.version = QString::fromLatin1(version);
    p.entryPath = QStringLiteral("lib/clip-video-match.mjs");
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    // Read through qapp.arguments() after QApplication has taken out the Qt options it knows, such
    // as -platform, so index 1 is the output folder even when such options are given.
    if (qapp.arguments().size() < 2) {
        std::fprintf(stderr, "usage: semantic-screens OUTPUT_DIR\n");
        return 2;
    }
    const QString out = qapp.arguments().at(1);
    QDir().mkpath(out);
    BenchHost host;
    host.start(QSize(1050, 860));
    auto* page = qobject_cast<DetectionPage*>(host.app().createDetectionPage());
    host.app().rootView()->push(page);
    BenchHost::waitFor([&] { return !page->state().isDetecting; }, 10000);
    page->chooseMode(DuplicateMode::clipMatch);
    auto* panel = qobject_cast<SemanticPanel*>(page->modeSettingsPanel(DuplicateMode::clipMatch));
    // The panel's own refresh has to end before made-up states are put into it, or the two would
    // overlap.
    BenchHost::waitFor([&] { return !panel->isRefreshing(); }, 30000);

    const QString arch = hostArchitecture();
    const ModelPackage fast = published("clip-vit-base-patch32", "1.1.0", qPrintable(arch));
    const ModelPackage balanced = published("clip-vit-base-patch16", "1.0.0", qPrintable(arch));
    // One row is the set of arguments for showForReview, plus the name that ends up in the file
    // name. With installing set, an empty progress stands for a download of unknown length. The
    // error is the raw text; it is worded for the language later.
    struct State
    {
        const char* name;
        QList<InstalledModelPackage> installed;
        QList<ModelPackage> published;
        bool installing;
        std::optional<double> progress;
        std::optional<QString> error;
    };
    // The rows differ in how the installed and published lists relate. For patch32, installed
    // 1.0.0 against published 1.1.0 gives the update case, 1.1.0 against 1.1.0 the plain installed
    // case, and 1.1.0 against an empty list the case that is no longer published.
    const QList<State> states = {
        {"not-published",
         {},
         {},
         false,
         std::nullopt,
         QStringLiteral("CLIP manifest URL returned HTML instead of JSON.")},
        {"not-published-installed-other",
         {installed("clip-vit-base-patch16", "1.0.0")},
         {},
         false,
         std::nullopt,
         std::nullopt},
        {"download", {}, {fast, balanced}, false, std::nullopt, std::nullopt},
        {"downloading", {}, {fast, balanced}, true, 0.42, std::nullopt},
        {"downloading-no-length", {}, {fast}, true, std::nullopt, std::nullopt},
        {"installed-update",
         {installed("clip-vit-base-patch32", "1.0.0")},
         {fast},
         false,
         std::nullopt,
         std::nullopt},
        {"installed-not-published",
         {installed("clip-vit-base-patch32", "1.1.0")},
         {},
         false,
         std::nullopt,
         std::nullopt},
        {"installed",
         {installed("clip-vit-base-patch32", "1.1.0")},
         {fast, balanced},
         false,
         std::nullopt,
         std::nullopt},
        {"failed-download",
         {},
         {fast},
         false,
         std::nullopt,
         QStringLiteral("CLIP package checksum verification failed.")},
    };
    // Two themes, two languages and nine states make 36 images. Theme and language change outside
    // the inner loop, so the settings are changed four times, not once per image.
    for (ThemeMode theme : {ThemeMode::light, ThemeMode::dark}) {
        for (AppLocale locale : {AppLocale::en, AppLocale::zh}) {
            host.app().settings().change([&](AppSettings& s) {
                s.theme_mode = theme;
                s.locale = locale;
            });
            for (const State& st : states) {
                // Worded as the panel words a failed fetch or download, in the current language.
                std::optional<QString> error;
                if (st.error)
                    error = manifestErrorMessage(*st.error, locale == AppLocale::en);
                panel->showForReview(st.installed, st.published, st.installing, st.progress, error);
                page->scrollArea()->ensureWidgetVisible(panel);
                // The condition is never true, so this wait runs its full time. It is there to let
                // the event loop lay out and repaint the panel before it is grabbed.
                BenchHost::waitFor([] { return false; }, 150);
                // The four values go in with one arg() call, which replaces them in a single pass;
                // a percent sign and digit in the output folder's name is therefore not taken for
                // a placeholder.
                const QString path =
                    QStringLiteral("%1/semantic-panel-%2-%3-%4.png")
                        .arg(out,
                             theme == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark"),
                             localeName(locale), QString::fromLatin1(st.name));
                // Written paths go to standard output, one per line, and failures to standard
                // error, after which the loop goes on with the next state.
                if (!panel->grab().save(path))
                    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
                else
                    std::printf("%s\n", qPrintable(path));
            }
        }
    }
    return 0;
}
