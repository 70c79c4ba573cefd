// Reinstalling a model over a real HTTP server on 127.0.0.1 while the network misbehaves:
// redirect chains for the manifest and the package, redirects that must be refused, a body
// that stops arriving, a download cancelled half-way, and the models folder on another file
// system. Whatever happens, the installed model is either the new one or still the old one,
// whole and usable, and no temporary file is left.
#include "SiteServer.h"
#include "TestEnv.h"

#include "cache/AnalysisCache.h"
#include "semantic/ModelLibrary.h"
#include "semantic/ModelStore.h"
#include "tools/ToolLocator.h"
#include "update/WebAddresses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// The old package, the manifest entry and the install request share this id, so the second install
// replaces the first. The last check also expects it as the name of the package folder.
const QString kId = QStringLiteral("clip-vit-base-patch32");

// Builds an installable zip whose one varying part is a file named after the marker. Once
// installed, lib/old-only.txt or lib/new-only.txt shows whose files are really on the disk,
// independently of the version that the library reports.
QByteArray packageFor(const QString& marker)
{
    QList<std::pair<QString, QByteArray>> entries = minimalPackageEntries(QStringLiteral("pkg/"));
    entries.append({QStringLiteral("pkg/lib/") + marker, marker.toUtf8()});
    return makeZip(entries);
}

// Takes the entry made by packageObject and overwrites its version. Hash and size come from the
// zip itself, so an entry always describes the package passed in, even in the cases where the
// server answers with other bytes.
QByteArray entryFor(const QString& url, const QByteArray& zip, const QString& version)
{
    auto o = nlohmann::json::parse(packageObject(kId, url, sha256Hex(zip), zip.size()).toStdString());
    o["version"] = version.toStdString();
    return QByteArray::fromStdString(o.dump());
}

// stat follows links, so for a models folder that is a link this gives the device of the folder it
// points to, which is what the tmpfs case has to compare.
dev_t deviceOf(const QString& path)
{
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_dev;
}

} // namespace

