// Candidate pairs checked against their per-second frame hashes: families of clips made with the
// real ffmpeg from a sample video (copies that must agree, and look-alikes that must not),
// hashed by the real video-hash, and the cache's handling of missing and damaged sequences.

#include "ToolTree.h"
#include "cache/AnalysisCache.h"
#include "common/LocalText.h"
#include "perception/TmkHasher.h"
#include "perception/VisualMatchDetail.h"
#include "perception/VisualQuery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace vizeru {
namespace {

using test::ToolTree;

// The folder is joined to the rest at compile time, so the build must define VIZERU_FIXTURES_DIR
// as a string literal.
const QString kSamples = QStringLiteral(VIZERU_FIXTURES_DIR "/tmk-samples/videos");
const QString kFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");

// ffmpeg with the given arguments; the test fails on an error.
void ffmpeg(const QStringList& arguments)
{
    QProcess p;
    // The general options go first, so that the caller's arguments keep their order up to the
    // output file at the end. -y overwrites without asking, and -nostdin keeps ffmpeg from waiting
    // for input.
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                                  QStringLiteral("error"), QStringLiteral("-y")} +
                                          arguments);
    // This is also false when ffmpeg could not be started, so a missing program fails here and not
    // at the exit code.
    ASSERT_TRUE(p.waitForFinished(120'000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// These are output options and must stand after the inputs and before the output file. yuv420p
// needs even dimensions, which is why the scale filters below use -2 for the height.
const QStringList kEncode{QStringLiteral("-an"),     QStringLiteral("-c:v"),      QStringLiteral("libx264"),
                          QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                          QStringLiteral("yuv420p")};

// Every clip of the table, made and hashed once for the whole suite (a few seconds each, small).
class Families : public testing::Test
{
protected:
    // Runs once before the first test of the suite. The results sit in static pointers because the
    // fixture object itself is made anew for each test.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_tools = new ToolTree;
        s_cache = new AnalysisCache(nullptr, s_dir->filePath(QStringLiteral("cache")));
        s_hashes = new std::map<QString, TmkPdqfHashResult>;
        const auto clip = [](const char* name) {
            return s_dir->filePath(QLatin1String(name) + QStringLiteral(".mp4"));
        };
        // ffmpeg applies options to the next file named, so the order input, filter, encoding,
        // output matters.
        const auto make = [&](const char* name, QStringList input, QStringList filter) {
            ffmpeg(input + filter + kEncode + QStringList{clip(name)});
        };
        // Reads a clip made earlier, so original has to be made before the clips derived from it.
        const auto from = [&](const char* name) { return QStringList{QStringLiteral("-i"), clip(name)}; };
        const auto vf = [](const QString& f) { return QStringList{QStringLiteral("-vf"), f}; };

        // The original: six seconds of real camera footage, small.
        make("original",
             {QStringLiteral("-i"), kSamples + QStringLiteral("/chair-orig-22-sd-bar.mp4"),
              QStringLiteral("-t"), QStringLiteral("6")},
             vf(QStringLiteral("scale=240:-2")));
        // The frame rate and quality follow -i and therefore apply to the output: other frame
        // times and much coarser compression, with the same content.
        make("reencoded",
             from("original") + QStringList{QStringLiteral("-r"), QStringLiteral("24"),
                                            QStringLiteral("-crf"), QStringLiteral("40")},
             {});
        make("smaller", from("original"), vf(QStringLiteral("scale=128:-2")));
        // Cuts 4 % off the width and height around the centre, then scales back to 240 wide, so
        // that everything in the picture shifts and grows slightly.
        make("cropped", from("original"), vf(QStringLiteral("crop=iw*0.96:ih*0.96,scale=240:-2")));
        // The box covers a sixth of the width and a tenth of the height, about 1/60 of the
        // picture.
        make("logo", from("original"),
             vf(QStringLiteral("drawbox=x=8:y=8:w=iw/6:h=ih/10:color=white@0.8:t=fill")));
        make(
            "text", from("original"),
            vf(QStringLiteral("drawtext=fontfile=%1:text='BREAKING NEWS':fontsize=h/7:fontcolor=yellow:box=1:"
                              "boxcolor=black@0.6:x=(w-tw)/2:y=(h-th)/2")
                   .arg(kFont)));
        make("recoloured", from("original"), vf(QStringLiteral("hue=h=70:s=0.6,eq=contrast=1.2")));
        // With -ss before -i the clip starts two seconds into original: its second 0 is original's
        // second 2, and about four seconds remain.
        make("trimmed", QStringList{QStringLiteral("-ss"), QStringLiteral("2")} + from("original"), {});
        make("mirrored", from("original"), vf(QStringLiteral("hflip")));
        // Different footage with the same length and width as original, so neither of these can
        // tell the two apart.
        make("other",
             {QStringLiteral("-i"), kSamples + QStringLiteral("/pattern-longer-no-bar.mp4"),
              QStringLiteral("-t"), QStringLiteral("6")},
             vf(QStringLiteral("scale=240:-2")));

        // Two slideshows of the same six pictures, two seconds each, in orders that are not
        // rotations of each other.
        const char* pictures[][2] = {{"chair-orig-22-sd-bar", "1"},  {"chair-orig-22-sd-bar", "15"},
                                     {"pattern-hd-no-bar", "2"},     {"doorknob-hd-no-bar", "1"},
                                     {"pattern-longer-no-bar", "7"}, {"chair-20-sd-bar", "10"}};
        // Takes one frame from each video at the given second. All pictures get the same size and
        // pixel shape, which concat requires of its inputs.
        for (int i = 0; i < 6; ++i)
            ffmpeg({QStringLiteral("-ss"), QLatin1String(pictures[i][1]), QStringLiteral("-i"),
                    kSamples + QLatin1Char('/') + QLatin1String(pictures[i][0]) + QStringLiteral(".mp4"),
                    QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
                    QStringLiteral("scale=240:180,setsar=1"),
                    s_dir->filePath(QStringLiteral("pic%1.png").arg(i))});
        // Loops each picture as a two-second input and joins the inputs in the given order.
        const auto slideshow = [&](const char* name, std::initializer_list<int> order) {
            QStringList inputs;
            QString chain;
            int n = 0;
            for (int p : order) {
                inputs << QStringLiteral("-loop") << QStringLiteral("1") << QStringLiteral("-t")
                       << QStringLiteral("2") << QStringLiteral("-framerate") << QStringLiteral("25")
                       << QStringLiteral("-i") << s_dir->filePath(QStringLiteral("pic%1.png").arg(p));
                // The label is the position of the input, not the picture's number: in the order
                // 3, 5, 1 picture 3 is [0:v]. After the loop n is the number of inputs, which
                // concat needs.
                chain += QStringLiteral("[%1:v]").arg(n++);
            }
            make(name, inputs,
                 {QStringLiteral("-filter_complex"),
                  chain + QStringLiteral("concat=n=%1:v=1:a=0,format=yuv420p").arg(n)});
        };
        slideshow("slides", {0, 1, 2, 3, 4, 5});
        // No picture has the same successor in both shows, and any one shift lines up two pictures
        // at most: 0 and 2, each three places later here.
        slideshow("slides-reordered", {3, 5, 1, 0, 4, 2});

        // A mirrored camera pan over one picture, and busy footage of the same length.
        make("pan-mirrored",
             {QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-framerate"),
              QStringLiteral("25"), QStringLiteral("-t"), QStringLiteral("6"), QStringLiteral("-i"),
              s_dir->filePath(QStringLiteral("pic3.png"))},
             vf(QStringLiteral("crop=160:120:x='t*12':y=30,scale=240:180,hflip")));
        // Generated cell patterns instead of a file; the fixed seed gives the same start on each
        // run.
        make("busy",
             {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
              QStringLiteral("life=seed=7:size=240x180:rate=25:ratio=0.3:mold=10"), QStringLiteral("-t"),
              QStringLiteral("6")},
             {});
        // Two seconds out of the middle of a longer clip.
        make("excerpt",
             QStringList{QStringLiteral("-ss"), QStringLiteral("3")} + from("original") +
                 QStringList{QStringLiteral("-t"), QStringLiteral("2")},
             {});

        // Runs after all clips exist. The name filter leaves out the still pictures that lie in
        // the same folder.
        for (const QString& name : QDir(s_dir->path()).entryList({QStringLiteral("*.mp4")}, QDir::Files)) {
            const QFileInfo info(s_dir->filePath(name));
            const TmkPdqfHashResult h =
                hashVideo(*s_tools, *s_cache, info.filePath(), info.size(),
                          info.lastModified().toMSecsSinceEpoch(), std::chrono::seconds(120));
            ASSERT_EQ(h.status, TmkPdqfHashStatus::ok) << name.toStdString();
            // The key is the file name without .mp4, which is the name that was given to make.
            s_hashes->emplace(info.completeBaseName(), h);
        }
    }

    // In reverse order of creation. The temporary folder goes last because it holds the cache's
    // files.
    static void TearDownTestSuite()
    {
        delete s_hashes;
        delete s_cache;
        delete s_tools;
        delete s_dir;
    }

    // A name that was never hashed makes at throw, so a typing error in a table fails the test
    // instead of comparing an empty result.
    static const TmkPdqfHashResult& hash(const char* name) { return s_hashes->at(QLatin1String(name)); }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline ToolTree* s_tools = nullptr;
    static inline AnalysisCache* s_cache = nullptr;
    static inline std::map<QString, TmkPdqfHashResult>* s_hashes = nullptr;
};

TEST_F(Families, CopiesAgreeAndLookAlikesDoNot)
{
    ASSERT_TRUE(QFileInfo::exists(kFont)) << "fonts-dejavu-core is needed for the text overlay";
    struct Row
    {
        const char* a;
        const char* b;
        bool tryMirrored;
        bool agrees;
        bool mirrored = false;
        double offset = 0; // of b against a, when they agree
    };
    // The offset is a time in b minus the matching time in a: original's second 2 is trimmed's
    // second 0, hence -2, and +2 when the two are swapped. The excerpt does come from original,
    // but two shared seconds are too few to agree, whichever clip is given first.
    const Row rows[] = {
        {"original", "reencoded", false, true},
        {"original", "smaller", false, true},
        {"original", "cropped", false, true},
        {"original", "logo", false, true},
        {"original", "text", false, true},
        {"original", "recoloured", false, true},
        {"original", "trimmed", false, true, false, -2.0},
        {"trimmed", "original", false, true, false, +2.0},
        {"original", "mirrored", false, false},
        {"original", "mirrored", true, true, true},
        {"slides", "slides-reordered", false, false},
        {"pan-mirrored", "busy", true, false},
        {"original", "excerpt", false, false},
        {"excerpt", "original", false, false},
        {"original", "other", true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.a) + " ~ " + r.b + (r.tryMirrored ? " (mirrors tried)" : ""));
        // Starts as true so that the check below proves that verifyPair cleared it.
        bool unverified = true;
        const std::optional<PairAgreement> found =
            verifyPair(hash(r.a), hash(r.b), r.tryMirrored, unverified);
        // Rows that must not agree need this too: it separates a comparison that found nothing
        // from one that could not be made.
        EXPECT_FALSE(unverified);
        ASSERT_EQ(found.has_value(), r.agrees);
        if (!found)
            continue;
        EXPECT_EQ(found->mirrored, r.mirrored);
        // For the trimmed clip any offset from -2.35 to -1.65 passes.
        EXPECT_NEAR(found->offset, r.offset, 0.35);
        // Most of both clips agree, each stretch in its own clip's time.
        EXPECT_GE(found->fromA, 0.0);
        EXPECT_GE(found->fromB, 0.0);
        // Three seconds is half of a full clip but three quarters of trimmed, which has only about
        // four.
        EXPECT_GE(found->toA - found->fromA, 3.0);
        EXPECT_GE(found->toB - found->fromB, 3.0);
        // Six seconds is the longest clip; the small addition absorbs floating-point rounding.
        EXPECT_LE(found->toA, 6.0 + 1e-9);
        EXPECT_LE(found->toB, 6.0 + 1e-9);
    }
}

