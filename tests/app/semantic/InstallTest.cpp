// Installing model packages from a real HTTP server on 127.0.0.1: the checks before the
// download, size and checksum, unpacking (hostile archives refused with nothing written
// outside), root and entry detection, completeness, preparation, the record, listing,
// deletion and the moves of older layouts.
#include "SiteServer.h"
#include "TestEnv.h"

#include "cache/AnalysisCache.h"
#include "semantic/ModelStore.h"
#include "semantic/PackageArchive.h"
#include "tools/ToolLocator.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

const QString kId = QStringLiteral("clip-vit-base-patch32");

// GoogleTest builds a new fixture for each TEST_F, so every test starts with its own home, server
// and store and cannot see what another one installed. The usual path is serve() to publish a zip,
// then installPackage() or installError(), then a look at the disk through treeOf() and at the
// listing.
class InstallTest : public ::testing::Test
{
protected:
    // The order of these members matters: the cache is built from home.cacheRoot(), so home has to
    // come first. Destruction runs backwards, so the store goes away before the tools and the
    // cache it was built with.
    ScopedHome home;
    // Stays empty unless a test puts native libraries below it, which the first test does before
    // it installs.
    QTemporaryDir toolsBase;
    AnalysisCache cache{nullptr, home.cacheRoot()};
    std::unique_ptr<ToolLocator> tools;
    std::unique_ptr<ModelStore> store;
    SiteServer server;

    void SetUp() override
    {
        tools = std::make_unique<ToolLocator>(QStringList{toolsBase.path()});
        store = std::make_unique<ModelStore>(cache, tools.get());
    }

    // Downloads and extraction folders live here. The tests expect it to be empty after an
    // install, whether that succeeded or failed.
    QString tempDir() { return cache.scratchFolder(CacheFamily::clipEmbeddings); }

    // Serves bytes at /p/<name> and returns the manifest entry for them.
    ModelPackage serve(const QString& name, const QByteArray& zip, const QString& id = kId)
    {
        // After the body come two switches. The manifest tests below turn the first off for a body
        // without a length and the second on for a server that never answers. A package needs the
        // plain case, true and false.
        server.set(QStringLiteral("/p/") + name, {200, "application/zip", zip, true, false});
        ModelPackage p;
        // The entry describes the served bytes exactly and fits the machine running the test. A
        // test then spoils a single field and knows that the refusal comes from that field.
        p.id = id;
        p.version = QStringLiteral("1.0.0");
        p.platform = QStringLiteral("linux");
        p.arch = hostArchitecture();
        p.downloadUrl = server.base() + QStringLiteral("/p/") + name;
        p.sha256 = sha256Hex(zip);
        p.sizeBytes = zip.size();
        p.entryPath = QStringLiteral("lib/clip-video-match.mjs");
        return p;
    }

    // Turns both outcomes into one string, so that a success shows up as "<installed>" in a failed
    // comparison. Exceptions other than VizeruError are not caught and fail the test.
    QString installError(const ModelPackage& p)
    {
        try {
            store->installPackage(p);
        } catch (const VizeruError& e) {
            return e.message();
        }
        return QStringLiteral("<installed>");
    }
};

} // namespace

