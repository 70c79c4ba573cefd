// The model manifest: parsing, the platform filter, names and wording, and fetching it from a
// real HTTP server on 127.0.0.1.
#include "SiteServer.h"
#include "TestEnv.h"

#include "semantic/ModelManifest.h"
#include "tools/ToolLocator.h"
#include "update/WebAddresses.h"

#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// parseManifestJson() takes a parsed value, so these tests deal with types and defaults. Raw text
// is left to parseManifestBody(). A typing error in a literal throws and fails the test.
nlohmann::json parse(const char* text)
{
    return nlohmann::json::parse(text);
}

// Returns the message so that it can be compared directly; a call that does not throw gives "<no
// error>". Exceptions other than VizeruError pass through.
QString errorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const VizeruError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(ModelManifestTest, PackagesTakeDefaultsAndLenientIntegers)
{
    // The numbers show the rounding: 12.5 gives 13 and -2.5 gives -3, while rounding halves to
    // even would give 12 and -2. 511.5 gives 512 either way. A string counts if all of it is a
    // number, so "1234" is taken, but "12a" and true leave the dimension unset instead of raising
    // an error.
    const ModelManifest m = parseManifestJson(parse(R"({"packages":[
        {},
        {"id":"x","version":"2.0","platform":"linux","arch":"arm64","download_url":"https://h/x.zip",
         "sha256":"ABCDEF","size_bytes":"1234","entry_path":"lib/a.mjs","model_name":"X model",
         "model_repo":"Me/x","embedding_dimension":511.5,"license_name":"MIT","license_url":"https://l"},
        {"size_bytes":12.5,"embedding_dimension":"12a"},
        {"size_bytes":-2.5,"embedding_dimension":true}
    ]})"));
    ASSERT_EQ(m.packages.size(), 4);
    EXPECT_EQ(m.packages[0].id, "clip-package");
    EXPECT_EQ(m.packages[0].version, "0.0.0");
    EXPECT_EQ(m.packages[0].sizeBytes, 0);
    EXPECT_FALSE(m.packages[0].modelName);
    const ModelPackage& x = m.packages[1];
    EXPECT_EQ(x.sha256, "abcdef");
    EXPECT_EQ(x.sizeBytes, 1234);
    EXPECT_EQ(x.embeddingDimension, 512); // halves away from zero
    EXPECT_EQ(x.modelRepo, "Me/x");
    EXPECT_EQ(x.licenseUrl, "https://l");
    EXPECT_EQ(m.packages[2].sizeBytes, 13);
    EXPECT_FALSE(m.packages[2].embeddingDimension);
    EXPECT_EQ(m.packages[3].sizeBytes, -3);
    EXPECT_FALSE(m.packages[3].embeddingDimension);
}

TEST(ModelManifestTest, WrongTypesRejectTheWholeManifest)
{
    // Text fields are strict where the integer fields are lenient. One bad entry rejects the good
    // ones beside it, as the second row shows, and null is a wrong type even for model_name, which
    // may be left out.
    const char* bad[] = {
        R"({"packages":[{"id":5}]})",
        R"({"packages":[{"id":"ok"},{"sha256":["a"]}]})",
        R"({"packages":[7]})",
        R"({"published_at":1,"packages":[]})",
        R"({"packages":[{"model_name":null}]})",
    };
    for (const char* text : bad)
        EXPECT_THROW(parseManifestJson(parse(text)), ManifestTypeError) << text;
    // Missing or non-array package lists are simply empty.
    EXPECT_TRUE(parseManifestJson(parse(R"({})")).packages.isEmpty());
    EXPECT_TRUE(parseManifestJson(parse(R"({"packages":{"id":"x"}})")).packages.isEmpty());
}

TEST(ModelManifestTest, BodyChecksGiveTheirTexts)
{
    struct Case
    {
        const char* body;
        const char* mediaType;
        const char* message;
    };
    // The order of the checks shows in the rows: HTML is recognised by its content even under a
    // JSON type, and by its media type even when the body is valid JSON. Parsing comes after that,
    // and the test for an object last. An empty media type is accepted.
    const Case cases[] = {
        {"  \n ", "application/json", "CLIP manifest response is empty."},
        {"<!doctype html><html></html>", "application/json",
         "CLIP manifest URL returned HTML instead of JSON."},
        {"{\"packages\":[]}", "text/html", "CLIP manifest URL returned HTML instead of JSON."},
        {"{\"packages\":", "application/json", "CLIP manifest contains invalid JSON."},
        {"[1,2]", "application/json", "CLIP manifest is not a JSON object."},
        {"\"text\"", "", "CLIP manifest is not a JSON object."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { parseManifestBody(c.body, QString::fromLatin1(c.mediaType)); }), c.message)
            << c.body;
    EXPECT_EQ(parseManifestBody("{\"packages\":[{\"id\":\"a\"}]}", {}).packages.size(), 1);
}

