/*
 * Drives the application from the folder scan to a finished duplicate detection and turns the
 * resulting state into plain name lists that tests can compare. Files have to be written before
 * openPage, which scans the folder, sets page and waits for the first run. A listener on the page
 * state counts finished runs, and the later waits rely on that count. The helpers that read groups
 * or marks go through page, so they need openPage first.
 */
#include "ResultsFixture.h"

#include "detection/DetectionOrchestrator.h"
#include "gui/results/GroupListView.h"
#include "gui/scan/ScanResultsPage.h"
#include "platform/FileOperationsChannel.h"
#include "settings/SettingsController.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace vizeru::test {

ResultsFixture::ResultsFixture() = default;

ResultsFixture::~ResultsFixture()
{
    // A run still going ends before the application does.
    if (page) {
        // The wait handles events, so page is tested again at each poll, and a null page counts as
        // finished.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !page || !page->state().isDetecting; }, 20000));
    }
}

void ResultsFixture::writeVideos(const QList<std::pair<QString, QByteArray>>& files)
{
    for (const auto& [name, content] : files)
        writeFile(path(name), content);
}

void ResultsFixture::openPage()
{
    h.start();
    h.find<QLineEdit>("pathLineEdit")->setText(dir.path());
    h.click(h.find<QPushButton>("startScanButton"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return h.resultsPage() != nullptr; }, 10000));
    settle();
    h.click(h.find<QPushButton>("detectDuplicatesButton"));
    page = qobject_cast<DetectionPage*>(h.currentPage());
    ASSERT_TRUE(page);
    // The state can report several changes within one run, so just the step from detecting to not
    // detecting counts: false, true, true, false adds one. With page as context object, the
    // connection ends when the page is destroyed.
    QObject::connect(&page->state(), &DetectionState::changed, page, [this] {
        const bool detecting = page->state().isDetecting;
        if (m_wasDetecting && !detecting)
            ++finishedRuns;
        m_wasDetecting = detecting;
    });
    waitForRuns(1);
    settle();
    // The page scrolls the groups with everything else: bring them into the window.
    if (page->groupList()->groupCount() > 0)
        page->groupList()->showGroup(0);
    settle();
}

void ResultsFixture::waitForRuns(int runs)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return finishedRuns >= runs; }, 120000)) << "runs: " << finishedRuns;
    // The wait also ends on a higher count, so this catches a run too many. The number is a total
    // for the fixture: after openPage, the next run is number 2.
    EXPECT_EQ(finishedRuns, runs);
}

void ResultsFixture::runDetection()
{
    // Read before the click, so that a run ending while the click is handled still counts as the
    // new one.
    const int before = finishedRuns;
    h.click(page->findChild<QPushButton*>("startDetectionButton"));
    waitForRuns(before + 1);
    settle();
}

QString ResultsFixture::trashPath(const QString& name) const
{
    return h.home() + QStringLiteral("/.local/share/Trash/files/") + name;
}

QStringList ResultsFixture::groupNames(const DuplicateGroupList& groups)
{
    QStringList out;
    for (const DuplicateGroup& g : groups) {
        QStringList names;
        for (const VideoFile& f : g.files)
            names << f.name;
        out << names.join(QLatin1Char(' '));
    }
    return out;
}

QStringList ResultsFixture::groupNames() const
{
    return groupNames(*page->state().groups);
}

QStringList ResultsFixture::sortedGroupNames() const
{
    QStringList out;
    for (const QString& names : groupNames()) {
        // Sorts within a group and leaves the order of the groups alone: "b.mp4 a.mp4" becomes
        // "a.mp4 b.mp4". File names must hold no spaces, or they come apart here.
        QStringList parts = names.split(QLatin1Char(' '));
        parts.sort();
        out << parts.join(QLatin1Char(' '));
    }
    return out;
}

QStringList ResultsFixture::markedNames() const
{
    QStringList names;
    for (const QString& p : *page->state().deletionSelection)
        names << QFileInfo(p).fileName();
    names.sort();
    return names;
}

QString ResultsFixture::resultKey(DuplicateMode mode) const
{
    Application& app = const_cast<GuiHarness&>(h).app();
    const DetectionMethod* method = app.methods().find(mode);
    const QString part = method && method->resultKeyPart
                             ? method->resultKeyPart(app.settings().settings(), std::nullopt)
                             : QString();
    return vizeru::resultKey(mode, part, dir.path());
}

void ResultsFixture::recordTrashCalls()
{
    m_recorder = std::make_unique<MethodChannel>(h.messenger, kFileOperationsChannel);
    m_recorder->setMethodCallHandler([this](const MethodCall& call) -> MethodReply {
        const MethodValue* p = call.arguments.find(QStringLiteral("path"));
        const QString path = p && p->asText() ? *p->asText() : QString();
        // Recorded before the refusal check, so refused paths are listed too. Those get the answer
        // false and their file is left alone.
        trashCalls << path;
        if (refused.contains(path))
            return MethodSuccess{MethodValue(false)};
        return FileOperationsChannel::handle(call);
    });
}

QStringList ResultsFixture::trashCallNames() const
{
    QStringList names;
    for (const QString& p : trashCalls)
        names << QFileInfo(p).fileName();
    return names;
}

void ResultsFixture::setChinese(bool chinese)
{
    h.app().settings().change(
        [chinese](AppSettings& s) { s.locale = chinese ? AppLocale::zh : AppLocale::en; });
    settle();
}

} // namespace vizeru::test