TEST_F(InstallTest, ABuiltPackageInstallsWithItsRecordAndPreparation)
{
    // The application's own native copy, which the package's binding must end up linked to.
    const QString native = toolsBase.path() + QStringLiteral("/tools/clip/linux/") + hostArchitecture() +
                           QStringLiteral("/onnx-native");
    // The contents do not matter, as the links are later compared by their target path. The files
    // have to exist before the install, because preparation is part of it.
    writeFile(native + QStringLiteral("/onnxruntime_binding.node"), "application copy");
    writeFile(native + QStringLiteral("/libonnxruntime.so.1"), "application library");

    const BuiltPackage& built = testPackage();
    ModelPackage entry = serve(QStringLiteral("pkg.zip"), built.zip);
    // These two optional fields are set because the record's pattern below expects model_repo and
    // embedding_dimension.
    entry.modelRepo = QStringLiteral("Xenova/clip-vit-base-patch32");
    entry.embeddingDimension = 512;
    QList<std::pair<qint64, std::optional<qint64>>> progress;
    const InstalledModelPackage record =
        store->installPackage(entry, [&](qint64 received, std::optional<qint64> total) {
            progress.append({received, total});
        });

    // Has to be an ASSERT: last() on an empty list is not allowed, so the test must stop here if
    // no progress was reported.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().first, built.size);
    EXPECT_EQ(progress.last().second, built.size);
    // Strictly greater: a callback that repeats the same byte count fails as well as one that goes
    // backwards.
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i].first, progress[i - 1].first);

    const QString packageDir = store->packageDirectory(kId);
    EXPECT_EQ(record.installDirectory, packageDir + QStringLiteral("/current"));
    EXPECT_EQ(record.entryPath, "lib/clip-video-match.mjs");
    const QString current = record.installDirectory;
    EXPECT_TRUE(QFileInfo(current + QStringLiteral("/lib/clip-video-match.mjs")).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(current + QStringLiteral("/model-cache/Xenova/clip-vit-base-patch32/onnx/"
                                                           "vision_model_quantized.onnx")));
    // Native libraries now point at the application's copies.
    const QString binding = current + QStringLiteral("/node_modules/onnxruntime-node/bin/napi-v6/linux/x64/");
    // The binding path above is fixed to the x64 folder, so on another architecture there is
    // nothing to compare and the link check is skipped.
    if (hostArchitecture() == QLatin1String("x86_64")) {
        // symLinkTarget() gives an empty string for a regular file, so this also proves that the
        // packaged binding was replaced by a link and not by a copy.
        EXPECT_EQ(QFileInfo(binding + QStringLiteral("onnxruntime_binding.node")).symLinkTarget(),
                  native + QStringLiteral("/onnxruntime_binding.node"));
        EXPECT_EQ(QFileInfo(binding + QStringLiteral("libonnxruntime.so.1")).symLinkTarget(),
                  native + QStringLiteral("/libonnxruntime.so.1"));
    }

    // The record: compact, keys in order, local time with microseconds.
    const QByteArray json = readFile(packageDir + QStringLiteral("/installed.json"));
    EXPECT_FALSE(json.contains('\n'));
    // Anchored at both ends, so an extra key fails the match too. After installed_at comes the
    // closing brace: a downloaded package carries no installed_from, unlike one installed from a
    // file. The time has six decimals and no zone suffix.
    const QRegularExpression shape(QStringLiteral(
        R"(^\{"id":"clip-vit-base-patch32","version":"1\.0\.0","platform":"linux","arch":"[a-z0-9_]+",)"
        R"("entry_path":"lib/clip-video-match\.mjs","sha256":"[0-9a-f]{64}","size_bytes":\d+,)"
        R"("model_repo":"Xenova/clip-vit-base-patch32","embedding_dimension":512,)"
        R"("installed_at":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}"\}$)"));
    EXPECT_TRUE(shape.match(QString::fromUtf8(json)).hasMatch()) << json.toStdString();

    const QList<InstalledModelPackage> listed = store->listInstalledPackages();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].id, kId);
    EXPECT_EQ(listed[0].sha256, built.sha256);
    ASSERT_TRUE(listed[0].installedAt);
    // Two minutes leave room for a slow machine. They are still far less than a zone offset, so a
    // local time read back as UTC would fail here on a machine outside UTC.
    EXPECT_LE(std::abs(listed[0].installedAt->secsTo(QDateTime::currentDateTime())), 120);

    // Download and extraction folder are gone.
    EXPECT_TRUE(treeOf(tempDir()).isEmpty()) << treeOf(tempDir()).join(',').toStdString();

    // Deleting takes the whole package folder, the record and current together, so the listing has
    // nothing left to find.
    store->deletePackage(kId);
    EXPECT_FALSE(QFileInfo::exists(packageDir));
    EXPECT_TRUE(store->listInstalledPackages().isEmpty());
}

