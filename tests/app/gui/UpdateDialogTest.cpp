// The update offer after the first frame: the dialog's chips, notes and buttons, against a
// real HTTP server on 127.0.0.1.
#include "../update/ManifestServer.h"
#include "GuiHarness.h"
#include "LogCapture.h"

#include "gui/shell/RootView.h"
#include "gui/shell/UpdateDialog.h"
#include "settings/SettingsStorage.h"
#include "update/UpdateChecker.h"
#include "update/WebAddresses.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// Runs the event loop until a timer of the given length, started now, has fired: a timer of
// the same length started earlier (the application's) has fired before it.
void waitPast(int delayMs)
{
    bool passed = false;
    QTimer::singleShot(delayMs, [&passed] { passed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&passed] { return passed; }, 60000));
}

// Fixture that points the application at a local server. The members depend on their order: the
// two environment overrides take their addresses from server, so it has to be constructed before
// them, and as the first member it is also destroyed last, after the harness. The overrides are in
// place before a test calls h.start().
class UpdateOfferTest : public ::testing::Test
{
protected:
    // A started check is a child of the application from the moment it is made.
    int checksStarted() { return int(h.app().findChildren<UpdateChecker*>().size()); }

    // Starts the application with the given manifest; the dialog when one was offered.
    UpdateDialog* startWith(const QByteArray& manifest, int delayMs = 0)
    {
        // The body has to be set before the start, because the check fetches it while the event
        // loop runs.
        server.body = manifest;
        h.app().setUpdateCheckDelayMs(delayMs);
        // The spy is connected before the start so that an early finish cannot go by unrecorded.
        QSignalSpy finished(&h.app(), &Application::updateCheckFinished);
        h.start();
        // wait() counts only a signal that arrives while it is waiting, so the check has to finish
        // after h.start() has returned, not inside it.
        EXPECT_TRUE(finished.wait(10000));
        return h.app().updateDialog();
    }

    // Gives an empty string both for an empty box and for no box at all. A test that must tell the
    // two apart looks for the widget itself.
    QString notes(UpdateDialog* dialog)
    {
        auto* box = dialog->findChild<QPlainTextEdit*>("releaseNotesTextEdit");
        return box ? box->toPlainText() : QString();
    }

    ManifestServer server;
    GuiHarness h;
    const ScopedEnv manifest{kUpdateManifestEnv, server.manifestUrl().toUtf8()};
    const ScopedEnv productSite{kProductSiteEnv, server.site().toUtf8()};
};

} // namespace

// The manifest carries notes in both languages, so the English text in the box also shows that the
// interface language chose between them.
TEST_F(UpdateOfferTest, NewerVersionOpensTheDialogAndGetUpdateOpensTheDownload)
{
    UpdateDialog* dialog = startWith(R"({"version": "V10.0.8", "download_url": "https://dl.example.org/v",
                                       "release_notes_en": "Faster scans", "release_notes_zh": "扫描更快"})");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->width(), 380);
    EXPECT_EQ(dialog->findChild<QLabel*>("updateTitleLabel")->text(), QStringLiteral("Update Available"));
    EXPECT_EQ(dialog->findChild<QLabel*>("currentVersionLabel")->text(), QStringLiteral("V10.0.7"));
    EXPECT_EQ(dialog->findChild<QLabel*>("newVersionLabel")->text(), QStringLiteral("V10.0.8"));
    EXPECT_EQ(dialog->findChild<QLabel*>("notesHeadingLabel")->text(), QStringLiteral("What's New"));
    EXPECT_EQ(notes(dialog), QStringLiteral("Faster scans"));
    EXPECT_EQ(dialog->findChild<QPushButton*>("laterButton")->text(), QStringLiteral("Later"));

    // Closing may delete the dialog. The QPointer then turns null, where the raw pointer would
    // dangle in the wait below.
    QPointer<UpdateDialog> alive(dialog);
    h.click(dialog->findChild<QPushButton*>("getUpdateButton"));
    EXPECT_EQ(h.urlOpener.opened, (QStringList{"https://dl.example.org/v"}));
    // Hidden or deleted both count as closed, and the null test has to come first in the
    // condition.
    ASSERT_TRUE(waitUntil([&] { return alive.isNull() || !alive->isVisible(); }));
}

// The manifest has no English notes, so the Chinese ones are used under a heading that stays
// English. Its version also lacks the leading V, which the label adds: "10.1" is shown as "V10.1".
TEST_F(UpdateOfferTest, NotesOnlyInChineseAreShownToAnEnglishInterface)
{
    UpdateDialog* dialog = startWith(R"({"version": "10.1", "release_notes_zh": "修复若干问题"})");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>("newVersionLabel")->text(), QStringLiteral("V10.1"));
    EXPECT_EQ(dialog->findChild<QLabel*>("notesHeadingLabel")->text(), QStringLiteral("What's New"));
    EXPECT_EQ(notes(dialog), QStringLiteral("修复若干问题"));
}

TEST_F(UpdateOfferTest, ChineseInterfaceGetsChineseTextsAndEmptyNotesShowNoHeading)
{
    // The language has to be in the settings before startWith() starts the application.
    h.writeSettings(R"({"locale": "zh"})");
    UpdateDialog* dialog =
        startWith(R"({"version": "11", "release_notes_zh": "", "release_notes_en": "New"})");
    ASSERT_TRUE(dialog);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->findChild<QLabel*>("updateTitleLabel")->text(), QStringLiteral("发现新版本"));
    EXPECT_EQ(dialog->findChild<QPushButton*>("laterButton")->text(), QStringLiteral("以后再说"));
    EXPECT_EQ(dialog->findChild<QPushButton*>("getUpdateButton")->text(), QStringLiteral("获取更新"));
    // Empty Chinese notes count as present: nothing to show, no heading.
    EXPECT_EQ(dialog->findChild<QLabel*>("notesHeadingLabel"), nullptr);
    // The English notes "New" are in the manifest too, so a missing box shows that an empty
    // Chinese text does not fall back to them.
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("releaseNotesTextEdit"), nullptr);

    h.click(dialog->findChild<QPushButton*>("laterButton"));
    EXPECT_TRUE(h.urlOpener.opened.isEmpty());
}

