// The pieces of the detection page, as tables: match levels and rounding, the progress row
// in every situation, the time and summary texts, the mode cards' width rule and the order
// in which marked files are deleted.
#include "audio/AudioMatchDetail.h"
#include "audio/AudioMatchEngine.h"
#include "common/LocalText.h"
#include "detection/DetectionProgress.h"
#include "detection/DetectionState.h"
#include "gui/results/DetectionPage.h"
#include "gui/results/DetectionProgressBar.h"
#include "gui/results/GroupFileRow.h"
#include "gui/results/GroupHeader.h"
#include "gui/results/GroupListView.h"
#include "gui/results/MarkOrder.h"
#include "gui/results/MatchDetailView.h"
#include "gui/results/MatchLevel.h"
#include "gui/results/ModeCard.h"
#include "gui/results/ModeCardsBox.h"
#include "methods/RegisterMethods.h"
#include "perception/VisualMatchDetail.h"
#include "semantic/ClipMatchEngine.h"
#include "semantic/SemanticMatchDetail.h"
#include "tools/ToolLocator.h"

#include <QCoreApplication>
#include <QTranslator>

#include <QImage>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <limits>

using namespace vizeru;
using namespace std::chrono_literals;

namespace {

// The registered methods: each words its own progress.
struct RegisteredMethods
{
    // Members are built in the order they are declared, so the cache and the tools exist before
    // the services are made from them, and the registry exists before the constructor body fills
    // it. Moving services above the other two would hand it objects that are not constructed yet.
    AnalysisCache cache;
    ToolLocator tools;
    MethodServices services{cache, tools};
    MethodRegistry methods;
    RegisteredMethods() { registerMethods(methods, services); }
    // The method that words the progress is looked up by state.mode, so a case has to set the mode
    // before calling this. Leaving elapsedMs out stands for a run without a clock.
    DetectionProgress progressOf(const DetectionState& state, std::optional<qint64> elapsedMs = {}) const
    {
        return DetectionProgress::of(state, methods.find(state.mode), elapsedMs);
    }
};

} // namespace

TEST(MatchLevelTest, ThresholdsCompareTheUnroundedValues)
{
    struct Case
    {
        double value;
        MatchLevel audio;
        MatchLevel semantic; // value read as percent of similarity
    };
    // Most limits appear as the value that just reaches them and one just below. Audio changes
    // level at 95, 85 and 70, similarity at 95, 88 and 80, which is why 87.99 is still very
    // similar for audio but only partial for semantic.
    const Case cases[] = {
        {100, MatchLevel::exact, MatchLevel::exact},
        {95, MatchLevel::exact, MatchLevel::exact},
        {94.6, MatchLevel::verySimilar, MatchLevel::verySimilar}, // shown as 95% nevertheless
        {88, MatchLevel::verySimilar, MatchLevel::verySimilar},
        {87.99, MatchLevel::verySimilar, MatchLevel::partial},
        {85, MatchLevel::verySimilar, MatchLevel::partial},
        {84.99, MatchLevel::partial, MatchLevel::partial},
        {80, MatchLevel::partial, MatchLevel::partial},
        {79.99, MatchLevel::partial, MatchLevel::low},
        {70, MatchLevel::partial, MatchLevel::low},
        {69.99, MatchLevel::low, MatchLevel::low},
        {0, MatchLevel::low, MatchLevel::low},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(matchLevel(AudioMatchDetail{c.value, false}), c.audio);
        // The audio score is passed as a percentage, the semantic one as a fraction, so the same
        // table value 88 goes in as 88 and as 0.88.
        EXPECT_EQ(matchLevel(SemanticMatchDetail{c.value / 100}), c.semantic);
    }

    // Visual perception: both scores must reach a level.
    struct Visual
    {
        double c1, c2;
        MatchLevel level;
    };
    // The weaker score decides, with limits at 0.95, 0.80 and 0.60. The pair 0.99 and 0.94 misses
    // the first limit by its second score and drops to very similar; 0.59 and 0.99 is low in spite
    // of the near perfect second score.
    const Visual visual[] = {
        {0.95, 0.95, MatchLevel::exact},       {0.99, 0.94, MatchLevel::verySimilar},
        {0.80, 1.00, MatchLevel::verySimilar}, {0.99, 0.70, MatchLevel::partial},
        {0.60, 0.60, MatchLevel::partial},     {0.59, 0.99, MatchLevel::low},
        {0.99, 0.599, MatchLevel::low},
    };
    for (const Visual& v : visual) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(v.c1).arg(v.c2).toStdString());
        EXPECT_EQ(matchLevel(VisualMatchDetail{v.c1, v.c2}), v.level);
    }
}

