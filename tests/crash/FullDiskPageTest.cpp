// "Save Results" on a full disk, as a person sees it in either language: the message names
// the reason, the report already there stays, and saving works again once space is freed.
#include "GuiHarness.h"
#include "SmallFileSystem.h"

#include "gui/scan/ScanResultsPage.h"
#include "scan/ScanReport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vizeru::test {
namespace {

// Both languages run the same sequence on one shared small file system: scan, store an old report,
// fill the disk, fail to save, free space, save again.
TEST(FullDiskPage, SavingResultsSaysWhyInBothLanguagesAndKeepsTheOldReport)
{
    VIZERU_SMALL_FILE_SYSTEM(fs, 1024 * 1024)
    struct Case
    {
        const char* locale;
        QString failed;
        QString saved;
    };
    const Case cases[] = {{"en", QStringLiteral("Error saving: "), QStringLiteral("Results saved to: ")},
                          {"zh", QStringLiteral("保存出错: "), QStringLiteral("结果已保存到: ")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        GuiHarness h;
        // Written before start() so that the window comes up in this language; for "en" the pieces
        // join to {"locale": "en"}.
        h.writeSettings(QByteArray(R"({"locale": ")") + c.locale + "\"}");
        QTemporaryDir videos;
        makeFile(videos.filePath(QStringLiteral("a.mp4")), 10);
        h.start();
        h.find<QLineEdit>("pathLineEdit")->setText(videos.path());
        h.click(h.find<QPushButton>("startScanButton"));
        ASSERT_TRUE(waitUntil([&h] { return h.resultsPage() != nullptr; }));
        settle();
        auto* save = h.resultsPage()->findChild<QPushButton*>(QStringLiteral("saveResultsButton"));
        ASSERT_NE(save, nullptr);

        const QString report = fs.path() + QStringLiteral("/report-") + QLatin1String(c.locale) + ".txt";
        // The old report has to be stored before fill(), while there is still room for it.
        writeFile(report, "the report saved last week\n");
        ASSERT_TRUE(fs.fill());
        h.saveDialog.answer = report;
        h.click(save);
        // Only the prefix is translated: the reason, with errno 28 (ENOSPC), is expected in
        // English under "zh" too.
        EXPECT_EQ(h.message(),
                  c.failed + QStringLiteral("Cannot write file, path = '%1' (OS Error: No space left "
                                            "on device, errno = 28)")
                                 .arg(report));
        EXPECT_EQ(readFile(report), QByteArray("the report saved last week\n"));

        // Also makes room for the next language's report, which goes to the same file system.
        fs.free();
        h.click(save);
        EXPECT_EQ(h.message(), c.saved + report);
        // Comparing the whole content with a freshly built report shows that nothing of the old
        // text remains.
        EXPECT_EQ(readFile(report), buildScanReport(h.app().scan().state().files));
    }
}

} // namespace
} // namespace vizeru::test
