// The semantic settings panel on the detection page, driven as a person would: the status
// line in each of its cases, download with and without a known length, delete with its
// question, the settings and the enabled rules, a model site that cannot be reached, and
// "Start Detection" waiting for a model. The model site is a real server on 127.0.0.1.
#include "LogCapture.h"
#include "ResultsFixture.h"
#include "SiteServer.h"

#include "gui/results/HoverHelp.h"
#include "gui/semantic/SemanticPanel.h"
#include "gui/shell/SlimProgressBar.h"
#include "semantic/ModelStore.h"
#include "tools/ToolLocator.h"
#include "update/WebAddresses.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTcpServer>
#include <QTest>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// The tests swap the answer served under this path and refresh the panel to change what counts as
// published.
const char* const kManifestPath = "/clip/clip-models.json";

// The order of calls matters: a test sets the server's answers first, then calls open(), which
// builds the page and waits for its first refresh. After that it changes answers and calls
// refreshWithManifest(). panel() and startButton() go through the page, so they may not be used
// before open().
class SemanticPanelTest : public ResultsFixture
{
protected:
    // Built before the constructor body asks it for base(), and still alive while the destructor
    // body unsets the variable that names it.
    SiteServer server;

    SemanticPanelTest() { qputenv(kModelSiteEnv, server.base().toUtf8()); }
    // The environment belongs to the whole process, so without this the address of a stopped
    // server would reach the tests that run later.
    ~SemanticPanelTest() override { qunsetenv(kModelSiteEnv); }

    // Replaces the whole manifest rather than adding to it: a model left out of the list is no
    // longer published. An open panel learns of it at the next refresh.
    void publish(const QList<QByteArray>& packages)
    {
        server.set(QString::fromLatin1(kManifestPath),
                   {200, "application/json", manifestWith(packages), true, false});
    }
    // Also puts the real package on the server, so calling this changes what /p.zip answers. The
    // entry carries the true hash and size of those bytes, which lets an installation from it
    // succeed. With withLength false the server sends the same bytes without saying how many there
    // are.
    QByteArray builtEntry(const QString& version = QStringLiteral("1.0.0"), bool withLength = true)
    {
        const BuiltPackage& built = testPackage();
        server.set(QStringLiteral("/p.zip"), {200, "application/zip", built.zip, withLength, false});
        auto o = nlohmann::json::parse(packageObject("clip-vit-base-patch32",
                                                     server.base() + QStringLiteral("/p.zip"), built.sha256,
                                                     built.size)
                                           .toStdString());
        // Changes the manifest's word alone. The zip behind the entry stays the one testPackage()
        // built, so "1.1.0" here is an announcement and not a different package.
        o["version"] = version.toStdString();
        return QByteArray::fromStdString(o.dump());
    }
    // The manifest answer has to be in place before this call, because the first refresh is
    // awaited here. Choosing clipMatch is what brings the semantic panel up.
    void open()
    {
        writeVideos({{QStringLiteral("a.mp4"), "aaaa"}});
        openPage();
        page->chooseMode(DuplicateMode::clipMatch);
        waitForRefresh();
    }
    // Looked up afresh at each call. The cast yields null if the page hands out another kind of
    // widget, and the callers use the result without a check.
    SemanticPanel* panel() const
    {
        return qobject_cast<SemanticPanel*>(page->modeSettingsPanel(DuplicateMode::clipMatch));
    }
    // Found by object name, so renaming the button in the page makes this return null.
    QPushButton* startButton() const { return page->findChild<QPushButton*>("startDetectionButton"); }
    // The assertion leaves this helper alone, not the test that called it: after a timeout of 20
    // seconds the failure is recorded, settle() is skipped and the test goes on.
    void waitForRefresh()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !panel()->isRefreshing(); }, 20000));
        settle();
    }
    // Needed after each change of the server's answer that a test wants to see in the panel's
    // texts.
    void refreshWithManifest()
    {
        panel()->refreshSemanticState(true);
        waitForRefresh();
    }
    // Clicks the download button and turns the panel's signal into a return value. The signal is
    // connected before the click, so an early result is not missed. False means either a reported
    // failure or no answer within two minutes; the second also records a test failure.
    bool install()
    {
        bool ok = false;
        bool done = false;
        QObject::connect(panel(), &SemanticPanel::installFinished, panel(), [&](bool result) {
            ok = result;
            done = true;
        });
        h.click(panel()->downloadButton());
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns bool.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 120000));
        settle();
        return ok;
    }
};

} // namespace