TEST(MatchLevelTest, WordingDiffersForSemanticLowerLevels)
{
    struct Case
    {
        MatchLevel level;
        const char* other;
        const char* semantic;
    };
    const Case cases[] = {
        {MatchLevel::exact, "Exact Match", "Exact Match"},
        {MatchLevel::verySimilar, "Very Similar", "Very Similar"},
        {MatchLevel::partial, "Partially Similar", "Likely Match"},
        {MatchLevel::low, "Low Match", "Loose Match"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchLevelText::label(c.level, false), QString::fromLatin1(c.other));
        EXPECT_EQ(MatchLevelText::label(c.level, true), QString::fromLatin1(c.semantic));
        // Default-constructed details are enough here: only the wording flag of their presentation
        // is used, and the level comes from the table. This ties the bare true and false of the
        // two checks above to the kinds of match that use them.
        EXPECT_EQ(MatchLevelText::label(c.level, SemanticMatchDetail{}.presentation().looseWording),
                  QString::fromLatin1(c.semantic));
        EXPECT_EQ(MatchLevelText::label(c.level, AudioMatchDetail{}.presentation().looseWording),
                  QString::fromLatin1(c.other));
        EXPECT_EQ(MatchLevelText::label(c.level, VisualMatchDetail{}.presentation().looseWording),
                  QString::fromLatin1(c.other));
    }
    // Four different colours, the first red.
    QSet<QRgb> colours;
    // The set keeps equal colours once, so two levels sharing a colour would leave fewer than four
    // entries.
    for (const Case& c : cases)
        colours.insert(matchLevelColor(c.level).rgb());
    EXPECT_EQ(colours.size(), 4);
    EXPECT_GT(matchLevelColor(MatchLevel::exact).red(), 200);
}

TEST(MatchLevelTest, AScoreThatIsNotANumberShowsNoPercentage)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Converting a double that does not fit into an int is undefined behaviour in C++, and that
    // covers finite values too: -3e9 lies below the smallest 32-bit int, about -2.1e9. Such a
    // value has to give nullopt and not some arbitrary number.
    for (const double value : {nan, -nan, inf, -inf, 1e300, -3e9})
        EXPECT_EQ(roundedPercent(value), std::nullopt) << value;

    MatchDetailView view;
    view.resize(400, MatchDetailView::kLineHeight);
    // Any ordered comparison with NaN is false, so the score reaches no limit and the level is the
    // lowest one. The bar keeps its name without a number, while the usable score beside it still
    // reads 90%.
    view.setDetail(VisualMatchDetail{nan, 0.9});
    EXPECT_EQ(view.barTexts(), (QStringList{"Visual", "Temporal 90%"}));
    EXPECT_EQ(view.levelText(), QStringLiteral("Low Match"));
    view.setDetail(AudioMatchDetail{nan, false});
    EXPECT_EQ(view.barTexts(), QStringList{"Similarity"});
    // The accessible name is a text of its own, so it is checked separately: a screen reader must
    // not be given a percentage that the bar leaves out.
    EXPECT_FALSE(view.accessibleName().contains(QLatin1Char('%'))) << view.accessibleName().toStdString();
    view.setDetail(SemanticMatchDetail{inf});
    EXPECT_EQ(view.barTexts(), QStringList{"Semantic"});
    // Painting it takes no integer conversion of the score either (UBSan watches this).
    QImage canvas(view.size(), QImage::Format_ARGB32);
    // Rendering into an image runs the paint code without showing the view. The pixels are not
    // compared; the point is that painting gets through with an infinite score set.
    view.render(&canvas);
}