TEST(ModelManifestTest, ErrorWordingInBothLanguages)
{
    struct Case
    {
        const char* error;
        const char* en;
        const char* zh;
    };
    // A leading "Exception:" is removed together with the spaces after it. Parser errors about an
    // unexpected character are reported as HTML, with or without "FormatException". A text without
    // a translation, like the last one, stays the same in both languages.
    const Case cases[] = {
        {"Exception: CLIP manifest URL returned HTML instead of JSON.",
         "Model manifest URL returned HTML instead of JSON.", "模型清单地址返回的是网页而不是 JSON。"},
        {"FormatException: Unexpected character (at character 1)",
         "Model manifest URL returned HTML instead of JSON.", "模型清单地址返回的是网页而不是 JSON。"},
        {"Exception: Unexpected character", "Model manifest URL returned HTML instead of JSON.",
         "模型清单地址返回的是网页而不是 JSON。"},
        {"CLIP manifest contains invalid JSON.", "Model manifest contains invalid JSON.",
         "模型清单内容不是有效的 JSON。"},
        {"Exception:   CLIP manifest request failed with status 404.",
         "CLIP manifest request failed with status 404.", "CLIP manifest request failed with status 404."},
    };
    for (const Case& c : cases) {
        const QString error = QString::fromUtf8(c.error);
        EXPECT_EQ(manifestErrorMessage(error, true), QString::fromUtf8(c.en)) << c.error;
        EXPECT_EQ(manifestErrorMessage(error, false), QString::fromUtf8(c.zh)) << c.error;
    }
}

TEST(ModelManifestTest, VersionOrderLabelsRepositoriesAndDisplayForms)
{
    // Parts are compared as numbers: 10 is newer than 9, though it sorts before it as text. A
    // missing part counts as zero, so 1.2 equals 1.2.0, and a fourth part is ignored.
    EXPECT_TRUE(isNewerVersion("1.10.0", "1.9.9"));
    EXPECT_FALSE(isNewerVersion("1.2", "1.2.0"));
    EXPECT_TRUE(isNewerVersion("2.0.0-beta", "1.9"));
    EXPECT_FALSE(isNewerVersion("1.0.0.9", "1.0.0"));

    ModelPackage published;
    published.modelName = QStringLiteral("Published name");
    InstalledModelPackage installed;
    installed.modelName = QStringLiteral("Installed name");
    // A known id has a fixed label that wins over both names. For other ids the published name
    // comes first, then the installed one, then the id itself.
    EXPECT_EQ(modelLabel("clip-vit-base-patch32", &published, &installed, true), "Fast");
    EXPECT_EQ(modelLabel("clip-vit-base-patch16", nullptr, nullptr, false), "均衡");
    EXPECT_EQ(modelLabel("clip-vit-large-patch14", nullptr, nullptr, true), "Accurate");
    EXPECT_EQ(modelLabel("custom", &published, &installed, true), "Published name");
    EXPECT_EQ(modelLabel("custom", nullptr, &installed, false), "Installed name");
    EXPECT_EQ(modelLabel("custom", nullptr, nullptr, true), "custom");

    // A given repository wins after trimming, and a blank one counts as none. An id that is not
    // known falls back to the patch32 repository.
    EXPECT_EQ(modelRepository("clip-vit-base-patch16", std::nullopt), "Xenova/clip-vit-base-patch16");
    EXPECT_EQ(modelRepository("clip-vit-base-patch16", QStringLiteral("  Me/repo ")), "Me/repo");
    EXPECT_EQ(modelRepository("custom", QStringLiteral("   ")), "Xenova/clip-vit-base-patch32");

    // Known names are matched without regard to case or outer spaces; unknown ones are shown as
    // they are.
    EXPECT_EQ(displayPlatform(" MacOS "), "macOS");
    EXPECT_EQ(displayPlatform("windows"), "Windows");
    EXPECT_EQ(displayPlatform("linux"), "Linux");
    EXPECT_EQ(displayPlatform("beos"), "beos");
    EXPECT_EQ(displayArchitecture("arm64"), "ARM64");
    EXPECT_EQ(displayArchitecture("x86-64"), "x64");
    EXPECT_EQ(displayArchitecture("X86_64"), "x64");
    EXPECT_EQ(displayArchitecture("riscv"), "riscv");
}