TEST_F(InstallTest, ChecksBeforeTheDownloadLeaveTheDiskAlone)
{
    // The archive itself is good, so what stops each install is the edited entry and not the
    // content.
    const QByteArray zip = makeZip(minimalPackageEntries(QString()));
    struct Case
    {
        std::function<void(ModelPackage&)> edit;
        const char* message; // empty: only the start is fixed
    };
    // The rows with a text fix the exact wording. The others cover ids that would leave or split
    // the package folder, entry paths that are absolute or climb out, and plain HTTP to a host
    // that is not loopback.
    const Case cases[] = {
        {[](ModelPackage& p) { p.platform = QStringLiteral("macos"); },
         "CLIP package platform mismatch. Expected linux/%1, got macos/%1."},
        {[](ModelPackage& p) { p.arch = QStringLiteral("sparc"); },
         "CLIP package platform mismatch. Expected linux/%1, got linux/sparc."},
        {[](ModelPackage& p) { p.downloadUrl.clear(); }, "CLIP package download URL is empty."},
        {[](ModelPackage& p) { p.entryPath.clear(); }, "CLIP package entry path is empty."},
        {[](ModelPackage& p) { p.id = QStringLiteral(".."); }, ""},
        {[](ModelPackage& p) { p.id = QStringLiteral("a/b"); }, ""},
        {[](ModelPackage& p) { p.id = QStringLiteral("a\\b"); }, ""},
        {[](ModelPackage& p) { p.entryPath = QStringLiteral("/etc/passwd"); }, ""},
        {[](ModelPackage& p) { p.entryPath = QStringLiteral("lib/../../x.mjs"); }, ""},
        {[](ModelPackage& p) { p.downloadUrl = QStringLiteral("http://example.org/p.zip"); }, ""},
    };
    for (const Case& c : cases) {
        // A new entry for each round, so an edit from one case does not carry over to the next.
        ModelPackage p = serve(QStringLiteral("ok.zip"), zip);
        c.edit(p);
        const QString error = installError(p);
        // The first text names the architecture twice, and arg() replaces both %1 at once. Texts
        // without the marker skip arg(), which would otherwise print a warning.
        QString expected = QString::fromLatin1(c.message);
        if (expected.contains(QLatin1String("%1")))
            expected = expected.arg(hostArchitecture());
        if (*c.message)
            EXPECT_EQ(error, expected);
        else
            EXPECT_NE(error, "<installed>") << p.id.toStdString() << " " << p.entryPath.toStdString();
        EXPECT_TRUE(treeOf(tempDir()).isEmpty());
    }
    // A count of zero shows that the refusals came before any request, not after a download that
    // was thrown away.
    EXPECT_EQ(server.hits(QStringLiteral("/p/ok.zip")), 0);
    // Nothing was created for any of them: no package folder, no extraction folder.
    EXPECT_TRUE(treeOf(store->packagesDirectory()).isEmpty());
    EXPECT_TRUE(store->listInstalledPackages().isEmpty());
}

TEST_F(InstallTest, SizeAndChecksumAreVerifiedAfterTheDownload)
{
    const QByteArray zip = makeZip(minimalPackageEntries(QString()));
    ModelPackage wrongSize = serve(QStringLiteral("a.zip"), zip);
    // Off by a single byte, so a check with some tolerance would not pass. The checksum is still
    // right, which leaves the size as the one possible reason.
    wrongSize.sizeBytes = zip.size() + 1;
    EXPECT_EQ(installError(wrongSize),
              QStringLiteral("CLIP package size mismatch. Expected %1 bytes, got %2.")
                  .arg(zip.size() + 1)
                  .arg(zip.size()));

    ModelPackage wrongSum = serve(QStringLiteral("b.zip"), zip);
    // The size still matches, so this entry gets past the size check and fails at the digest.
    wrongSum.sha256 = sha256Hex("something else");
    EXPECT_EQ(installError(wrongSum), "CLIP package checksum verification failed.");

    // An entry without a digest is refused, not installed unchecked. The single hit below shows
    // that this is found out after the download, at the comparison.
    ModelPackage noSum = serve(QStringLiteral("c.zip"), zip);
    noSum.sha256.clear();
    EXPECT_EQ(installError(noSum), "CLIP package checksum verification failed.");
    EXPECT_EQ(server.hits(QStringLiteral("/p/c.zip")), 1);

    // Size 0 skips the size check; an upper-case digest still matches.
    ModelPackage unsized = serve(QStringLiteral("d.zip"), zip);
    unsized.sizeBytes = 0;
    // Manifest parsing lowers the digest, but this entry never went through it. The comparison
    // itself therefore has to ignore case.
    unsized.sha256 = unsized.sha256.toUpper();
    EXPECT_EQ(installError(unsized), "<installed>");

    ModelPackage missing = serve(QStringLiteral("e.zip"), zip);
    // Nothing was set for this path, so the server answers 404. Size and digest are right but
    // never come into play.
    missing.downloadUrl = server.base() + QStringLiteral("/p/nothing.zip");
    EXPECT_EQ(installError(missing), "CLIP package download failed with status 404.");
    EXPECT_TRUE(treeOf(tempDir()).isEmpty());
}