// The page arrives with status 200, so it is the content that has to give it away. The same answer
// is then read again in Chinese.
TEST_F(SemanticPanelTest, NothingPublishedAndAWebPageInsteadOfTheManifest)
{
    server.set(QString::fromLatin1(kManifestPath), {200, "text/html", "<html>login</html>", true, false});
    open();
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->statusLabel()->text(), "Model Not Installed • Not published for this platform");
    EXPECT_EQ(panel()->errorLabel()->text(), "Model manifest URL returned HTML instead of JSON.");
    EXPECT_TRUE(panel()->errorLabel()->isVisible());
    EXPECT_TRUE(panel()->downloadButton()->isVisible());
    // With no entry to download the button stays in view but cannot be pressed.
    EXPECT_FALSE(panel()->downloadButton()->isEnabled());
    EXPECT_FALSE(panel()->deleteButton()->isVisible());

    setChinese(true);
    refreshWithManifest();
    EXPECT_EQ(panel()->statusLabel()->text(), "模型未安装 • 尚未发布到当前平台");
    EXPECT_EQ(panel()->errorLabel()->text(), "模型清单地址返回的是网页而不是 JSON。");
    EXPECT_EQ(panel()->downloadButton()->text(), "下载所选模型");

    // Switching to another method hides the panel.
    page->chooseMode(DuplicateMode::hashMatch);
    settle();
    EXPECT_FALSE(panel()->isVisible());
}

// One package goes through its whole life: offered, downloaded, installed, kept after a "no" and
// removed after a "yes". The start button is checked along the way, as it follows whether the
// selected model is installed.
TEST_F(SemanticPanelTest, DownloadInstallsWithProgressAndDeleteAsksFirst)
{
    publish({builtEntry()});
    open();
    // The size depends on the package built for the test, so it is cut from the end of the status
    // line and put back into the expected text. The comparison below therefore proves the rest of
    // the line; of the size itself just the " MB" ending is checked.
    const QString size = panel()->statusLabel()->text().section(QStringLiteral(" • "), -1);
    EXPECT_EQ(panel()->statusLabel()->text(),
              QStringLiteral("Model Not Installed • Download 1.0.0 • Linux/%1 • %2")
                  .arg(displayArchitecture(hostArchitecture()), size));
    EXPECT_TRUE(size.endsWith(QLatin1String(" MB")));
    ASSERT_TRUE(panel()->downloadButton()->isEnabled());
    EXPECT_FALSE(startButton()->isEnabled()) << "nothing to embed with yet";

    // Collects what the window showed at each state change during the installation, with " busy"
    // added when the bar ran without a value.
    QStringList seen;
    QObject::connect(panel(), &SemanticPanel::stateChanged, panel(), [&] {
        if (panel()->isInstalling())
            seen << panel()->progressLabel()->text() +
                        (panel()->progressBar()->isBusy() ? QStringLiteral(" busy") : QString());
    });
    ASSERT_TRUE(install());
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), "Downloading model package... 0%");
    // Looked for anywhere in the list and not at its end, since states after the download may
    // follow.
    EXPECT_TRUE(seen.contains(QStringLiteral("Downloading model package... 100%")));
    // The server stated the length, so the bar has a value to show at each recorded step.
    for (const QString& s : seen)
        EXPECT_FALSE(s.endsWith(QLatin1String("busy"))) << s.toStdString();
    EXPECT_EQ(h.message(), "Fast installed successfully.");
    EXPECT_TRUE(panel()->statusLabel()->text().startsWith(QStringLiteral("Model Installed • 1.0.0 • Linux/")))
        << panel()->statusLabel()->text().toStdString();
    EXPECT_FALSE(panel()->downloadButton()->isVisible());
    EXPECT_TRUE(panel()->deleteButton()->isVisible());
    EXPECT_FALSE(panel()->progressBar()->isVisible());
    EXPECT_TRUE(startButton()->isEnabled());
    EXPECT_FALSE(page->startBlockedLabel()->isVisible());

    // The report names the installed package.
    ASSERT_TRUE(panel()->selectedInstalled());

    // Answering "no" first shows that the question comes before the deletion: the dialog was asked
    // once, and the package is still there.
    h.confirmDialog.answer = false;
    h.click(panel()->deleteButton());
    ASSERT_EQ(h.confirmDialog.asked.size(), 1);
    EXPECT_EQ(
        h.confirmDialog.asked[0],
        QStringList({"Delete Model Package", "Delete Fast 1.0.0 from local storage?", "Delete", "Cancel"}));
    EXPECT_EQ(panel()->installed().size(), 1);

    // The same click with a "yes" removes the package, brings the download button back and blocks
    // the start again.
    h.confirmDialog.answer = true;
    h.click(panel()->deleteButton());
    settle();
    EXPECT_TRUE(panel()->installed().isEmpty());
    EXPECT_EQ(h.message(), "Fast deleted.");
    EXPECT_TRUE(panel()->downloadButton()->isVisible());
    EXPECT_FALSE(startButton()->isEnabled());
}