TEST_F(Families, MissingOrDamagedSequenceLeavesThePairToItsScoresAndIsMadeAgain)
{
    QTemporaryDir dir;
    // A cache of its own, so the damage done below cannot reach the sequences that the rest of the
    // suite uses.
    AnalysisCache cache(nullptr, dir.filePath(QStringLiteral("cache")));
    const QString original = s_dir->filePath(QStringLiteral("original.mp4"));
    const QString copy = dir.filePath(QStringLiteral("copy.mp4"));
    ASSERT_TRUE(QFile::copy(s_dir->filePath(QStringLiteral("smaller.mp4")), copy));
    const auto hashOf = [&](const QString& path) {
        const QFileInfo info(path);
        return hashVideo(*s_tools, cache, path, info.size(), info.lastModified().toMSecsSinceEpoch(),
                         std::chrono::seconds(120));
    };
    const TmkPdqfHashResult a = hashOf(original);
    TmkPdqfHashResult b = hashOf(copy);
    // The tool tree is shared with the suite and has already counted its runs, so only the
    // increase from here on means anything.
    const int hashed = s_tools->runsOf(QStringLiteral("video-hash"));

    struct Case
    {
        const char* what;
        std::function<void(const QString&)> damage;
    };
    const Case cases[] = {
        {"made by an older version (no sequence)", [](const QString& p) { QFile::remove(p); }},
        {"cut short",
         [](const QString& p) {
             // Five bytes are missing at the end while the start stays intact. The file is closed
             // when f goes out of scope, before verifyPair reads it.
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.resize(f.size() - 5);
         }},
        {"another version",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // Changes one byte and leaves the length alone, so the file has to be rejected for
             // its content.
             f.seek(4);
             f.write("\x02", 1);
         }},
    };
    int expectedRuns = hashed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString sequence = sequencePathFor(b.tmkPath);
        // Each case must start from a whole file; from the second case on this also proves that
        // the previous hashing restored it.
        ASSERT_TRUE(isWholeSequenceFile(sequence));
        c.damage(sequence);
        // Starts as false, the opposite of what is expected, so that verifyPair has to set it.
        bool unverified = false;
        // An empty result together with unverified set means that the frames could not be
        // compared, not that they differ.
        EXPECT_FALSE(verifyPair(a, b, false, unverified));
        EXPECT_TRUE(unverified);
        EXPECT_FALSE(QFileInfo::exists(sequence)); // a damaged one is not read twice

        // The next hashing makes hash and sequence again; then the pair is verified.
        b = hashOf(copy);
        // One more run for each damage, even though only the sequence was touched: the third case
        // ends at three runs above the starting count.
        EXPECT_EQ(s_tools->runsOf(QStringLiteral("video-hash")), ++expectedRuns);
        // unverified is still true from the failed attempt, so the check after this one shows that
        // a successful call resets it.
        EXPECT_TRUE(verifyPair(a, b, false, unverified));
        EXPECT_FALSE(unverified);
    }
    // Whole files are reused.
    hashOf(copy);
    // Nothing was damaged since the last hashing, so the count must not move.
    EXPECT_EQ(s_tools->runsOf(QStringLiteral("video-hash")), expectedRuns);
}