TEST_F(InstallTest, HostileArchivesAreRefusedWithNothingWrittenOutside)
{
    QTemporaryDir outside;
    const QString victim = outside.path() + QStringLiteral("/victim");
    // All four start as complete packages that would install. The entry added to each below is
    // thus the sole cause of the refusal.
    QList<std::pair<QString, QList<std::pair<QString, QByteArray>>>> archives = {
        {QStringLiteral("dotdot"), minimalPackageEntries(QString())},
        {QStringLiteral("absolute"), minimalPackageEntries(QString())},
        {QStringLiteral("symlink"), minimalPackageEntries(QString())},
        {QStringLiteral("relative-link"), minimalPackageEntries(QString())},
    };
    // The first ".." cancels lib, the others climb above the extraction folder, and victim then
    // leads down again from there. Looking at the first component alone would not catch this.
    archives[0].second.append({QStringLiteral("lib/../../../../../../../..") + victim, "x"});
    archives[1].second.append({victim, "x"});
    // The "@link" suffix asks makeZip for a symbolic link whose target is the entry's bytes. The
    // next entry then goes through that link: its name looks as if it stayed below lib, but it
    // would land in the outside folder.
    archives[2].second.append({QStringLiteral("lib/escape@link"), outside.path().toUtf8()});
    archives[2].second.append({QStringLiteral("lib/escape/victim"), "x"});
    // From lib, the first ".." reaches the package root and the other two go above it. No file is
    // written through this link, so the link alone has to be enough for a refusal.
    archives[3].second.append({QStringLiteral("lib/up@link"), "../../.."});

    for (const auto& [name, entries] : archives) {
        const QByteArray zip = makeZip(entries);
        const ModelPackage p = serve(name + QStringLiteral(".zip"), zip);
        const QString error = installError(p);
        // Only the start is compared, since the rest depends on the archive. It also tells a
        // refusal apart from a download or completeness error.
        EXPECT_TRUE(error.startsWith(QLatin1String("CLIP package refused:")))
            << name.toStdString() << ": " << error.toStdString();
        EXPECT_TRUE(treeOf(outside.path()).isEmpty()) << name.toStdString();
        EXPECT_TRUE(treeOf(tempDir()).isEmpty()) << name.toStdString();
        EXPECT_TRUE(store->listInstalledPackages().isEmpty());
    }

    // The fallback extractor refuses on its own as well.
    QTemporaryDir target;
    const QString zipPath = target.path() + QStringLiteral("/a.zip");
    writeFile(zipPath, makeZip(archives[2].second));
    QDir().mkpath(target.path() + QStringLiteral("/out"));
    // Called directly, without the store's checks in front of it. A value in the result is the
    // error text, so has_value() means the archive was refused.
    EXPECT_TRUE(unzipWithLibarchive(zipPath, target.path() + QStringLiteral("/out")).has_value());
    EXPECT_TRUE(treeOf(outside.path()).isEmpty());
}