// The entry's size in the manifest is correct here too; what is withheld is the length in the
// server's reply. The panel then has no progress value to show.
TEST_F(SemanticPanelTest, ADownloadWithoutALengthRunsTheBarWithoutAValue)
{
    publish({builtEntry(QStringLiteral("1.0.0"), false)});
    open();
    QStringList seen;
    QObject::connect(panel(), &SemanticPanel::stateChanged, panel(), [&] {
        // Records just the states without a progress value. The check below that the list is not
        // empty is what proves such states occurred at all.
        if (panel()->isInstalling() && !panel()->progress())
            seen << panel()->progressLabel()->text() +
                        (panel()->progressBar()->isBusy() ? QStringLiteral(" busy") : QString());
    });
    ASSERT_TRUE(install());
    ASSERT_FALSE(seen.isEmpty());
    for (const QString& s : seen)
        EXPECT_EQ(s, "Downloading model package... busy");
}

// One page is led through a chain of states, so each step builds on the one before: the package
// installed at the start stays installed to the end.
TEST_F(SemanticPanelTest, StatusLineCases)
{
    // Installed 1.0.0, published 1.1.0: an update is offered in words only.
    publish({builtEntry()});
    open();
    ASSERT_TRUE(install());
    publish({builtEntry(QStringLiteral("1.1.0"))});
    refreshWithManifest();
    EXPECT_EQ(panel()->statusLabel()->text(), "Model Installed • Current 1.0.0 • Update 1.1.0 available");
    // The update is named in the text, but no button offers it while the older version is
    // installed.
    EXPECT_FALSE(panel()->downloadButton()->isVisible());

    // The manifest failing while a model is installed: no error text.
    server.set(QString::fromLatin1(kManifestPath), {500, "text/plain", "down", true, false});
    refreshWithManifest();
    EXPECT_FALSE(panel()->errorText());
    // The failed fetch does not wipe what the last good manifest said: 1.1.0 is still named
    // although the site now answers 500.
    EXPECT_EQ(panel()->statusLabel()->text(), "Model Installed • Current 1.0.0 • Update 1.1.0 available");

    // Another model selected that is not published: the installed ones are named.
    auto other = nlohmann::json::parse(
        packageObject("my-model", server.base() + QStringLiteral("/none.zip"), "aa", 1).toStdString());
    // A name that differs from the id shows which of the two the chip displays.
    other["model_name"] = "My Model";
    publish({QByteArray::fromStdString(other.dump())});
    refreshWithManifest();
    // The first id is no longer in the manifest and is listed because it is installed; the second
    // is listed because it is published.
    EXPECT_EQ(panel()->modelIds(), QStringList({"clip-vit-base-patch32", "my-model"}));
    EXPECT_EQ(panel()->modelChip(QStringLiteral("my-model"))->text(), "My Model");
    h.app().settings().change(
        [](AppSettings& s) { s.clip_package_id = QStringLiteral("clip-vit-large-patch14"); });
    settle();
    EXPECT_EQ(panel()->statusLabel()->text(),
              "Model Not Installed • Not published for this platform • Installed locally: Fast");
    // The selected model joins the list although it is neither published nor installed.
    EXPECT_EQ(panel()->modelIds(),
              QStringList({"clip-vit-base-patch32", "clip-vit-large-patch14", "my-model"}));
    setChinese(true);
    // No refresh lies between the switch and this check: the line has to follow the language by
    // itself.
    EXPECT_EQ(panel()->statusLabel()->text(), "模型未安装 • 尚未发布到当前平台 • 本地已安装：快速");
}

