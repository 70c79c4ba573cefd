// The update check against a real HTTP server on 127.0.0.1: what is offered, what is not,
// and which failures are logged.
#include "LogCapture.h"
#include "ManifestServer.h"
#include "TestEnv.h"

#include "update/UpdateChecker.h"
#include "update/UpdateInfo.h"
#include "update/WebAddresses.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

// The flag is separate from the info because an empty info is itself an answer: there is nothing
// to offer.
struct Outcome
{
    bool answered = false;
    std::optional<UpdateInfo> info;
};

// Runs one check until it answers, spinning the event loop that an in-process server needs as
// well. The callback refers to locals of this function, so it is valid only until the return.
// After 20 seconds without an answer the expectation fails and the outcome comes back with
// answered still false.
Outcome runCheck(const QString& url, UpdateChecker::Limits limits = {})
{
    UpdateChecker checker(url);
    checker.setLimits(limits);
    Outcome outcome;
    checker.check([&](std::optional<UpdateInfo> info) {
        EXPECT_FALSE(outcome.answered) << "answered twice";
        outcome.answered = true;
        outcome.info = std::move(info);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.answered; }, 20000));
    return outcome;
}

} // namespace

TEST(VersionOrderTest, ComparesThreeNumericParts)
{
    struct Case
    {
        const char* remote;
        bool newer;
    };
    const Case cases[] = {
        {"10.0.8", true},       {"10.1", true},    {"11", true},       {"10.x.9", true},
        {"10.0.7.5", false},    {"10.0.7", false}, {"10.0.6", false},  {"9.99.99", false},
        {" 10 . 0 . 8 ", true}, {"+10.0.8", true}, {"10.-1.9", false}, {"abc", false},
        {"10.0.70", true},      {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNewerVersion(QString::fromLatin1(c.remote), QStringLiteral("10.0.7")), c.newer)
            << c.remote;
}

TEST(UpdateInfoTest, ParsesTheFourKeysAndRefusesWrongTypes)
{
    // One input covers absent notes (English), present but empty notes (Chinese) and an unknown
    // key, whose number must not cause a type error.
    const UpdateInfo info = parseUpdateInfo(nlohmann::json::parse(
        R"({"version": "V10.0.8", "download_url": "https://x", "release_notes_zh": "", "other": 5})"));
    EXPECT_EQ(info.version, QStringLiteral("10.0.8"));
    EXPECT_EQ(info.downloadUrl, QStringLiteral("https://x"));
    EXPECT_FALSE(info.releaseNotesEn.has_value());
    // An optional equals a QString only when it holds a value, so this also proves that the empty
    // notes count as present.
    EXPECT_EQ(info.releaseNotesZh, QString());
    // Only one leading V goes.
    EXPECT_EQ(parseUpdateInfo(nlohmann::json::parse(R"({"version": "vV2"})")).version, QStringLiteral("V2"));
    // A null is accepted and gives an empty version, whereas a number or an array throws.
    EXPECT_EQ(parseUpdateInfo(nlohmann::json::parse(R"({"version": null})")).version, QString());
    EXPECT_ANY_THROW(parseUpdateInfo(nlohmann::json::parse(R"({"version": 10})")));
    EXPECT_ANY_THROW(parseUpdateInfo(nlohmann::json::parse(R"({"release_notes_en": ["a"]})")));
}

TEST(UpdateInfoTest, NotesFallBackToTheOtherLanguageOnlyWhenAbsent)
{
    UpdateInfo onlyZh;
    onlyZh.releaseNotesZh = QStringLiteral("修复");
    // Passing true asks for English first; with only Chinese notes set, both choices end at the
    // same text.
    EXPECT_EQ(onlyZh.releaseNotes(true), QStringLiteral("修复"));
    EXPECT_EQ(onlyZh.releaseNotes(false), QStringLiteral("修复"));
    UpdateInfo emptyEn;
    emptyEn.releaseNotesEn = QString();
    emptyEn.releaseNotesZh = QStringLiteral("修复");
    EXPECT_EQ(emptyEn.releaseNotes(true), QString()); // empty counts as present
    EXPECT_FALSE(UpdateInfo{}.releaseNotes(false).has_value());
}

TEST(WebAddressTest, HttpsAnywhereAndPlainHttpOnlyOnLoopback)
{
    struct Case
    {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"https://vizeru.example.org", true},
        {"https://10.0.0.1:8443/x", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost/update.json", true},
        {"http://[::1]:9000", true},
        {"http://127.5.5.5", true},
        {"http://127.1/x", true},
        {"http://2130706433/", true},
        {"http://[::ffff:127.0.0.1]/", true},
        {"http://LOCALHOST/", true},
        {"http://[::ffff:10.0.0.1]/", false},
        {"http://[::127.0.0.1]/", false},
        {"http://128.0.0.1", false},
        {"http://127.0.0.1.example.org", false},
        {"http://example.org", false},
        {"http://10.0.0.1", false},
        {"ftp://127.0.0.1", false},
        {"not a url", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!webAddressProblem(QString::fromLatin1(c.address)).has_value(), c.allowed) << c.address;
}

TEST(WebAddressTest, ManifestFollowsTheProductSiteUnlessOverridden)
{
    {
        const ScopedEnv noManifest(kUpdateManifestEnv, std::nullopt);
        // The site ends in a slash, yet the expected manifest address has just one before
        // update.json.
        const ScopedEnv site(kProductSiteEnv, QByteArray("http://127.0.0.1:4321/"));
        EXPECT_EQ(updateManifestUrl(), QStringLiteral("http://127.0.0.1:4321/update.json"));
        // Set while the site override is still in place, to show that the manifest variable wins
        // over it.
        const ScopedEnv manifest(kUpdateManifestEnv, QByteArray("http://127.0.0.1:9/m.json"));
        EXPECT_EQ(updateManifestUrl(), QStringLiteral("http://127.0.0.1:9/m.json"));
    }
    const ScopedEnv noManifest(kUpdateManifestEnv, std::nullopt);
    const ScopedEnv noSite(kProductSiteEnv, std::nullopt);
    EXPECT_EQ(updateManifestUrl(), QStringLiteral("https://vizeru.example.org/update.json"));
    EXPECT_EQ(publisherSiteUrl(), QStringLiteral("https://vantrel.example.org"));
}

TEST(UpdateCheckerTest, AnswersFromTheServedManifest)
{
    struct Case
    {
        const char* name;
        int status;
        QByteArray body;
        const char* offeredVersion; // nullptr: nothing offered
        bool logged;
    };
    // The version rows hold only while the version compared against is at least 10.0.7 and below
    // 10.0.8. Most refused rows carry 99, so a body used by mistake would show up as an offer.
    // HTTP error statuses stay out of the log; a 200 answer with an unusable body is logged.
    const Case cases[] = {
        {"newer with a capital V", 200, R"({"version": "V10.0.8", "download_url": "https://d"})", "10.0.8",
         false},
        {"minor padded", 200, R"({"version": "10.1"})", "10.1", false},
        {"fourth part ignored", 200, R"({"version": "10.0.7.5"})", nullptr, false},
        {"older", 200, R"({"version": "10.0.6"})", nullptr, false},
        {"major only", 200, R"({"version": "11"})", "11", false},
        {"empty version", 200, R"({"version": ""})", nullptr, false},
        {"no version", 200, R"({"download_url": "https://d"})", nullptr, false},
        {"not found", 404, R"({"version": "99"})", nullptr, false},
        {"server error", 500, R"({"version": "99"})", nullptr, false},
        {"array body", 200, R"([{"version": "99"}])", nullptr, true},
        {"not JSON", 200, "version: 99", nullptr, true},
        {"invalid UTF-8", 200, "{\"version\": \"99\xff\"}", nullptr, true},
        {"version of the wrong type", 200, R"({"version": 99})", nullptr, true},
        {"notes of the wrong type", 200, R"({"version": "99", "release_notes_en": 1})", nullptr, true},
    };
    ManifestServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.status = c.status;
        server.body = c.body;
        // A new capture for each row keeps one row's failure message from satisfying the next.
        LogCapture log;
        const Outcome outcome = runCheck(server.manifestUrl());
        // Stops the test at the first unanswered row, which avoids waiting up to 20 seconds for
        // each later one.
        ASSERT_TRUE(outcome.answered);
        EXPECT_EQ(outcome.info.has_value(), c.offeredVersion != nullptr);
        // The expectation above does not stop the test on a mismatch, so both sides are checked
        // before they are used.
        if (outcome.info && c.offeredVersion) {
            EXPECT_EQ(outcome.info->version, QString::fromLatin1(c.offeredVersion));
        }
        EXPECT_EQ(log.contains(QStringLiteral("Update check failed: ")), c.logged);
        EXPECT_EQ(server.lastAccept, QByteArray("application/json"));
    }
    // The server is shared by the rows and its count adds up, so a retry after an error status
    // would make the total too high.
    EXPECT_EQ(server.hits, int(std::size(cases)));
}

TEST(UpdateCheckerTest, ConnectionFailuresAndTimeLimitsAreLoggedNotRaised)
{
    {
        // Nothing listens on the port of a server that is gone.
        QString url;
        {
            ManifestServer gone;
            url = gone.manifestUrl();
        }
        LogCapture log;
        EXPECT_FALSE(runCheck(url).info);
        EXPECT_TRUE(log.contains(QStringLiteral("Update check failed: ")));
    }
    {
        // The other stages get the whole ceiling of runCheck, so only the shortened one can
        // have ended the check; its message names the limit that ran out.
        SilentServer silent;
        LogCapture log;
        UpdateChecker::Limits limits;
        // 600'000 ms is ten minutes, far beyond the 20 seconds runCheck waits; the 300 ms response
        // limit appears in the message as 0.3 seconds.
        limits.connectMs = limits.bodyMs = 600'000;
        limits.responseMs = 300;
        const Outcome outcome = runCheck(silent.manifestUrl(), limits);
        EXPECT_TRUE(outcome.answered);
        EXPECT_FALSE(outcome.info);
        EXPECT_TRUE(log.contains(QStringLiteral("Update check failed: No response within 0.3 seconds.")))
            << log.lines().join('\n').toStdString();
    }
    {
        LogCapture log;
        // A plain HTTP address off loopback is refused, but the refusal still reaches the
        // callback, which runCheck insists on.
        EXPECT_FALSE(runCheck(QStringLiteral("http://updates.example.com/update.json")).info);
        EXPECT_TRUE(log.contains(QStringLiteral("Update check failed: only HTTPS addresses are allowed")));
    }
}

TEST(UpdateCheckerTest, NoAnswerAfterTheCheckerIsGone)
{
    SilentServer silent;
    bool answered = false;
    {
        UpdateChecker checker(silent.manifestUrl());
        checker.check([&](std::optional<UpdateInfo>) { answered = true; });
        // Lets the request get under way, so that the checker is destroyed in the middle of a
        // check.
        QTest::qWait(100);
    }
    // Gives events left over from the destruction a chance to run; the flag outlives the checker,
    // so a late callback would be recorded.
    QTest::qWait(100);
    EXPECT_FALSE(answered);
}