TEST(PackageLinks, ALinkResolvesFromItsOwnFolder)
{
    // Resolved from the link itself instead of its folder, a link could climb exactly as many
    // levels as its own depth; these sit right at that edge.
    struct Case
    {
        const char* link;
        const char* target;
        bool refused;
    };
    // For lib/up the folder is lib, so "../.." goes to the root and then one above: refused.
    // Counted from lib/up itself it would end at the root and wrongly pass. For lib/deep/ok,
    // "../../top" ends at top in the root, which is allowed.
    const Case cases[] = {
        {"lib/up", "../..", true},           {"top", "..", true},
        {"lib/deep/up", "../../..", true},   {"lib/ok", "../lib/x", false},
        {"lib/deep/ok", "../../top", false}, {"lib/here", ".", false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        QList<std::pair<QString, QByteArray>> entries = minimalPackageEntries(QString());
        // The link is added to an otherwise good package, so a problem found can only be about the
        // link.
        entries.append({QString::fromLatin1(c.link) + QStringLiteral("@link"), QByteArray(c.target)});
        const QString zip = dir.filePath(QStringLiteral("links.zip"));
        writeFile(zip, makeZip(entries));
        // Reads the archive without unpacking it. An empty result means that no entry leaves the
        // package.
        const std::optional<QString> problem = archiveEscapeProblem(zip);
        EXPECT_EQ(problem.has_value(), c.refused)
            << problem.value_or(QStringLiteral("(allowed)")).toStdString();
    }
}

TEST_F(InstallTest, RootAndEntryPathAreFound)
{
    struct Case
    {
        QString prefix;
        QString entryPath;
        QString resolved;
    };
    // The last two rows give an entry path that does not exist in the package. The file is then
    // found by its name alone, a backslash counts as a separator, and the record gets the real
    // path below lib.
    const Case cases[] = {
        {QStringLiteral("pkg-1.2/"), QStringLiteral("lib/clip-video-match.mjs"),
         QStringLiteral("lib/clip-video-match.mjs")},
        // A single top-level "lib" is the package itself, not a wrapper.
        {QString(), QStringLiteral("lib/clip-video-match.mjs"), QStringLiteral("lib/clip-video-match.mjs")},
        {QStringLiteral("wrap/"), QStringLiteral("clip-video-match.mjs"),
         QStringLiteral("lib/clip-video-match.mjs")},
        {QStringLiteral("wrap/"), QStringLiteral("x\\clip-video-match.mjs"),
         QStringLiteral("lib/clip-video-match.mjs")},
    };
    // Gives each case its own address, r0.zip, r1.zip and so on.
    int n = 0;
    for (const Case& c : cases) {
        QList<std::pair<QString, QByteArray>> entries = minimalPackageEntries(c.prefix);
        if (c.prefix.isEmpty())
            entries = {entries[0]}; // only lib/: the completeness check then fails, but after the root
        ModelPackage p = serve(QStringLiteral("r%1.zip").arg(n++), makeZip(entries));
        p.entryPath = c.entryPath;
        if (c.prefix.isEmpty()) {
            // "Top-level entries: lib" is the proof for this case. Had lib been taken for a
            // wrapper, the root would lie inside it and the list would name the script instead.
            EXPECT_EQ(
                installError(p),
                "CLIP package extraction is incomplete. Missing model-cache/Xenova/clip-vit-base-patch32/"
                "config.json, model-cache/Xenova/clip-vit-base-patch32/onnx/vision_model_quantized.onnx. "
                "Top-level entries: lib.");
            continue;
        }
        // All cases share one id, so each install here also replaces the one before it.
        const InstalledModelPackage r = store->installPackage(p);
        EXPECT_EQ(r.entryPath, c.resolved) << c.entryPath.toStdString();
        EXPECT_TRUE(QFileInfo::exists(r.installDirectory + QStringLiteral("/model-cache")));
    }

    // Two files of the entry's name and no full match.
    QList<std::pair<QString, QByteArray>> twice = minimalPackageEntries(QStringLiteral("w/"));
    // Neither path is c/run.mjs and both have its file name, so there is no single candidate. The
    // install has to fail rather than pick one. The message lists the entries below the wrapper w,
    // in sorted order.
    twice.append({QStringLiteral("w/a/run.mjs"), "1"});
    twice.append({QStringLiteral("w/b/run.mjs"), "2"});
    ModelPackage p = serve(QStringLiteral("twice.zip"), makeZip(twice));
    p.entryPath = QStringLiteral("c/run.mjs");
    EXPECT_EQ(installError(p),
              "CLIP package is missing c/run.mjs after extraction. Top-level entries: a, b, lib, "
              "model-cache, node_modules.");
}

TEST_F(InstallTest, AnIncompletePackageNamesWhatIsMissing)
{
    QList<std::pair<QString, QByteArray>> entries = minimalPackageEntries(QStringLiteral("p/"));
    entries.removeAt(2); // the model
    ModelPackage p = serve(QStringLiteral("i.zip"), makeZip(entries));
    // config.json is still there and is not named, so the text lists the missing files and not the
    // whole set of required ones.
    EXPECT_EQ(installError(p), "CLIP package extraction is incomplete. Missing "
                               "model-cache/Xenova/clip-vit-base-patch32/onnx/vision_model_quantized.onnx. "
                               "Top-level entries: lib, model-cache, node_modules.");
    // Another repository named by the entry is looked for instead.
    ModelPackage other = serve(QStringLiteral("o.zip"),
                               makeZip(minimalPackageEntries(QStringLiteral("p/"), QStringLiteral("Me/m"))));
    // The id alone would lead to Xenova/clip-vit-base-patch32, which this archive does not
    // contain. Without this line the install would fail as incomplete.
    other.modelRepo = QStringLiteral("Me/m");
    EXPECT_EQ(installError(other), "<installed>");
}

TEST_F(InstallTest, AReinstallReplacesThePreviousInstallation)
{
    QList<std::pair<QString, QByteArray>> first = minimalPackageEntries(QString());
    // This file is in the first package alone. If the second install were unpacked over the first,
    // it would survive.
    first.append({QStringLiteral("lib/old-only.txt"), "old"});
    store->installPackage(serve(QStringLiteral("1.zip"), makeZip(first)));
    ModelPackage second = serve(QStringLiteral("2.zip"), makeZip(minimalPackageEntries(QString())));
    second.version = QStringLiteral("1.1.0");
    const InstalledModelPackage r = store->installPackage(second);
    EXPECT_FALSE(QFileInfo::exists(r.installDirectory + QStringLiteral("/lib/old-only.txt")));
    const QList<InstalledModelPackage> listed = store->listInstalledPackages();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].version, "1.1.0");
}

