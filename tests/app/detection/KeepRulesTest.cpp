// Which copy of each group is kept: the rules in order, the first that tells two files apart
// deciding; reference copies are never marked, and a group of them alone offers nothing to do.
// Over real files: the command line keeps and marks the same way after reading each file's facts.
#include "../audio/AudioClips.h"
#include "DetectionHarness.h"
#include "TestEnv.h"

#include "detection/KeepRules.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace vizeru;
using namespace vizeru::test;

namespace {

struct Copy
{
    const char* path;
    qint64 size;
    qint64 modifiedUs;
    int width;
    int height;
    std::optional<qint64> durationMs;
};

DuplicateGroup groupOf(std::initializer_list<Copy> copies)
{
    DuplicateGroup g;
    for (const Copy& c : copies) {
        g.files.append(makeVideoFile(QString::fromLatin1(c.path), c.size, c.modifiedUs));
        if (c.width > 0 || c.durationMs) {
            MediaFacts f;
            f.durationMs = c.durationMs;
            f.videoTrack = c.width > 0;
            f.width = c.width;
            f.height = c.height;
            g.facts.insert(QString::fromLatin1(c.path), f);
        }
    }
    g.fileSize = g.files.first().size;
    return g;
}

QList<KeepRule> rulesOf(const char* text)
{
    QList<KeepRule> rules;
    EXPECT_EQ(parseKeepRules(QString::fromLatin1(text), rules), QString()) << text;
    return rules;
}

} // namespace