TEST(ModelTransfer, AReinstallEndsWithTheNewModelOrTheOldOneWhole)
{
    struct Case
    {
        // Shown through SCOPED_TRACE, so a failed check tells which case it belongs to.
        const char* name;
        // Serves the manifest and the new package (the zip of version 1.1.0) on the server.
        std::function<void(SiteServer&, const QByteArray& zip)> serve;
        bool modelsOnTmpfs = false;
        // Makes the progress callback raise the cancel flag on its first call, which ties the
        // cancellation to data having arrived and not to a timer.
        bool cancelAtFirstChunk = false;
        const char* error = nullptr; // nothing: 1.1.0 installs
    };
    // Serves a manifest that is correct in itself, so that whatever fails later in a case comes
    // from the way the package is delivered. The package address is absolute and built from the
    // running server's base.
    const auto manifestFor = [](SiteServer& s, const QString& packagePath, const QByteArray& zip) {
        s.set(QStringLiteral("/clip/clip-models.json"),
              {200, "application/json",
               manifestWith({entryFor(s.base() + packagePath, zip, QStringLiteral("1.1.0"))}), true, false});
    };
    // 4 << 20 is 4,194,304 bytes, or 256 pieces of the 16,384 used as trickle below. The lambda
    // holds it by reference and its size also sets the upper bound for the received bytes, so it
    // must outlive the loop.
    const QByteArray slowBody(4 << 20, 'z');
    const Case cases[] = {
        {"manifest behind a 301, package behind 302, 303, 307 and 308",
         [&](SiteServer& s, const QByteArray& zip) {
             // The package address in the manifest is absolute, so it stays valid although the
             // manifest itself is read from another path than the one first asked for.
             s.set(QStringLiteral("/clip/clip-models.json"), redirectTo(301, "/moved/clip-models.json"));
             s.set(QStringLiteral("/moved/clip-models.json"),
                   {200, "application/json",
                    manifestWith(
                        {entryFor(s.base() + QStringLiteral("/get/new.zip"), zip, QStringLiteral("1.1.0"))}),
                    true, false});
             // Absolute and relative targets alike.
             s.set(QStringLiteral("/get/new.zip"),
                   redirectTo(302, (s.base() + QStringLiteral("/a/new.zip")).toUtf8()));
             s.set(QStringLiteral("/a/new.zip"), redirectTo(303, "/b/new.zip"));
             // A relative target is resolved against the address that sent it: from /b/new.zip,
             // "../c/new.zip" climbs out of /b/ and gives /c/new.zip.
             s.set(QStringLiteral("/b/new.zip"), redirectTo(307, "../c/new.zip"));
             s.set(QStringLiteral("/c/new.zip"), redirectTo(308, "/cdn/new.zip"));
             // The end of the chain /get, /a, /b, /c, /cdn. That is four redirects, well below the
             // limit of 10 that the loop case runs into.
             s.set(QStringLiteral("/cdn/new.zip"), {200, "application/zip", zip, true, false});
         }},
        {"a redirect to plain HTTP on another host is refused",
         [&](SiteServer& s, const QByteArray& zip) {
             manifestFor(s, QStringLiteral("/get/new.zip"), zip);
             // The absolute redirect in the first case stays on the test server and is followed.
             // This one leaves it for another host without HTTPS, and that is what has to be
             // refused.
             s.set(QStringLiteral("/get/new.zip"), redirectTo(302, "http://example.org/new.zip"));
         },
         false, false, "Redirect refused: only HTTPS addresses are allowed"},
        {"a redirect loop ends",
         [&](SiteServer& s, const QByteArray& zip) {
             manifestFor(s, QStringLiteral("/loop"), zip);
             // The address answers with itself, so nothing but the count of redirects can end the
             // transfer.
             s.set(QStringLiteral("/loop"), redirectTo(302, "/loop"));
         },
         false, false, "Too many redirects (more than 10)."},
        {"a body that stops arriving",
         [&](SiteServer& s, const QByteArray& zip) {
             manifestFor(s, QStringLiteral("/new.zip"), zip);
             // The server announces nothing wrong: it sends 100,000 of the 300,000 bytes and then
             // goes silent. The expected error is the stall, so the time limit has to act before
             // the content is ever judged.
             SiteResponse stalled{200, "application/zip", QByteArray(300'000, 's'), true, false};
             stalled.stallAfter = 100'000;
             s.set(QStringLiteral("/new.zip"), stalled);
         },
         false, false, "The transfer stalled: nothing was received for 2 seconds."},
        {"a download cancelled half-way",
         [&](SiteServer& s, const QByteArray& zip) {
             manifestFor(s, QStringLiteral("/new.zip"), zip);
             SiteResponse slow{200, "application/zip", slowBody, true, false};
             slow.trickle = 16'384; // about 25 s for the whole body
             s.set(QStringLiteral("/new.zip"), slow);
         },
         false, true, "The download was cancelled."},
        {"the models folder on another file system",
         [&](SiteServer& s, const QByteArray& zip) {
             manifestFor(s, QStringLiteral("/new.zip"), zip);
             s.set(QStringLiteral("/new.zip"), {200, "application/zip", zip, true, false});
         },
         true},
    };

    // Both zips have the same entries except the marker, so their hashes differ and neither can
    // pass for the other.
    const QByteArray oldZip = packageFor(QStringLiteral("old-only.txt"));
    const QByteArray newZip = packageFor(QStringLiteral("new-only.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own home and server, so no installed package or route carries over to
        // the next one.
        ScopedHome home;
        SiteServer server;
        // Leads the library to the local server for its manifest. It is set before the library is
        // built and lasts for the whole case.
        const ScopedEnv site(kModelSiteEnv, server.base().toUtf8());
        // Filled in the tmpfs case alone. It is declared outside the if so that the folder lives
        // until the case has been checked, and is removed afterwards.
        std::optional<QTemporaryDir> elsewhere;
        if (c.modelsOnTmpfs) {
            // The models folder is a link to a folder on a tmpfs; the cache (with the download
            // and the extraction) stays on the disk.
            elsewhere.emplace(QStringLiteral("/dev/shm/vizeru-models-XXXXXX"));
            ASSERT_TRUE(elsewhere->isValid());
            QDir().mkpath(home.dataHome());
            // The parent folder must exist before the link can be made, and the link must stand
            // before the library looks for its models folder, or an ordinary folder could take the
            // name.
            ASSERT_TRUE(
                QFile::link(elsewhere->path(), home.dataHome() + QStringLiteral("/VantrelVizeruModels")));
        }
        AnalysisCache cache(nullptr, home.cacheRoot());
        QTemporaryDir toolsBase;
        ToolLocator tools(QStringList{toolsBase.path()});
        ModelLibrary library(cache, &tools);
        // Keeps the stalled case short and has to agree with the "2 seconds" in its expected
        // message.
        library.store().stallLimitMs = 2000;

        // Version 1.0.0 installed first, straight from the server.
        server.set(QStringLiteral("/old.zip"), {200, "application/zip", oldZip, true, false});
        ModelPackage old;
        old.id = kId;
        old.version = QStringLiteral("1.0.0");
        old.platform = QStringLiteral("linux");
        old.arch = hostArchitecture();
        old.downloadUrl = server.base() + QStringLiteral("/old.zip");
        old.sha256 = sha256Hex(oldZip);
        old.sizeBytes = oldZip.size();
        // Relative to the install directory: the "pkg/" folder that wraps the entries in the zip
        // is not part of it.
        old.entryPath = QStringLiteral("lib/clip-video-match.mjs");
        library.store().installPackage(old);
        if (c.modelsOnTmpfs) {
            // Makes sure that the case tests what it says. A rename cannot cross file systems, so
            // the package has to get from the scratch folder to the models folder in another way.
            ASSERT_NE(deviceOf(library.store().packagesDirectory()),
                      deviceOf(cache.scratchFolder(CacheFamily::clipEmbeddings)));
        }

        // The routes of the case are set after the old version is installed, so the misbehaving
        // network touches the reinstall alone.
        c.serve(server, newZip);
        std::atomic_bool cancel = false;
        qint64 received = 0;
        QElapsedTimer clock;
        clock.start();
        const ModelLibrary::Installation result = library.installModel(
            kId, {},
            [&](qint64 bytes, std::optional<qint64>) {
                // Keeps the latest count reported, which the bounds for the cancelled download use
                // below.
                received = bytes;
                if (c.cancelAtFirstChunk)
                    cancel = true;
            },
            &cancel);

        // The manifest must be fetched in each case, also where the package fails. The text after
        // << is evaluated only on a failed check, so the optional is read only when it holds a
        // value.
        EXPECT_FALSE(result.fetchError) << result.fetchError->toStdString();
        const QList<InstalledModelPackage> listed = library.installedPackages();
        // One entry means that the new version replaced the old one instead of standing beside it.
        // It is an ASSERT because first() needs a list that is not empty.
        ASSERT_EQ(listed.size(), 1);
        const InstalledModelPackage& now = listed.first();
        EXPECT_TRUE(QFileInfo(now.installDirectory + QLatin1Char('/') + now.entryPath).isFile());
        if (c.error) {
            ASSERT_TRUE(result.error);
            EXPECT_TRUE(result.error->contains(QLatin1String(c.error))) << result.error->toStdString();
            EXPECT_EQ(now.version, "1.0.0");
            EXPECT_TRUE(QFileInfo::exists(now.installDirectory + QStringLiteral("/lib/old-only.txt")));
        } else {
            EXPECT_FALSE(result.error) << result.error->toStdString();
            EXPECT_EQ(now.version, "1.1.0");
            EXPECT_TRUE(QFileInfo::exists(now.installDirectory + QStringLiteral("/lib/new-only.txt")));
            // The old marker must be gone: the new package replaces the folder and is not unpacked
            // over it.
            EXPECT_FALSE(QFileInfo::exists(now.installDirectory + QStringLiteral("/lib/old-only.txt")));
        }
        if (c.cancelAtFirstChunk) {
            // Ended long before the slow body could have arrived.
            EXPECT_GT(received, 0);
            // Half of the body is 2,097,152 bytes. Staying below it shows that the flag stopped
            // the transfer and that the rest was not read first.
            EXPECT_LT(received, slowBody.size() / 2);
        }
        EXPECT_LT(clock.elapsed(), 60'000);
        // Nothing left behind: no download, no extraction, no working folder beside the package.
        EXPECT_TRUE(treeOf(cache.scratchFolder(CacheFamily::clipEmbeddings)).isEmpty())
            << treeOf(cache.scratchFolder(CacheFamily::clipEmbeddings)).join(',').toStdString();
        // Hidden is asked for because AllEntries leaves out names that begin with a dot, and a
        // working folder could have such a name.
        EXPECT_EQ(QDir(library.store().packagesDirectory())
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{kId});
    }
}