TEST_F(InstallTest, ListingSkipsIncompleteFoldersAndSorts)
{
    const QString packages = store->packagesDirectory();
    // Writes a folder as an install would leave it: record, current and, unless script is false,
    // an empty script. The folder name is free and differs from the id in several cases, since the
    // listing goes by the record.
    const auto put = [&](const QString& folder, const QByteArray& json, bool script = true) {
        writeFile(packages + QLatin1Char('/') + folder + QStringLiteral("/installed.json"), json);
        QDir().mkpath(packages + QLatin1Char('/') + folder + QStringLiteral("/current"));
        if (script)
            writeFile(packages + QLatin1Char('/') + folder +
                          QStringLiteral("/current/lib/clip-video-match.mjs"),
                      "");
    };
    put(QStringLiteral("zeta"), R"({"id":"zeta","entry_path":"lib/clip-video-match.mjs"})");
    put(QStringLiteral("alpha"),
        R"({"id":"alpha","entry_path":"lib/clip-video-match.mjs","installed_at":"2026-01-02T00:00:00.000000"})");
    put(QStringLiteral("alpha2"),
        R"({"id":"alpha","entry_path":"lib/clip-video-match.mjs","installed_at":"2025-01-02T00:00:00.000000"})");
    // The script written by put() is lib/clip-video-match.mjs, not other.mjs. The folder is still
    // listed, so a stale entry path does not hide a package that has the usual script.
    put(QStringLiteral("large"), R"({"id":"clip-vit-large-patch14","entry_path":"other.mjs"})");
    // An unreadable time does not drop the package; it is listed without one, shown as "-" below.
    put(QStringLiteral("base"),
        R"({"id":"clip-vit-base-patch32","version":"2","entry_path":"lib/clip-video-match.mjs","installed_at":"garbage"})");
    // From here on nothing may be listed. Each record has one defect: an empty entry path, no
    // script, an unusable id, blank text, a JSON array, or a number as version.
    put(QStringLiteral("noentry"), R"({"id":"noentry","entry_path":""})");
    put(QStringLiteral("noscript"), R"({"id":"noscript","entry_path":"lib/clip-video-match.mjs"})", false);
    put(QStringLiteral("dots"), R"({"id":"..","entry_path":"lib/clip-video-match.mjs"})");
    put(QStringLiteral("empty"), "  \n");
    put(QStringLiteral("array"), "[]");
    put(QStringLiteral("badtype"), R"({"id":"badtype","entry_path":"lib/clip-video-match.mjs","version":3})");
    // A lone 0xE9 byte is not valid UTF-8, so the record cannot be read as JSON.
    put(QStringLiteral("latin1"), "{\"id\":\"l\xe9\",\"entry_path\":\"lib/clip-video-match.mjs\"}");
    writeFile(packages + QStringLiteral("/nocurrent/installed.json"),
              R"({"id":"nocurrent","entry_path":"x"})");

    QStringList order;
    for (const InstalledModelPackage& p : store->listInstalledPackages())
        order.append(p.id + QLatin1Char('@') +
                     (p.installedAt ? p.installedAt->toString(Qt::ISODate) : QStringLiteral("-")));
    // The two known models come first, although "alpha" sorts before "clip". The others follow by
    // id, and equal ids by time with the oldest first, so 2025 stands before 2026.
    EXPECT_EQ(order, QStringList({"clip-vit-base-patch32@-", "clip-vit-large-patch14@-",
                                  "alpha@2025-01-02T00:00:00", "alpha@2026-01-02T00:00:00", "zeta@-"}));
}