TEST(KeepRules, EachRuleAndTheOrderOfRules)
{
    // A newcomer's library: the first and largest file is a phone copy, the original is sharper
    // but smaller, an old re-encode has more bits a second but fewer pixels.
    const DuplicateGroup library = groupOf({
        {"/v/phone/clip.mp4", 90'000'000, 3'000, 640, 360, 60'000},
        {"/v/original/clip.mp4", 60'000'000, 1'000, 960, 540, 60'000},
        {"/v/clip-old.avi", 80'000'000, 2'000, 640, 360, 60'000},
    });
    // Same picture and bit rate: a longer copy, then a larger one.
    const DuplicateGroup trimmed = groupOf({
        {"/v/a/cut.mkv", 50'000'000, 1'000, 1280, 720, 50'000},
        {"/v/b/full.mkv", 60'000'000, 1'000, 1280, 720, 60'000},
    });
    // Facts unknown for one copy: a known value beats an unknown one.
    const DuplicateGroup unknown = groupOf({
        {"/v/x/noheaders.ts", 10'000, 1'000, 0, 0, std::nullopt},
        {"/v/y/known.mp4", 5'000, 2'000, 320, 240, 1'000},
    });
    struct Case
    {
        const DuplicateGroup* group;
        const char* rules;
        const char* kept;
        QStringList preferred = {};
    };
    const Case cases[] = {
        {&library, "quality", "/v/original/clip.mp4"},
        {&library, "resolution", "/v/original/clip.mp4"},
        {&library, "largest", "/v/phone/clip.mp4"},
        {&library, "smallest", "/v/original/clip.mp4"},
        {&library, "bitrate", "/v/phone/clip.mp4"},
        {&library, "oldest", "/v/original/clip.mp4"},
        {&library, "newest", "/v/phone/clip.mp4"},
        {&library, "shortest-path", "/v/clip-old.avi"},
        {&library, "preferred,largest", "/v/original/clip.mp4", {QStringLiteral("/v/original")}},
        {&library, "preferred", "/v/phone/clip.mp4", {QStringLiteral("/v/phone")}},
        // Two copies in preferred folders: the next rule picks between them.
        {&library,
         "preferred,largest",
         "/v/phone/clip.mp4",
         {QStringLiteral("/v/original"), QStringLiteral("/v/phone/")}},
        {&library,
         "preferred,smallest",
         "/v/original/clip.mp4",
         {QStringLiteral("/v/original"), QStringLiteral("/v/phone/")}},
        // Not the folder "/v/ph": whole path segments only.
        {&library, "preferred,oldest", "/v/original/clip.mp4", {QStringLiteral("/v/ph")}},
        // Equal by the first rule, the second decides.
        {&library, "longest,largest", "/v/phone/clip.mp4"},
        {&library, "resolution,smallest", "/v/original/clip.mp4"},
        {&trimmed, "quality", "/v/b/full.mkv"},
        {&trimmed, "resolution", "/v/a/cut.mkv"}, // a tie: the first listed
        {&unknown, "resolution", "/v/y/known.mp4"},
        {&unknown, "longest", "/v/y/known.mp4"},
        {&unknown, "largest", "/v/x/noheaders.ts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        KeepPolicy policy;
        policy.rules = rulesOf(c.rules);
        policy.preferredFolders = c.preferred;
        const qsizetype kept = policy.keptIndex(*c.group);
        ASSERT_GE(kept, 0);
        EXPECT_EQ(c.group->files[kept].path, QLatin1String(c.kept));
        PathSet others;
        for (const VideoFile& f : c.group->files)
            if (f.path != QLatin1String(c.kept))
                others.insert(f.path);
        EXPECT_EQ(policy.marks({*c.group}), others);
    }
}

TEST(KeepRules, ReferenceCopiesAreNeverMarked)
{
    const DuplicateGroup group = groupOf({
        {"/lib/new/b-360p.mp4", 90'000'000, 1'000, 640, 360, 60'000},
        {"/lib/new/a-720p.mp4", 60'000'000, 1'000, 1280, 720, 60'000},
        {"/lib/archive/c-1080p.mp4", 70'000'000, 1'000, 1920, 1080, 60'000},
    });
    KeepPolicy policy;
    policy.rules = rulesOf("resolution");
    policy.referenceFolders = {QStringLiteral("/lib/archive/")};
    // The sharpest copy is a reference copy: the best of the others is kept as well.
    EXPECT_EQ(group.files[policy.keptIndex(group)].path, QStringLiteral("/lib/new/a-720p.mp4"));
    EXPECT_EQ(policy.marks({group}), PathSet{QStringLiteral("/lib/new/b-360p.mp4")});
    // Whatever the rule: "largest" would keep the 360p copy, never the reference one.
    policy.rules = rulesOf("largest");
    EXPECT_EQ(policy.marks({group}), PathSet{QStringLiteral("/lib/new/a-720p.mp4")});
    EXPECT_TRUE(policy.hasWork(group));

    const DuplicateGroup references = groupOf({
        {"/lib/archive/x.mp4", 10, 1'000, 640, 360, 1'000},
        {"/lib/archive/old/x.mp4", 20, 1'000, 640, 360, 1'000},
    });
    EXPECT_FALSE(policy.hasWork(references));
    EXPECT_EQ(policy.keptIndex(references), -1);
    const DuplicateGroup oneOther = groupOf({
        {"/lib/archive/y.mp4", 10, 1'000, 640, 360, 1'000},
        {"/lib/y.mp4", 20, 1'000, 320, 180, 1'000},
    });
    EXPECT_TRUE(policy.hasWork(oneOther));
    EXPECT_EQ(policy.marks({references, oneOther}), PathSet());

    // The folder itself and what lies below it; a sibling whose name starts alike is not.
    EXPECT_TRUE(policy.isReference(QStringLiteral("/lib/archive")));
    EXPECT_TRUE(policy.isReference(QStringLiteral("/lib/archive/deep/z.mp4")));
    EXPECT_FALSE(policy.isReference(QStringLiteral("/lib/archive2/z.mp4")));
    EXPECT_FALSE(policy.isReference(QStringLiteral("/lib/z.mp4")));
}

TEST(KeepRules, RuleWordsAndStoredNames)
{
    QList<KeepRule> rules;
    EXPECT_EQ(parseKeepRules(QStringLiteral("quality,oldest"), rules), QString());
    EXPECT_EQ(rules, (QList<KeepRule>{KeepRule::highestResolution, KeepRule::highestBitRate,
                                      KeepRule::longest, KeepRule::largest, KeepRule::oldest}));
    EXPECT_EQ(parseKeepRules(QStringLiteral(" newest , highestBitRate,newest"), rules), QString());
    EXPECT_EQ(rules, (QList<KeepRule>{KeepRule::newest, KeepRule::highestBitRate}));
    EXPECT_EQ(parseKeepRules(QStringLiteral("largest,prettiest"), rules), QStringLiteral("prettiest"));
    EXPECT_FALSE(parseKeepRules(QStringLiteral("largest,,oldest"), rules).isEmpty());
    for (KeepRule r : kAllKeepRules) {
        EXPECT_EQ(keepRuleFromText(keepRuleName(r)), r);
        EXPECT_EQ(keepRuleFromText(keepRuleCliWord(r)), r);
    }

    // From the settings: unknown names are skipped, nothing left means best quality.
    AppSettings s;
    EXPECT_EQ(KeepPolicy::of(s).rules, bestQualityRules());
    s.keep_rules = {QStringLiteral("sharpest"), QStringLiteral("oldest")};
    EXPECT_EQ(KeepPolicy::of(s).rules, QList<KeepRule>{KeepRule::oldest});
    s.keep_rules = {QStringLiteral("sharpest")};
    EXPECT_EQ(KeepPolicy::of(s).rules, bestQualityRules());
}

namespace {

// One recording in three copies: the sound is the same, so the audio method groups them.
void makeCopy(const QString& path, const char* size, const char* videoBitrate)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=%1:rate=25:duration=12").arg(QLatin1String(size)),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), toneTrackA(12),
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
            QStringLiteral("ultrafast"), QStringLiteral("-b:v"), QLatin1String(videoBitrate),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), path});
}

