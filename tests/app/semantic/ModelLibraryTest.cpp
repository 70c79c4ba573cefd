// The model library as the window uses it: answers come back on the library's thread, one
// installation at a time, and a download ends early when the panel that asked goes or the
// application shuts the library down, leaving nothing behind on disk.
#include "SiteServer.h"
#include "TestEnv.h"

#include "cache/AnalysisCache.h"
#include "semantic/ModelLibrary.h"
#include "semantic/SemanticModelState.h"
#include "tools/ToolLocator.h"
#include "update/WebAddresses.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using namespace vizeru;
using namespace vizeru::test;

namespace {

const QString kId = QStringLiteral("clip-vit-base-patch32");

class ModelLibraryTest : public ::testing::Test
{
protected:
    ScopedHome home;
    QTemporaryDir toolsBase;
    AnalysisCache cache{nullptr, home.cacheRoot()};
    ToolLocator tools{QStringList{toolsBase.path()}};
    SiteServer site;
    ScopedEnv modelSite{kModelSiteEnv, site.base().toUtf8()};
    ModelLibrary library{cache, &tools};

    // A package of the given body, published for this machine; slow: one 64 KiB piece per 100 ms.
    void publish(const QByteArray& body, bool slow)
    {
        SiteResponse response{200, "application/zip", body, true, false};
        if (slow)
            response.trickle = 64 << 10;
        site.set(QStringLiteral("/pkg.zip"), response);
        site.set(QStringLiteral("/clip/clip-models.json"),
                 {200, "application/json",
                  manifestWith({packageObject(kId, site.base() + "/pkg.zip", sha256Hex(body), body.size())}),
                  true, false});
    }

    // Files left in the semantic scratch folder (the download and its extraction).
    QStringList scratchFiles()
    {
        QStringList out;
        QDirIterator it(cache.scratchFolder(CacheFamily::clipEmbeddings), QDir::Files | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        return out;
    }
};

} // namespace

TEST_F(ModelLibraryTest, InstallsOneAtATimeAndAnswersOnItsThread)
{
    publish(makeZip(minimalPackageEntries(QString())), false);
    QObject panel;
    std::optional<ModelLibrary::Installation> result;
    QList<std::optional<double>> progress;
    const Qt::HANDLE mine = QThread::currentThreadId();
    bool elsewhere = false;
    ASSERT_TRUE(library.install(
        kId, {}, &panel, [&](std::optional<double> p) { progress << p; },
        [&](const ModelLibrary::Installation& r) {
            elsewhere = QThread::currentThreadId() != mine;
            result = r;
        }));
    EXPECT_TRUE(library.isInstalling());
    EXPECT_FALSE(library.install(kId, {}, &panel, {}, {})) << "a second one is refused while one runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    EXPECT_FALSE(elsewhere);
    EXPECT_FALSE(library.isInstalling());
    ASSERT_TRUE(result->record) << result->error.value_or(QString()).toStdString();
    EXPECT_EQ(result->installed.size(), 1);
    EXPECT_TRUE(result->published);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last().value_or(0), 1.0);

    // A listing from the disk and the manifest; a manifest that fails comes back as its text.
    std::optional<ModelLibrary::Listing> listing;
    library.refresh(true, &panel, [&](const ModelLibrary::Listing& l) { listing = l; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing.has_value(); }, 60000));
    ASSERT_TRUE(listing->installed && listing->published);
    EXPECT_EQ(listing->installed->size(), 1);
    EXPECT_EQ(listing->published->size(), 1);
    site.set(QStringLiteral("/clip/clip-models.json"), {404, "text/plain", "gone", true, false});
    listing.reset();
    library.refresh(true, &panel, [&](const ModelLibrary::Listing& l) { listing = l; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing.has_value(); }, 60000));
    EXPECT_FALSE(listing->published);
    EXPECT_TRUE(listing->manifestError.value_or(QString()).contains(QStringLiteral("status 404")));

    // Deleting lists what is left.
    EXPECT_TRUE(library.deleteModel(kId).isEmpty());
}

TEST_F(ModelLibraryTest, ADownloadEndsWhenItsPanelGoesOrTheLibraryShutsDown)
{
    // 8 MiB at 640 KiB a second: far longer than either case waits.
    publish(QByteArray(8 << 20, 'z'), true);
    for (const bool shutdown : {false, true}) {
        SCOPED_TRACE(shutdown ? "shutdown" : "panel gone");
        auto panel = std::make_unique<QObject>();
        bool answered = false;
        bool started = false;
        ASSERT_TRUE(library.install(
            kId, {}, panel.get(), [&](std::optional<double> p) { started = started || (p && *p > 0); },
            [&](const ModelLibrary::Installation&) { answered = true; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return started; }, 60000));
        if (shutdown)
            library.shutdown(); // joins the download's thread before it returns
        else
            panel.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !library.isInstalling(); }, 30000));
        QTest::qWait(200);
        EXPECT_FALSE(answered);
        EXPECT_TRUE(scratchFiles().isEmpty()) << scratchFiles().join(' ').toStdString();
        EXPECT_TRUE(library.installedPackages().isEmpty());
    }
    // Nothing starts once the library is shut down.
    QObject panel;
    EXPECT_FALSE(library.install(kId, {}, &panel, {}, {}));
}