// Moves each control, then compares the stored settings, the JSON file and the visible texts.
// After that it marks a run as in progress and tries again.
TEST_F(SemanticPanelTest, SettingsAreStoredAndEverythingIsDisabledDuringARun)
{
    publish({});
    // Written before open() so that the page starts with it. No chip stands for 6 frames, so none
    // may appear checked.
    h.writeSettings(R"({"clip_frame_count": 6})");
    open();
    for (int frames : {4, 8, 12, 16})
        EXPECT_FALSE(panel()->frameChip(frames)->isChecked()) << frames;
    h.click(panel()->frameChip(12));
    EXPECT_EQ(h.app().settings().settings().clip_frame_count, 12);
    EXPECT_TRUE(panel()->frameChip(12)->isChecked());

    panel()->thresholdSlider()->setValue(22); // 70 + 22
    // The slider counts whole percent while the setting is a fraction: 35 is stored as 0.35.
    panel()->tolerancePctSlider()->setValue(35);
    panel()->toleranceSecSlider()->setValue(12);
    // Slider positions are not the values themselves: position 38 is stored as 200 matches, and
    // position 0 of the next slider as 60 seconds.
    panel()->maxMatchesSlider()->setValue(38);
    panel()->timeoutSlider()->setValue(0);
    settle();
    const AppSettings& s = h.app().settings().settings();
    EXPECT_EQ(s.clip_similarity_threshold, 92.0);
    EXPECT_DOUBLE_EQ(s.clip_duration_tolerance_pct, 0.35);
    EXPECT_EQ(s.clip_duration_tolerance_sec, 12.0);
    EXPECT_EQ(s.clip_max_matches_per_video, 200);
    EXPECT_EQ(s.clip_embedding_timeout_sec, 60);
    const auto json = h.settingsJson();
    EXPECT_EQ(json["clip_max_matches_per_video"], 200);
    // A whole number of seconds must still be written as 12.0, not as the integer 12.
    EXPECT_TRUE(json["clip_duration_tolerance_sec"].is_number_float());
    const QStringList texts = visibleTexts(panel());
    for (const char* expected :
         {"Similarity threshold: 92%", "Duration tolerance: 35% / 12.0s", "Max matches per video: 200",
          "Embedding timeout: 60s", "12.0s", "Cache: 0.0 B"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    // The help names the default and not the current value, which is 92 at this point.
    EXPECT_TRUE(panel()->help(QStringLiteral("threshold"))->text().endsWith(QLatin1String("Default: 85%")));
    // The sliders' values carry their unit in the language of the window.
    setChinese(true);
    const QStringList chinese = visibleTexts(panel());
    for (const char* expected : {"时长容差：35% / 12.0秒", "12.0秒", "向量超时：60秒", "60秒"})
        EXPECT_TRUE(chinese.contains(QString::fromUtf8(expected))) << expected;
    // Back to English, because the message checked at the end is compared in English.
    setChinese(false);

    // While a run is in progress nothing reacts.
    page->state().update([](DetectionState& st) { st.isDetecting = true; });
    settle();
    for (QWidget* w : std::initializer_list<QWidget*>{
             panel()->clearCacheButton(), panel()->frameChip(4), panel()->thresholdSlider(),
             panel()->timeoutSlider(), panel()->modelChip(QStringLiteral("clip-vit-base-patch32"))})
        EXPECT_FALSE(w->isEnabled());
    // Disabling a slider stops the user but not setValue(), which still changes the position and
    // emits the signal. The panel has to ignore it: the setting stays at 92 and does not become 70
    // + 5.
    panel()->thresholdSlider()->setValue(5);
    EXPECT_EQ(h.app().settings().settings().clip_similarity_threshold, 92.0);
    page->state().update([](DetectionState& st) { st.isDetecting = false; });
    settle();

    h.click(panel()->clearCacheButton());
    EXPECT_EQ(h.message(), "Semantic embedding cache cleared.");
}

TEST_F(SemanticPanelTest, AnUnreachableSiteIsSaidPlainlyAndStartWaitsForAModel)
{
    // A loopback port that nothing listens on any more.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        // The system picked a free port for the probe. When the block ends the probe is destroyed
        // and the port closed, so a connection is refused quickly instead of waiting for a
        // timeout.
        port = probe.serverPort();
    }
    // Replaces the address set by the fixture's constructor. It has to happen before open(), whose
    // first refresh is the one that must fail.
    qputenv(kModelSiteEnv, QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
    // Created before open() so that it catches what the first refresh logs.
    LogCapture log;
    open();
    EXPECT_EQ(panel()->errorLabel()->text(), "Could not reach the model site.");
    EXPECT_TRUE(panel()->errorLabel()->isVisible());
    // The network's own words are in the log for whoever looks into it.
    EXPECT_TRUE(log.contains(QStringLiteral("Model site not reached: ")))
        << log.lines().join('\n').toStdString();
    // The same line as when the site answers but offers nothing; the reason stands in the error
    // label alone.
    EXPECT_EQ(panel()->statusLabel()->text(), "Model Not Installed • Not published for this platform");

    // Without a model the run cannot start, and the page says why, naming the model's chip.
    EXPECT_FALSE(startButton()->isEnabled());
    EXPECT_TRUE(page->startBlockedLabel()->isVisible());
    EXPECT_EQ(page->startBlockedLabel()->text(),
              "The model “Fast” is not installed. Download it above to start detection.");
    // Called directly, past the disabled button, to show that the page itself refuses to start
    // without a model.
    page->startDetection();
    settle();
    EXPECT_FALSE(page->state().isDetecting);

    setChinese(true);
    refreshWithManifest();
    EXPECT_EQ(panel()->errorLabel()->text(), "无法连接到模型网站。");
    EXPECT_EQ(page->startBlockedLabel()->text(), "“快速”模型尚未安装。请先在上方下载，再开始检测。");
    setChinese(false);

    // Another model selected is named by its own chip; a method without a model runs at once.
    h.app().settings().change(
        [](AppSettings& s) { s.clip_package_id = QStringLiteral("clip-vit-large-patch14"); });
    settle();
    EXPECT_EQ(page->startBlockedLabel()->text(),
              "The model “Accurate” is not installed. Download it above to start detection.");
    page->chooseMode(DuplicateMode::hashMatch);
    settle();
    EXPECT_TRUE(startButton()->isEnabled());
    EXPECT_FALSE(page->startBlockedLabel()->isVisible());
}

// Two ways to end an installation on one page: a slow download is cancelled, then a file from disk
// is installed. Both report through the same signal and the same two flags.
TEST_F(SemanticPanelTest, CancelStopsADownloadAndAPackageFileInstalls)
{
    // A package that would take minutes to arrive.
    const BuiltPackage& built = testPackage();
    SiteResponse slow{200, "application/zip", QByteArray(8 << 20, 'z'), true, false};
    // At the 80 KiB per second named below, the 8 MiB body needs about 102 seconds, so the cancel
    // is sure to fall into the middle of it.
    slow.trickle = 8192;
    server.set(QStringLiteral("/slow.zip"), slow);
    // The size matches the slow body, but the hash belongs to the real package. That does no harm
    // here, as the download is stopped before there is a whole file to check.
    publish({packageObject("clip-vit-base-patch32", server.base() + QStringLiteral("/slow.zip"), built.sha256,
                           slow.body.size())});
    open();
    EXPECT_FALSE(panel()->cancelButton()->isVisible());

    bool finished = false;
    // Starts as true so that the false expected after the cancel must have come from the signal.
    bool ok = true;
    QObject::connect(panel(), &SemanticPanel::installFinished, panel(), [&](bool result) {
        ok = result;
        finished = true;
    });
    h.click(panel()->downloadButton());
    // Waits for the first bytes, so that the cancel meets a running transfer and not one about to
    // begin.
    ASSERT_TRUE(waitUntil([&] { return panel()->progress().value_or(0) > 0; }));
    ASSERT_TRUE(panel()->cancelButton()->isVisible());
    EXPECT_TRUE(panel()->cancelButton()->isEnabled());
    EXPECT_EQ(panel()->cancelButton()->text(), "Cancel");
    EXPECT_EQ(panel()->cancelButton()->accessibleName(), "Cancel");
    EXPECT_FALSE(panel()->installFileButton()->isEnabled()) << "one installation at a time";
    h.click(panel()->cancelButton());
    // Long before the body could have arrived (8 MiB at 80 KiB/s).
    ASSERT_TRUE(waitUntil([&] { return finished; }, 10000));
    settle();
    EXPECT_FALSE(ok);
    EXPECT_EQ(h.message(), "Download cancelled.");
    EXPECT_FALSE(panel()->errorText()) << "a cancel is no error";
    EXPECT_TRUE(panel()->installed().isEmpty());
    EXPECT_FALSE(panel()->cancelButton()->isVisible());
    EXPECT_TRUE(panel()->downloadButton()->isEnabled());

    // Install from File: the file dialog's answer is installed, and selected.
    EXPECT_EQ(panel()->installFileButton()->text(), "Install from File…");
    EXPECT_EQ(panel()->installFileButton()->accessibleName(), "Install from File…");
    // An empty answer stands for a dialog the user closed without choosing a file.
    h.openFileDialog.answer = std::nullopt;
    h.click(panel()->installFileButton());
    EXPECT_EQ(h.openFileDialog.calls, 1);
    EXPECT_EQ(h.openFileDialog.lastFilter, "zip");
    EXPECT_FALSE(panel()->isInstalling()) << "a dismissed dialog installs nothing";

    // The flag is still set from the cancelled download, and without this the wait below would end
    // at once. The result flag needs no reset: it is false, so a true must come from this
    // installation.
    finished = false;
    h.openFileDialog.answer = built.zipPath;
    h.click(panel()->installFileButton());
    // Checked right after the click, with no waiting: the installation has to be marked as running
    // by the time the click returns.
    EXPECT_TRUE(panel()->isInstalling());
    ASSERT_TRUE(waitUntil([&] { return finished; }, 120000));
    settle();
    EXPECT_TRUE(ok);
    EXPECT_EQ(h.message(), "Fast installed successfully.");
    ASSERT_EQ(panel()->installed().size(), 1);
    // The package remembers that it came from a file and not from the site.
    EXPECT_TRUE(panel()->installed().first().installedFromFile);
    EXPECT_TRUE(panel()->statusLabel()->text().startsWith(QStringLiteral("Model Installed")));

    setChinese(true);
    settle();
    EXPECT_EQ(panel()->installFileButton()->text(), "从文件安装…");
    EXPECT_EQ(panel()->installFileButton()->accessibleName(), "从文件安装…");
    EXPECT_EQ(panel()->cancelButton()->text(), "取消");
}