TEST_F(InstallTest, OlderLayoutsMoveIntoTheModelsBase)
{
    const QString arch = hostArchitecture();
    // A package directory of an older version, under the cache root.
    const QString older = home.cacheRoot() + QStringLiteral("/models/clip/linux/") + arch;
    writeFile(older + QStringLiteral("/packages/clip-vit-base-patch16/installed.json"),
              R"({"id":"clip-vit-base-patch16","entry_path":"lib/clip-video-match.mjs"})");
    writeFile(older + QStringLiteral("/packages/clip-vit-base-patch16/current/lib/clip-video-match.mjs"), "");
    // Listing is what triggers the move; nothing else is called before the old folder is checked.
    const QList<InstalledModelPackage> moved = store->listInstalledPackages();
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0].id, "clip-vit-base-patch16");
    EXPECT_TRUE(
        moved[0].installDirectory.startsWith(home.dataHome() + QStringLiteral("/VantrelVizeruModels/")));
    EXPECT_FALSE(QFileInfo::exists(older));

    // The single-package layout: current and installed.json right in the models directory.
    const QString models = store->modelsDirectory();
    // Trimmed, the id is "../bad", which still holds a separator and cannot name a folder.
    writeFile(models + QStringLiteral("/installed.json"),
              R"({"id":" ../bad ","version":"0.9","entry_path":"lib/clip-video-match.mjs"})");
    writeFile(models + QStringLiteral("/current/lib/clip-video-match.mjs"), "");
    // The same store has already listed once, so the move must not be limited to the first call.
    const QList<InstalledModelPackage> both = store->listInstalledPackages();
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0].id, "clip-vit-base-patch32"); // an unusable id becomes the default
    EXPECT_EQ(both[0].version, "0.9");
    EXPECT_FALSE(QFileInfo::exists(models + QStringLiteral("/installed.json")));
    EXPECT_FALSE(QFileInfo::exists(models + QStringLiteral("/current")));
}