// The agreement as the report, the JSON and the row carry it, in both languages.
TEST(VisualMatchDetailText, TellsWhereTheFramesAgree)
{
    struct Case
    {
        std::optional<FrameAgreement> agreement;
        const char* english; // after the scores; empty: nothing
        const char* json;
        QStringList noteArguments;
    };
    // Clock times are cut to whole seconds, so 58.9 shows as 0:58, and hours appear only when
    // needed: 3725.2 is 1:02:05. The JSON retains the tenths of both times. The offset is rounded
    // to one decimal and always signed in the text; -0.04 becomes +0.0 and must not show as a
    // negative zero.
    const Case cases[] = {
        {FrameAgreement{2.0, 58.9, 1.84, false},
         "frames agree over 0:02–0:58, offset +1.8 s",
         R"({"c1":0.99,"c2":0.98,"frames_agree":{"from_sec":2.0,"to_sec":58.9,"offset_sec":1.8,"mirrored":false}})",
         {"0:02", "0:58", "+1.8"}},
        {FrameAgreement{61.5, 3725.2, -0.04, true},
         "mirrored frames agree over 1:01–1:02:05, offset +0.0 s",
         R"({"c1":0.99,"c2":0.98,"frames_agree":{"from_sec":61.5,"to_sec":3725.2,"offset_sec":0.0,"mirrored":true}})",
         {"1:01", "1:02:05", "+0.0"}},
        {FrameAgreement{0.0, 6.0, -2.0, false},
         "frames agree over 0:00–0:06, offset -2.0 s",
         R"({"c1":0.99,"c2":0.98,"frames_agree":{"from_sec":0.0,"to_sec":6.0,"offset_sec":-2.0,"mirrored":false}})",
         {"0:00", "0:06", "-2.0"}},
        {std::nullopt, "", R"({"c1":0.99,"c2":0.98})", {}},
    };
    for (const Case& c : cases) {
        const VisualMatchDetail d(0.99, 0.98, c.agreement);
        SCOPED_TRACE(c.english);
        const QString scores = QStringLiteral("    TMK match: c1 0.99 | c2 0.98");
        // An empty english text means no agreement, and then the line must end after the scores
        // without a trailing separator.
        EXPECT_EQ(d.reportLine(),
                  *c.english ? scores + QStringLiteral(" | ") + QString::fromUtf8(c.english) : scores);
        // Compared as text, so the order of the keys and the number format count as well as the
        // values.
        EXPECT_EQ(d.toJson().dump(), c.json);
        const MatchPresentation p = d.presentation();
        // The note exists only with an agreement, while the two bars below are there in every
        // case.
        EXPECT_EQ(p.note != nullptr, c.agreement.has_value());
        EXPECT_EQ(p.noteArguments, c.noteArguments);
        EXPECT_EQ(p.bars.size(), 2);
        EXPECT_TRUE(d.equals(VisualMatchDetail(0.99, 0.98, c.agreement)));
        // Compares with a detail that has the same scores but no agreement: equal only for the
        // last case, which has none either.
        EXPECT_EQ(d.equals(VisualMatchDetail(0.99, 0.98)), !c.agreement);
    }
    const LocalText chinese(false);
    // The lookup goes by the English source text, en dash included, and the translation must
    // contain the same three placeholders for the note's arguments.
    EXPECT_EQ(chinese.translate("vizeru::MatchDetailText", "frames agree over %1–%2, offset %3 s"),
              QString::fromUtf8("画面在 %1–%2 一致，偏移 %3 秒"));
    EXPECT_EQ(chinese.translate("vizeru::MatchDetailText", "mirrored frames agree over %1–%2, offset %3 s"),
              QString::fromUtf8("镜像画面在 %1–%2 一致，偏移 %3 秒"));
}

} // namespace
} // namespace vizeru