// The expected address is the test server's own, because the fixture overrides the product site
// with it.
TEST_F(UpdateOfferTest, EmptyDownloadAddressOpensTheProductSite)
{
    UpdateDialog* dialog = startWith(R"({"version": "10.0.9", "download_url": ""})");
    ASSERT_TRUE(dialog);
    h.click(dialog->findChild<QPushButton*>("getUpdateButton"));
    EXPECT_EQ(h.urlOpener.opened, (QStringList{server.site()}));
}

TEST_F(UpdateOfferTest, NothingNewerOrAFailedCheckShowsNothing)
{
    EXPECT_EQ(startWith(R"({"version": "10.0.7.5"})"), nullptr);
    // One request proves that the check really ran, so the missing dialog comes from the
    // comparison and not from a check that never started.
    EXPECT_EQ(server.hits, 1);
    EXPECT_TRUE(h.window()->findChildren<UpdateDialog*>().isEmpty());
}

TEST_F(UpdateOfferTest, TheCheckWaitsAfterTheFirstFrameAndNotAtAllWhenTheWindowIsGone)
{
    server.body = R"({"version": "12"})";
    // A delay long enough for the window to be deleted while the application's timer is still
    // pending.
    h.app().setUpdateCheckDelayMs(400);
    h.start();
    EXPECT_EQ(checksStarted(), 0) << "not at the first frame";
    delete h.root(); // the window closes during the wait
    QSignalSpy finished(&h.app(), &Application::updateCheckFinished);
    // The application's 400 ms began during h.start() at the latest, so it is over when this later
    // timer of 400 ms fires. Only then do the zero counts below mean that no check was made.
    waitPast(400);
    EXPECT_EQ(checksStarted(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(server.hits, 0);
}

// 60.0 is a floating-point number where a whole number is expected. The setting ends at its
// default of 120, not at 60, while the locale beside it in the same file is still applied.
TEST_F(UpdateOfferTest, AStoredValueOfTheWrongTypeStillLoadsTheRestAndRunsTheCheck)
{
    // The wrong value falls back alone; Chinese and the update offer still follow.
    h.writeSettings(R"({"audio_chunk_seconds": 60.0, "locale": "zh"})");
    UpdateDialog* dialog = startWith(R"({"version": "12"})");
    EXPECT_EQ(server.hits, 1);
    ASSERT_TRUE(dialog);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->findChild<QLabel*>("updateTitleLabel")->text(), QStringLiteral("发现新版本"));
    EXPECT_EQ(h.app().settings().settings().audio_chunk_seconds, 120);
}

namespace {

// A manifest's download address and what "Get Update" opens for it: only web addresses,
// anything else falls back to the product site with a log line.
struct DownloadCase
{
    // Becomes the end of the generated test's name, so it must be unique among the cases and made
    // of letters and digits, as GoogleTest requires.
    const char* name;
    const char* downloadUrl;
    bool opensIt;
};

// The base fixture is already a ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class UpdateDownloadTest : public UpdateOfferTest, public ::testing::WithParamInterface<DownloadCase>
{
};

} // namespace

TEST_P(UpdateDownloadTest, GetUpdateOpensOnlyWebAddresses)
{
    const DownloadCase& c = GetParam();
    // Building the manifest as JSON and dumping it leaves the quoting of the address to the
    // library.
    const Json manifest = {{"version", "10.0.9"}, {"download_url", c.downloadUrl}};
    UpdateDialog* dialog = startWith(QByteArray::fromStdString(manifest.dump()));
    ASSERT_TRUE(dialog);
    // Created after the start and just before the click, so that the line looked for belongs to
    // the button and not to the check.
    LogCapture log;
    h.click(dialog->findChild<QPushButton*>("getUpdateButton"));
    EXPECT_EQ(h.urlOpener.opened, QStringList{c.opensIt ? QString::fromUtf8(c.downloadUrl) : server.site()});
    // Checked in both directions: a refused address must leave the log line, and an opened one
    // must not.
    EXPECT_EQ(log.contains(QStringLiteral("Download address refused")), !c.opensIt);
}

// Plain http is opened for the loopback address and refused for another host, while https is
// opened for a remote one. The remaining cases have another scheme or none, and they end at the
// product site.
INSTANTIATE_TEST_SUITE_P(Addresses, UpdateDownloadTest,
                         ::testing::Values(DownloadCase{"https", "https://dl.example.org/v/setup.dmg", true},
                                           DownloadCase{"httpLoopback", "http://127.0.0.1:9/setup.dmg", true},
                                           DownloadCase{"httpElsewhere", "http://dl.example.org/setup.dmg",
                                                        false},
                                           DownloadCase{"file", "file:///etc/passwd", false},
                                           DownloadCase{"script", "javascript:alert(1)", false},
                                           DownloadCase{"customScheme", "smb://share/setup.dmg", false},
                                           DownloadCase{"notAnAddress", "setup.dmg", false}),
                         [](const auto& info) { return std::string(info.param.name); });