TEST_F(InstallTest, APackageFileInstallsWithTheChecksOfADownload)
{
    QTemporaryDir files;
    QTemporaryDir outside;
    // A package file comes without a manifest entry, so id and version have to be read from this
    // file inside the archive.
    const QByteArray packageJson = R"({"name":"clip-vit-base-patch16","version":"2.1.0"})";
    const auto zipFile = [&](const QString& name, QList<std::pair<QString, QByteArray>> entries) {
        const QString path = files.filePath(name);
        writeFile(path, makeZip(entries));
        return path;
    };
    QList<std::pair<QString, QByteArray>> escaping =
        minimalPackageEntries(QStringLiteral("p/"), QStringLiteral("Xenova/clip-vit-base-patch16"));
    escaping.append({QStringLiteral("p/package.json"), packageJson});
    escaping.append(
        {QStringLiteral("p/../../../../../../../..") + outside.path() + QStringLiteral("/victim"), "x"});
    // There is no model-cache here, so the expected repository can only follow from the name in
    // package.json. That is why the message names patch16 and not the default patch32.
    QList<std::pair<QString, QByteArray>> incomplete = {
        {QStringLiteral("p/package.json"), packageJson},
        {QStringLiteral("p/lib/clip-video-match.mjs"), "1"},
    };
    QList<std::pair<QString, QByteArray>> unnamed =
        minimalPackageEntries(QStringLiteral("p/"), QStringLiteral("Xenova/clip-vit-base-patch16"));
    // The name my-model does not lead to the repository Me/model, yet this package has to install.
    // The files under model-cache must therefore be accepted under a repository that the name does
    // not give.
    QList<std::pair<QString, QByteArray>> otherRepo =
        minimalPackageEntries(QStringLiteral("p/"), QStringLiteral("Me/model"));
    otherRepo.append({QStringLiteral("p/package.json"), R"({"name":"my-model","version":"0.3"})"});
    writeFile(files.filePath(QStringLiteral("empty.zip")), "");

    struct Case
    {
        QString path;
        const char* error; // nothing: installs
        QString id = {};
        QString version = {};
    };
    // The good files come first and the failing ones after them. The list at the end thus also
    // shows that a failure leaves earlier installs in place.
    const Case cases[] = {
        {testPackage().zipPath, nullptr, kId, QStringLiteral("1.0.0")},
        {zipFile(QStringLiteral("other.zip"), otherRepo), nullptr, QStringLiteral("my-model"),
         QStringLiteral("0.3")},
        {zipFile(QStringLiteral("escape.zip"), escaping), "CLIP package refused: entry '"},
        {zipFile(QStringLiteral("incomplete.zip"), incomplete),
         "CLIP package extraction is incomplete. Missing "
         "model-cache/Xenova/clip-vit-base-patch16/config.json, "
         "model-cache/Xenova/clip-vit-base-patch16/onnx/vision_model_quantized.onnx. Top-level entries: lib, "
         "package.json."},
        {zipFile(QStringLiteral("unnamed.zip"), unnamed), "CLIP package file does not name its model"},
        {files.filePath(QStringLiteral("empty.zip")), "CLIP package file size 0 bytes is outside"},
        {files.filePath(QStringLiteral("missing.zip")), "CLIP package file not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString error;
        std::optional<InstalledModelPackage> record;
        try {
            record = store->installPackageFile(c.path);
        } catch (const VizeruError& e) {
            error = e.message();
        }
        // Checked before the outcome is looked at, so it holds for installs and refusals alike.
        EXPECT_TRUE(treeOf(tempDir()).isEmpty()) << treeOf(tempDir()).join(',').toStdString();
        EXPECT_TRUE(treeOf(outside.path()).isEmpty());
        if (c.error) {
            EXPECT_TRUE(error.startsWith(QLatin1String(c.error))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(record) << error.toStdString();
        EXPECT_EQ(record->id, c.id);
        EXPECT_EQ(record->version, c.version);
        EXPECT_TRUE(record->installedFromFile);
        // No digest was given for a file, so the record has to hold the one computed from the file
        // itself.
        EXPECT_EQ(record->sha256, sha256Hex(readFile(c.path)));
        EXPECT_TRUE(readFile(store->packageDirectory(c.id) + QStringLiteral("/installed.json"))
                        .endsWith(R"(,"installed_from":"file"})"));
    }
    // The two good ones, listed as installed from a file; the failures added nothing.
    QStringList listed;
    for (const InstalledModelPackage& p : store->listInstalledPackages())
        listed.append(p.id + (p.installedFromFile ? QStringLiteral(" (file)") : QString()));
    EXPECT_EQ(listed, QStringList({"clip-vit-base-patch32 (file)", "my-model (file)"}));
}