TEST(MatchLevelTest, BarTextsRoundHalvesAwayFromZero)
{
    // The ties tell the rounding rules apart: rounding to even would turn 2.5 into 2, and adding a
    // half and flooring would turn -0.5 into 0. Here they become 3 and -1.
    const std::pair<double, int> cases[] = {{94.6, 95}, {94.5, 95}, {94.49, 94}, {0.5, 1},
                                            {2.5, 3},   {0.0, 0},   {99.5, 100}, {-0.5, -1}};
    for (const auto& [value, rounded] : cases)
        EXPECT_EQ(roundedPercent(value), rounded) << value;

    MatchDetailView view;
    // Visual and semantic scores are fractions, scaled to percent before they are rounded: 0.8766
    // is 87.66 and shows as 88%, and 0.8567 below shows as 86%.
    view.setDetail(VisualMatchDetail{0.9, 0.8766});
    EXPECT_EQ(view.barTexts(), (QStringList{"Visual 90%", "Temporal 88%"}));
    view.setDetail(SemanticMatchDetail{0.8567});
    EXPECT_EQ(view.barTexts(), QStringList{"Semantic 86%"});
    EXPECT_FALSE(view.hasWarning());
    EXPECT_EQ(view.height(), MatchDetailView::kLineHeight);
    // The audio score is a percentage already, so 12.5 is rounded as it is and gives 13%. The
    // second value switches the warning on, and the same view that was one line high must now grow
    // by the height of the warning.
    view.setDetail(AudioMatchDetail{12.5, true});
    EXPECT_EQ(view.barTexts(), QStringList{"Similarity 13%"});
    EXPECT_EQ(view.levelText(), QStringLiteral("Low Match"));
    EXPECT_TRUE(view.hasWarning());
    EXPECT_EQ(view.height(), MatchDetailView::kLineHeight + MatchDetailView::kWarningHeight);
}