TEST(ModelManifestTest, ThePlatformFilterKeepsThisMachinesPackagesInOrder)
{
    const QString here = hostArchitecture();
    // Picked to differ from this machine, so that "c" is a foreign package wherever the test runs.
    const QString other = here == QLatin1String("arm64") ? QStringLiteral("x86_64") : QStringLiteral("arm64");
    QList<ModelPackage> all;
    const auto add = [&](const char* id, const char* platform, const QString& arch) {
        ModelPackage p;
        p.id = QString::fromLatin1(id);
        p.platform = QString::fromLatin1(platform);
        p.arch = arch;
        all.append(p);
    };
    add("a", "linux", here);
    add("b", "macos", here);
    add("c", "linux", other);
    // The platform is compared with case, so "Linux" is dropped although displayPlatform() would
    // show it the same way.
    add("d", "Linux", here);
    add("e", "linux", here);
    const QList<ModelPackage> kept = filterForHost(all);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].id, "a");
    EXPECT_EQ(kept[1].id, "e");
}

TEST(ModelManifestFetchTest, ReadsTheManifestFromTheConfiguredSite)
{
    SiteServer server;
    server.set(
        QStringLiteral("/clip/clip-models.json"),
        {200, "application/json; charset=utf-8",
         manifestWith({packageObject("clip-vit-base-patch16", "https://h/p.zip", "AA", 10),
                       packageObject("other-arch", "https://h/q.zip", "BB", 10, "lib/x.mjs", "sparc")}),
         true, false});
    QList<ModelPackage> here;
    {
        // Holds for this block alone. The check after it relies on the variable being restored, so
        // that the built-in address is used again. The trailing slash must not lead to a double
        // one in the URL.
        const ScopedEnv site(kModelSiteEnv, (server.base() + QStringLiteral("/")).toUtf8());
        EXPECT_EQ(modelManifestUrl(), server.base() + QStringLiteral("/clip/clip-models.json"));
        here = packagesForThisHost();
    }
    // The sparc entry was in the manifest but is filtered out, so packagesForThisHost() joins
    // fetching, parsing and the host filter.
    ASSERT_EQ(here.size(), 1);
    EXPECT_EQ(here[0].id, "clip-vit-base-patch16");
    EXPECT_EQ(here[0].sha256, "aa");
    EXPECT_EQ(server.lastAccept(QStringLiteral("/clip/clip-models.json")), "application/json");
    EXPECT_EQ(modelManifestUrl(), QStringLiteral("https://vizeru.example.org/clip/clip-models.json"));
}

TEST(ModelManifestFetchTest, FailuresCarryTheirTexts)
{
    SiteServer server;
    const QString url = server.base() + QStringLiteral("/clip/clip-models.json");
    server.set(QStringLiteral("/clip/clip-models.json"), {404, "text/plain", "gone", true, false});
    EXPECT_EQ(errorOf([&] { fetchManifest(url); }), "CLIP manifest request failed with status 404.");
    // Replaces the answer for the same path. The status is 200 this time, so the error has to come
    // from the body check, as with a sign-in page.
    server.set(QStringLiteral("/clip/clip-models.json"),
               {200, "text/html", "<html>sign in</html>", true, false});
    const QString html = errorOf([&] { fetchManifest(url); });
    EXPECT_EQ(manifestErrorMessage(html, true), "Model manifest URL returned HTML instead of JSON.");
    // A body that ends with the connection (no length) is read whole.
    server.set(QStringLiteral("/clip/clip-models.json"),
               {200, "application/json", "{\"packages\":[{}]}", false, false});
    // The empty object still counts as one package, filled with defaults, so a size of 1 means
    // that the body was parsed.
    EXPECT_EQ(fetchManifest(url).packages.size(), 1);
    // Plain HTTP is for loopback hosts only.
    EXPECT_TRUE(errorOf([&] {
                    fetchManifest(QStringLiteral("http://example.org/clip/clip-models.json"));
                }).contains(QLatin1String("only HTTPS")));
}

TEST(ModelManifestFetchTest, ASilentServerRunsIntoTheResponseLimit)
{
    SiteServer server;
    // The last switch makes the server accept the request and send nothing.
    server.set(QStringLiteral("/clip/clip-models.json"), {200, "application/json", "{}", true, true});
    ManifestLimits limits;
    // A short limit keeps the test quick; the other limits keep their defaults. Only the start of
    // the message is compared.
    limits.responseMs = 300;
    const QString error =
        errorOf([&] { fetchManifest(server.base() + QStringLiteral("/clip/clip-models.json"), limits); });
    EXPECT_TRUE(error.startsWith(QLatin1String("No response within"))) << error.toStdString();
}