QStringList texts(const QJsonValue& list)
{
    QStringList out;
    for (const QJsonValue& v : list.toArray())
        out.append(v.toString());
    out.sort();
    return out;
}

} // namespace

TEST(KeepRules, CommandLineKeepsTheSharpCopyAndNeverMarksTheReference)
{
    ScopedHome home;
    QTemporaryDir videos;
    const QString dir = videos.path();
    const QString original = dir + QStringLiteral("/original-720p.mp4");
    const QString reencode = dir + QStringLiteral("/phone/reencode-360p.mp4");
    const QString reference = dir + QStringLiteral("/archive/copy-540p.mp4");
    makeCopy(original, "1280x720", "300k");
    makeCopy(reencode, "640x360", "1500k"); // larger than the original
    makeCopy(reference, "960x540", "400k");
    ASSERT_GT(QFileInfo(reencode).size(), QFileInfo(original).size());

    struct Case
    {
        QStringList keep;
        QString kept;
        QString marked;
    };
    const Case cases[] = {
        {{QStringLiteral("--keep"), QStringLiteral("resolution")}, original, reencode},
        {{}, original, reencode}, // best quality by default
        {{QStringLiteral("--keep=largest")}, reencode, original},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep.join(QLatin1Char(' ')).toStdString());
        const QString report = dir + QStringLiteral("/report.txt");
        const CliRun r =
            runCli(QStringList{QStringLiteral("detect"), dir, QStringLiteral("--method"),
                               QStringLiteral("audio"), QStringLiteral("--formats"), QStringLiteral(".mp4"),
                               QStringLiteral("--reference"), dir + QStringLiteral("/archive"),
                               QStringLiteral("--json"), QStringLiteral("--report"), report} +
                   c.keep);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QJsonObject out = QJsonDocument::fromJson(r.out.toUtf8()).object();
        const QJsonArray groups = out.value(QStringLiteral("groups")).toArray();
        ASSERT_EQ(groups.size(), 1) << r.out.toStdString();
        const QJsonObject group = groups.first().toObject();
        EXPECT_EQ(texts(group.value(QStringLiteral("marked"))), QStringList{c.marked});
        QStringList keep{c.kept, reference};
        keep.sort();
        EXPECT_EQ(texts(group.value(QStringLiteral("keep"))), keep);

        // The facts of every file, read from its headers.
        const QJsonObject facts = group.value(QStringLiteral("facts")).toObject();
        ASSERT_EQ(facts.size(), 3);
        const QJsonObject sharp = facts.value(original).toObject();
        EXPECT_EQ(sharp.value(QStringLiteral("width")).toInt(), 1280);
        EXPECT_EQ(sharp.value(QStringLiteral("height")).toInt(), 720);
        EXPECT_EQ(sharp.value(QStringLiteral("video_codec")).toString(), QStringLiteral("h264"));
        EXPECT_EQ(sharp.value(QStringLiteral("audio_codec")).toString(), QStringLiteral("aac"));
        EXPECT_NEAR(sharp.value(QStringLiteral("frame_rate")).toDouble(), 25.0, 0.01);
        EXPECT_NEAR(sharp.value(QStringLiteral("duration_ms")).toDouble(), 12000.0, 100.0);
        EXPECT_NEAR(sharp.value(QStringLiteral("bit_rate")).toDouble(),
                    double(QFileInfo(original).size()) * 8000.0 /
                        sharp.value(QStringLiteral("duration_ms")).toDouble(),
                    1.0);
        EXPECT_FALSE(sharp.value(QStringLiteral("modified")).toString().isEmpty());
        EXPECT_EQ(facts.value(reencode).toObject().value(QStringLiteral("height")).toInt(), 360);

        // The report says the same of each file.
        const QString text = QString::fromUtf8(readFile(report));
        EXPECT_TRUE(text.contains(QStringLiteral("    Path: %1\n").arg(c.marked)));
        const qsizetype at = text.indexOf(QStringLiteral("    Path: %1\n").arg(c.marked));
        const qsizetype decision = text.indexOf(QStringLiteral("    Decision: "), at);
        EXPECT_TRUE(text.mid(decision).startsWith(QStringLiteral("    Decision: marked for deletion\n")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("    Decision: keep (reference folder)\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("    Video: 1280\u00D7720, 0:12, H.264, ")));
    }

    // Facts are read once: the runs above read the headers, a later run finds them cached.
    const QString family = home.cacheRoot() + QStringLiteral("/media_facts/v1");
    EXPECT_EQ(QDir(family).entryList(QDir::Files).size(), 3);

    // Bad words are refused before anything runs.
    const CliRun bad =
        runCli({QStringLiteral("detect"), dir, QStringLiteral("--method"), QStringLiteral("hash"),
                QStringLiteral("--keep"), QStringLiteral("resolution,prettiest")});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("Unknown keep rule: prettiest"))) << bad.err.toStdString();
}