TEST(DetectionProgressTest, EverySituationOfTheProgressRow)
{
    // The emphasised piece of a line of pieces: none, the fingerprints or the pairs.
    enum E
    {
        // The numbers matter, because the case is compared with the emphasised index as an int: -1
        // stands for no piece, 0 for the first piece of the line and 1 for the second.
        none = -1,
        fingerprints = 0,
        comparisons = 1
    };
    using L = DetectionProgress::SecondLine;
    const RegisteredMethods registered;
    struct Case
    {
        const char* name;
        std::function<void(DetectionState&)> set;
        // Empty means that the share done is not known, as when the total is 0. That is different
        // from 0.0, a known total with nothing done yet.
        std::optional<double> fraction;
        bool mark;
        QString first;
        E emphasis;
        L second;
        QString secondText;
    };
    // Takes done and total of the fingerprint phase, then done and total of the comparison phase.
    // The overall count is fixed at 1 of 99, numbers that no phase uses, so they show up in a text
    // only when the row falls back to the overall count because both phase totals are 0.
    auto audio = [](qint64 fd, qint64 ft, qint64 cd, qint64 ct) {
        return [=](DetectionState& s) {
            s.mode = DuplicateMode::audioMatch;
            s.phase(kFingerprintPhase) = {fd, ft};
            s.phase(kComparisonPhase) = {cd, ct};
            s.cacheHits = 4;
            s.newExtractions = 2;
            s.processedCount = 1;
            s.totalCount = 99;
        };
    };
    // For the methods that report one plain count. With faiss left out the index state stays
    // unknown, which the visual query words as checking.
    auto counts = [](DuplicateMode mode, qint64 done, qint64 total, std::optional<bool> faiss = {}) {
        return [=](DetectionState& s) {
            s.mode = mode;
            s.processedCount = done;
            s.totalCount = total;
            s.indexAvailable = faiss;
        };
    };
    const QString counts42 = QStringLiteral("Cache 4 • New 2");
    // When both audio phases have a total, each fills half of the bar: 3 of 10 fingerprints give
    // 0.15, and 10 of 10 with 9 of 45 pairs give 0.5 + 0.5 * 0.2 = 0.6. A phase whose total is 0
    // leaves the whole bar to the other one, so 3 of 4 pairs give 0.75, and there is no mark.
    // Counts beyond their total stop the bar at 1.0, but the text shows them as they are.
    const Case cases[] = {
        {"audio fingerprinting", audio(3, 10, 0, 45), 0.15, true,
         "Fingerprints 3 of 10 · comparing 0 of 45 pairs", E::fingerprints, L::note, counts42},
        {"audio at half", audio(10, 10, 0, 45), 0.5, true, "Fingerprints 10 of 10 · comparing 0 of 45 pairs",
         E::comparisons, L::note, counts42},
        {"audio comparing", audio(10, 10, 9, 45), 0.6, true,
         "Fingerprints 10 of 10 · comparing 9 of 45 pairs", E::comparisons, L::note, counts42},
        {"audio done", audio(10, 10, 45, 45), 1.0, true, "Fingerprints 10 of 10 · comparing 45 of 45 pairs",
         E::none, L::note, counts42},
        {"audio fingerprints only", audio(1, 4, 0, 0), 0.25, false,
         "Fingerprints 1 of 4 · comparing 0 of 0 pairs", E::fingerprints, L::note, counts42},
        {"audio comparisons only", audio(0, 0, 3, 4), 0.75, false,
         "Fingerprints 0 of 0 · comparing 3 of 4 pairs", E::comparisons, L::note, counts42},
        {"audio counts overshooting", audio(12, 10, 50, 45), 1.0, true,
         "Fingerprints 12 of 10 · comparing 50 of 45 pairs", E::none, L::note, counts42},
        {"audio before its estimate", audio(0, 0, 0, 0), 1.0 / 99, false, "Reading audio 1 of 99", E::none,
         L::none, ""},
        // The index is named only once every video is hashed and the query runs.
        {"visual hashing", counts(DuplicateMode::videoTmkPdqf, 2, 8), 0.25, false, "Hashing videos 2 of 8",
         E::none, L::none, ""},
        {"visual hashing, FAISS known early", counts(DuplicateMode::videoTmkPdqf, 0, 8, false), 0.0, false,
         "Hashing videos 0 of 8", E::none, L::none, ""},
        {"visual query, FAISS unknown", counts(DuplicateMode::videoTmkPdqf, 8, 8), 1.0, false,
         "Comparing videos", E::none, L::checking, "FAISS checking..."},
        {"visual query, FAISS on", counts(DuplicateMode::videoTmkPdqf, 8, 8, true), 1.0, false,
         "Comparing videos", E::none, L::on, "FAISS On"},
        {"visual query, FAISS off", counts(DuplicateMode::videoTmkPdqf, 8, 8, false), 1.0, false,
         "Comparing videos", E::none, L::off, "FAISS Off"},
        {"hash", counts(DuplicateMode::hashMatch, 3, 4), 0.75, false, "Hashing files 3 of 4", E::none,
         L::none, ""},
        {"size, total unknown", counts(DuplicateMode::sizeMatch, 0, 0), std::nullopt, false, "Working...",
         E::none, L::none, ""},
        {"size", counts(DuplicateMode::sizeMatch, 2, 9), 2.0 / 9, false, "Comparing sizes 2 of 9", E::none,
         L::none, ""},
        {"semantic", counts(DuplicateMode::clipMatch, 5, 10), 0.5, false, "Analysing videos 5 of 10", E::none,
         L::none, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each case, since the setters fill only some of the fields and would
        // otherwise inherit counts from the case before.
        DetectionState state;
        c.set(state);
        const DetectionProgress p = registered.progressOf(state);
        // This has to be an ASSERT: if only the table had a fraction, the comparison below would
        // read an empty optional.
        ASSERT_EQ(p.fraction.has_value(), c.fraction.has_value());
        if (c.fraction) {
            // The comparison allows for a few units in the last place, as fractions like 0.6 and
            // 2.0 / 9 have no exact double and may be reached by different arithmetic.
            EXPECT_DOUBLE_EQ(*p.fraction, *c.fraction);
        }
        EXPECT_EQ(p.phaseMark, c.mark);
        EXPECT_EQ(p.firstLine, c.first);
        EXPECT_EQ(p.emphasised, int(c.emphasis));
        EXPECT_EQ(p.secondLineKind, c.second);
        EXPECT_EQ(p.secondLine, c.secondText);
    }
}

TEST(DetectionProgressTest, SemanticEmbeddingCountsFramesAndTheTimeTaken)
{
    const RegisteredMethods registered;
    struct Case
    {
        const char* name;
        qint64 framesDone;
        // Given in the scoring case as well, where no elapsed time is expected: the time belongs
        // to the embedding line only.
        std::optional<qint64> elapsedMs;
        std::optional<double> fraction;
        QString first;
        QString second;
    };
    // 21 videos of 8 frames; the scoring phase after them counts 21 files and 21 pairs.
    const Case cases[] = {
        {"starting", 0, 0, 0.0, "Embedding frames 0 of 168", "0:00 elapsed"},
        {"a while in", 16, 42'500, 16.0 / 168, "Embedding frames 16 of 168", "0:42 elapsed"},
        {"no clock", 48, std::nullopt, 48.0 / 168, "Embedding frames 48 of 168", ""},
        {"scoring", 168, 71'000, 0.5, "Analysing videos 21 of 42", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetectionState state;
        state.mode = DuplicateMode::clipMatch;
        state.phase(kFramePhase) = {c.framesDone, 168};
        // While frames are embedded, the finished videos follow from the frames, 16 / 8 = 2 of 21.
        // Once the 168 frames are done, the overall count takes over with 21 of 42, so the bar
        // goes back to 0.5 and the line counts videos instead of frames.
        state.processedCount = c.framesDone == 168 ? 21 : c.framesDone / 8;
        state.totalCount = c.framesDone == 168 ? 42 : 21;
        const DetectionProgress p = registered.progressOf(state, c.elapsedMs);
        ASSERT_TRUE(p.fraction);
        EXPECT_DOUBLE_EQ(*p.fraction, *c.fraction);
        EXPECT_EQ(p.firstLine, c.first);
        EXPECT_EQ(p.secondLine, c.second);
        // The kind of the second line must agree with its text: an empty text with the kind note
        // would announce a line that has nothing to show.
        EXPECT_EQ(p.secondLineKind, c.second.isEmpty() ? DetectionProgress::SecondLine::none
                                                       : DetectionProgress::SecondLine::note);
    }
    // Started seconds are cut off, not rounded, so 59'999 ms is still 0:59. Minutes get two digits
    // only once there is an hour in front: 3723 s are 3600 + 2 * 60 + 3, shown as 1:02:03.
    const std::pair<qint64, const char*> clocks[] = {
        {0, "0:00"},          {59'999, "0:59"},       {61'000, "1:01"},
        {3'599'000, "59:59"}, {3'600'000, "1:00:00"}, {3'723'000, "1:02:03"}};
    for (const auto& [ms, text] : clocks)
        EXPECT_EQ(DetectionProgress::clockText(ms), QString::fromLatin1(text));
}

TEST(DetectionProgressTest, ChineseWordsAndUnitsComeFromTheTranslation)
{
    const RegisteredMethods registered;
    QTranslator chinese;
    ASSERT_TRUE(loadChineseTranslation(chinese));
    // The translator acts on the whole application, so tests that expect English rely on its
    // removal at the end. From here on the test uses only EXPECT, which does not leave the
    // function, so a failed check still reaches that removal.
    QCoreApplication::installTranslator(&chinese);
    struct Case
    {
        const char* name;
        std::function<void(DetectionState&)> set;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"audio",
         [](DetectionState& s) {
             s.mode = DuplicateMode::audioMatch;
             s.phase(kFingerprintPhase) = {16, 21};
             s.phase(kComparisonPhase) = {0, 210};
             s.cacheHits = 3;
             s.newExtractions = 13;
         },
         "音频指纹 16 / 21 · 比较 0 / 210 对", "缓存 3 • 新提取 13"},
        {"visual hashing",
         [](DetectionState& s) {
             s.mode = DuplicateMode::videoTmkPdqf;
             s.processedCount = 5;
             s.totalCount = 21;
         },
         "正在计算视频哈希 5 / 21", ""},
        {"visual query",
         [](DetectionState& s) {
             s.mode = DuplicateMode::videoTmkPdqf;
             s.processedCount = 21;
             s.totalCount = 21;
             s.indexAvailable = true;
         },
         "正在比较视频", "FAISS 已开启"},
        {"hash",
         [](DetectionState& s) {
             s.mode = DuplicateMode::hashMatch;
             s.processedCount = 5;
             s.totalCount = 21;
         },
         "正在计算文件哈希 5 / 21", ""},
        {"semantic embedding",
         [](DetectionState& s) {
             s.mode = DuplicateMode::clipMatch;
             s.phase(kFramePhase) = {16, 168};
         },
         "正在生成向量：16 / 168 帧", "已用时 0:42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetectionState state;
        c.set(state);
        // Every case gets the same 42.5 s, but only the embedding of frames may show it, as 0:42.
        // The other second lines must come out the same as without a clock.
        const DetectionProgress p = registered.progressOf(state, 42'500);
        // The expected texts hold Chinese characters, so they have to be read as UTF-8;
        // fromLatin1, as used for the English tables, would turn each byte into a character of its
        // own.
        EXPECT_EQ(p.firstLine, QString::fromUtf8(c.first));
        EXPECT_EQ(p.secondLine, QString::fromUtf8(c.second));
    }
    // Units of the summary's time are Chinese too.
    EXPECT_EQ(DetectionPage::detectionTimeText(1'234'567us), QString::fromUtf8("1.23 秒"));
    EXPECT_EQ(DetectionPage::detectionTimeText(999'999us), QString::fromUtf8("999 毫秒"));
    QCoreApplication::removeTranslator(&chinese);
}

TEST(DetectionProgressTest, BarFillsTheKnownPartClampedAndAllOfAnUnknownOne)
{
    DetectionProgressBar bar;
    const std::pair<std::optional<double>, double> cases[] = {
        {std::nullopt, 1.0}, {0.0, 0.0}, {0.5, 0.5}, {1.7, 1.0}, {-0.2, 0.0}};
    // One bar goes through the cases in turn, and the comma operator sets the progress before the
    // filled part is read. No events are processed in between, so the new value must count at
    // once, even when it falls from full to 0.0.
    for (const auto& [fraction, filled] : cases)
        EXPECT_DOUBLE_EQ((bar.setProgress(fraction, false), bar.filledPart()), filled);
    // The calls above passed false as the second argument, and the height is kMarkHeight all the
    // same.
    EXPECT_EQ(bar.height(), DetectionProgressBar::kMarkHeight);
}

TEST(SummaryTextTest, TimesAndTheSummaryLine)
{
    // Below one second the time is given in whole milliseconds, cut off: 999'999 microseconds stay
    // 999 ms and do not become 1000 ms. From 1'000'000 on it is seconds with two decimals, also
    // beyond a minute.
    const std::pair<std::optional<std::chrono::microseconds>, const char*> times[] = {
        {std::nullopt, "-"},     {0us, "0 ms"},           {999'999us, "999 ms"},
        {1'000'000us, "1.00 s"}, {1'234'567us, "1.23 s"}, {60'000'000us, "60.00 s"},
    };
    for (const auto& [elapsed, text] : times)
        EXPECT_EQ(DetectionPage::detectionTimeText(elapsed), QString::fromLatin1(text));

    // One size group of three files of 1 000 bytes: 2 000 bytes to save.
    DuplicateGroupList groups(1);
    // One file of the group is kept, so the savings are (3 - 1) * 1000 bytes. The text divides by
    // 1024, and 2000 / 1024 = 1.95 is shown as 2.0 KB.
    groups[0].fileSize = 1000;
    for (const char* name : {"/m/a.mp4", "/m/b.mp4", "/m/c.mp4"})
        groups[0].files.append(makeVideoFile(QString::fromLatin1(name), 1000, 0));
    EXPECT_EQ(DetectionPage::summaryText(groups.size(), potentialSavings(groups), 999'999us),
              QStringLiteral("Found 1 duplicate group(s) | Save 2.0 KB by deleting | Scan time: 999 ms"));
    EXPECT_EQ(DetectionPage::summaryText(0, 0, std::nullopt),
              QStringLiteral("Found 0 duplicate group(s) | Save 0.0 B by deleting | Scan time: -"));
    // Files left out of the run are named; none, nothing is added.
    EXPECT_EQ(DetectionPage::summaryText(1, 2000, 999'999us, 3),
              QStringLiteral("Found 1 duplicate group(s) | Save 2.0 KB by deleting | Scan time: 999 ms | "
                             "3 file(s) could not be examined"));
    EXPECT_EQ(DetectionPage::noticeText(DetectionNotice::resultsNotCached),
              QStringLiteral("Results could not be cached"));
}

TEST(ModeCardsTest, ThreeRowsFrom700PixelsOneColumnBelow)
{
    AnalysisCache cache;
    ToolLocator tools;
    MethodServices services{cache, tools};
    MethodRegistry methods;
    registerMethods(methods, services);
    ModeCardsBox box(methods);
    for (ModeCard* card : box.cards())
        card->setLanguage(true);
    box.show(); // a hidden widget gets its resize only when shown
    auto geometryOf = [&box](DuplicateMode mode) { return box.card(mode)->geometry(); };

    box.resize(699, box.heightForWidth(699));
    int y = 0; // each card 12 below the one before
    for (DuplicateMode mode : allDuplicateModes()) {
        // In one column the cards are stacked in the order of allDuplicateModes, so a change of
        // that order moves the cards as well.
        const QRect r = geometryOf(mode);
        EXPECT_EQ(r.x(), 0);
        EXPECT_EQ(r.width(), 699);
        EXPECT_EQ(r.y(), y);
        // QRect::bottom() is the last row inside the rectangle, so the first free row is one
        // further. The same + 1 appears in the checks of the wide layout below.
        y = r.bottom() + 1 + ModeCardsBox::kSpacing;
    }

    // 700 is the first width with cards side by side. There the top pair is (700 - 12) / 2 = 344
    // wide: the size card covers 0 to 343, the hash card 356 to 699. The last card is 350 wide and
    // starts at 175.
    for (int width : {700, 1000}) {
        SCOPED_TRACE(width);
        box.resize(width, box.heightForWidth(width));
        const QRect size = geometryOf(DuplicateMode::sizeMatch);
        const QRect hash = geometryOf(DuplicateMode::hashMatch);
        const QRect audio = geometryOf(DuplicateMode::audioMatch);
        const QRect visual = geometryOf(DuplicateMode::videoTmkPdqf);
        const QRect clip = geometryOf(DuplicateMode::clipMatch);
        EXPECT_EQ(size.y(), hash.y());
        EXPECT_EQ(size.width(), (width - 12) / 2);
        EXPECT_EQ(hash.x() - size.right() - 1, 12);
        EXPECT_EQ(hash.right(), width - 1);
        EXPECT_EQ(audio.y(), size.bottom() + 1 + 12);
        EXPECT_EQ(audio.y(), visual.y());
        EXPECT_EQ(clip.y(), audio.bottom() + 1 + 12);
        EXPECT_EQ(clip.width(), width / 2);
        EXPECT_EQ(clip.x(), width / 4) << "centred, space : card : space = 1 : 2 : 1";
        // The height asked for ends exactly at the last card, with no spacing after it.
        EXPECT_EQ(box.heightForWidth(width), clip.bottom() + 1);
    }
}

TEST(MarkOrderTest, DefaultMarksFirstThenTheUsersInTheirOrder)
{
    DuplicateGroupList groups(2);
    for (const char* name : {"/m/a", "/m/b", "/m/c"})
        groups[0].files.append(makeVideoFile(QString::fromLatin1(name), 5, 0));
    for (const char* name : {"/m/d", "/m/e"})
        groups[1].files.append(makeVideoFile(QString::fromLatin1(name), 4, 0));
    auto selection = std::make_shared<PathSet>(defaultDeletionSelection(groups)); // b, c, e
    MarkOrder order;
    // Nothing has been noted yet, so the order comes from the groups and from the files within
    // them.
    EXPECT_EQ(order.ordered(selection, groups), (QStringList{"/m/b", "/m/c", "/m/e"}));

    // The user marks d, then a; then unmarks and re-marks b.
    for (const char* path : {"/m/d", "/m/a", "/m/b"}) {
        // For b the insert changes nothing, as the path is in the set already; it is the note that
        // takes b out of the default marks and puts it at the end.
        selection->insert(QString::fromLatin1(path));
        order.noteMarked(selection, QString::fromLatin1(path));
    }
    // Paths without a note come first in group order, here c and e, followed by d, a and b in the
    // order they were noted.
    EXPECT_EQ(order.ordered(selection, groups), (QStringList{"/m/c", "/m/e", "/m/d", "/m/a", "/m/b"}));

    // Another set (another result) keeps its own order; forgetting a set resets it.
    auto other = std::make_shared<PathSet>(PathSet{"/m/a", "/m/e"});
    order.noteMarked(other, QStringLiteral("/m/a"));
    // Only a was noted for this set, so e goes first although a stands in an earlier group.
    EXPECT_EQ(order.ordered(other, groups), (QStringList{"/m/e", "/m/a"}));
    order.forget(selection);
    // Forgetting drops the notes, not the marks: the set still holds its five paths, and they come
    // out in group order again.
    EXPECT_EQ(order.ordered(selection, groups), (QStringList{"/m/a", "/m/b", "/m/c", "/m/d", "/m/e"}));
    EXPECT_EQ(order.ordered(other, groups), (QStringList{"/m/e", "/m/a"}));

    // A file that two groups list is queued once: twice would ask the Trash for it again and
    // report the second request as a file that could not be moved.
    DuplicateGroupList overlapping(2);
    for (const char* name : {"/m/x", "/m/shared"})
        overlapping[0].files.append(makeVideoFile(QString::fromLatin1(name), 5, 0));
    for (const char* name : {"/m/y", "/m/shared"})
        overlapping[1].files.append(makeVideoFile(QString::fromLatin1(name), 4, 0));
    // x is in a group but not in the set, so it must not be queued. The shared file takes the
    // place of its first listing, ahead of y from the second group.
    auto shared = std::make_shared<PathSet>(PathSet{"/m/shared", "/m/y"});
    EXPECT_EQ(MarkOrder().ordered(shared, overlapping), (QStringList{"/m/shared", "/m/y"}));
}

// The list on its own scrolls itself. Scrolled far down, a new and shorter result used to be laid
// out from the old positions while its bar moved back, binding pieces to groups it did not have.
TEST(GroupListViewTest, ANewShorterResultWhileScrolledDownShowsOnlyItsOwnGroups)
{
    // Group numbers in the paths start at 0 while the titles start at 1, so the last of 200 groups
    // holds /m/a199-0.mp4 and is titled Duplicate Group 200. The sizes 100 + g differ from group
    // to group.
    auto groupsOf = [](int count, const QString& stem) {
        auto groups = std::make_shared<DuplicateGroupList>(count);
        for (int g = 0; g < count; ++g)
            for (int f = 0; f < 2; ++f)
                (*groups)[g].files.append(
                    makeVideoFile(QStringLiteral("/m/%1%2-%3.mp4").arg(stem).arg(g).arg(f), 100 + g, 0));
        return groups;
    };
    GroupListView list;
    list.resize(600, 400);
    list.show();
    auto selection = std::make_shared<PathSet>();
    list.setData(groupsOf(200, QStringLiteral("a")), selection);
    // Pending events are delivered first, so that the maximum read next belongs to the finished
    // layout of the new groups.
    QCoreApplication::processEvents();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    ASSERT_FALSE(list.visibleHeaders().isEmpty());
    EXPECT_EQ(list.visibleHeaders().last()->titleText(), QStringLiteral("Duplicate Group 200"));

    // The stem contains the count, so a row still bound to an earlier result fails the prefix
    // check below. The dash closes the number, which keeps one count from being the beginning of
    // another.
    for (const int count : {3, 150}) {
        list.setData(groupsOf(count, QStringLiteral("b%1-").arg(count)), selection);
        QCoreApplication::processEvents();
        // New data starts at the top, whatever position the previous result was left in.
        EXPECT_EQ(list.verticalScrollBar()->value(), 0);
        ASSERT_FALSE(list.visibleHeaders().isEmpty());
        EXPECT_EQ(list.visibleHeaders().first()->titleText(), QStringLiteral("Duplicate Group 1"));
        for (GroupFileRow* row : list.visibleRows())
            EXPECT_TRUE(row->file().path.startsWith(QStringLiteral("/m/b%1-").arg(count)))
                << row->file().path.toStdString();
        // Scrolls to the end again, so that the next result also arrives while the list is away
        // from its top.
        list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
}
