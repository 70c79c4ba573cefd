/*
 * Checks the text of the duplicate report, mostly by comparing it word for word. A detection mode
 * and settings become a report input through a shared method fixture; each test then adds groups,
 * per-file match details or skipped files, renders the input to text and compares all of it or a
 * slice. Separate tests cover the number formats, the report's file name, the Chinese mode name
 * and the escaping of control characters, which the scan report must pass too. One test switches
 * the process's numeric locale for its duration, so it first proves that the switch took effect.
 */
#include "DetectionHarness.h"
#include "audio/AudioMatchDetail.h"
#include "common/FileSize.h"
#include "common/TextEscape.h"
#include "detection/DuplicateReport.h"
#include "perception/VisualMatchDetail.h"
#include "scan/ScanReport.h"
#include "semantic/ClipMatchEngine.h"
#include "semantic/SemanticMatchDetail.h"
#include "semantic/SemanticModelState.h"

#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>

using namespace vizeru;

namespace {

VideoFile video(const char* path, qint64 size)
{
    return makeVideoFile(QString::fromUtf8(path), size, 0);
}

// The report's header of a method for some settings, as the page and the command line make it.
DuplicateReportInput reportFor(DuplicateMode mode, const AppSettings& settings = {})
{
    // Built on the first call and reused by later calls in the process. It is const, and each call
    // makes a fresh input from it, so what a test sets on its input does not reach the next test.
    static const test::MethodsFixture fixture;
    return duplicateReportInput(fixture.method(mode), settings);
}

// The lines between the savings line and the first blank line: the parameter block.
QStringList parameterLines(const QString& report)
{
    const QStringList lines = report.split(QLatin1Char('\n'));
    QStringList out;
    // Index 5 skips the title, the rule of equals signs, the mode, the group count and the
    // savings. The block is read by position, so an input with a detection time would put that
    // line first in the result. A report without parameters has its blank line at index 5 and
    // gives an empty list.
    for (qsizetype i = 5; i < lines.size() && !lines[i].isEmpty(); ++i)
        out.append(lines[i]);
    return out;
}

} // namespace

TEST(DuplicateReport, NumberFormats)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Fixed
    {
        double value;
        int decimals;
        const char* text;
    };
    // Exact binary ties go to the even digit: 2.5 gives "2" and 0.125 gives "0.12", where rounding
    // half up would give "3" and "0.13". A small negative value keeps its sign as "-0", a huge one
    // is written out without an exponent, and NaN is a word whatever the number of decimals.
    for (const Fixed& c :
         {Fixed{85.67, 1, "85.7"}, Fixed{0.9, 2, "0.90"}, Fixed{0.8766, 2, "0.88"}, Fixed{80.0, 0, "80"},
          Fixed{0.2 * 100, 0, "20"}, Fixed{2.5, 0, "2"}, Fixed{0.125, 2, "0.12"}, Fixed{-0.4, 0, "-0"},
          Fixed{1e20, 1, "100000000000000000000.0"}, Fixed{nan, 1, "NaN"}, Fixed{nan, 0, "NaN"}})
        EXPECT_EQ(formatFixed(c.value, c.decimals), QString::fromLatin1(c.text))
            << c.value << " / " << c.decimals;

    struct Plain
    {
        double value;
        const char* text;
    };
    // The plain format keeps as many digits as the double needs, so 0.1 stays "0.1" while 0.1 +
    // 0.2 shows all 17 significant digits. A whole number still gets ".0", and neither 1e21 nor
    // 1e-7 falls back to an exponent.
    for (const Plain& c :
         {Plain{5, "5.0"}, Plain{2.5, "2.5"}, Plain{8.0, "8.0"}, Plain{0.1, "0.1"},
          Plain{0.1 + 0.2, "0.30000000000000004"}, Plain{-3, "-3.0"}, Plain{1e21, "1000000000000000000000.0"},
          Plain{1e-7, "0.0000001"}, Plain{123456.789, "123456.789"}, Plain{nan, "NaN"}})
        EXPECT_EQ(formatPlainDecimal(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(DuplicateReport, HashReportLayout)
{
    DuplicateReportInput in = reportFor(DuplicateMode::hashMatch);
    // 123999 microseconds must print as 123 ms: the part below a millisecond is cut off, not
    // rounded up to 124.
    in.elapsed = std::chrono::microseconds(123999);
    // The savings count every copy but one: two of the three 5 MB files give 10.00 MB, and the
    // group of empty files adds nothing. Two files in the first group share the name a.mp4, so
    // only their paths tell them apart.
    in.groups = {
        DuplicateGroup{{video("/m/a.mp4", 5 * 1024 * 1024), video("/m/sub/a copy.mp4", 5 * 1024 * 1024),
                        video("/m/x/a.mp4", 5 * 1024 * 1024)},
                       5 * 1024 * 1024,
                       {}},
        DuplicateGroup{{video("/m/e1.mkv", 0), video("/m/e2.mkv", 0)}, 0, {}}};
    EXPECT_EQ(duplicateReportText(in), QStringLiteral("Vantrel Scanner - Duplicate Detection Results\n"
                                                      "==================================================\n"
                                                      "Detection Mode: Hash Match\n"
                                                      "Total duplicate groups: 2\n"
                                                      "Potential savings: 10.00 MB\n"
                                                      "Detection time: 123 ms\n"
                                                      "\n"
                                                      "--- Duplicate Group 1 (3 files, 5.00 MB each) ---\n"
                                                      "  a.mp4\n"
                                                      "    Path: /m/a.mp4\n"
                                                      "  a copy.mp4\n"
                                                      "    Path: /m/sub/a copy.mp4\n"
                                                      "  a.mp4\n"
                                                      "    Path: /m/x/a.mp4\n"
                                                      "\n"
                                                      "--- Duplicate Group 2 (2 files, 0.0 B each) ---\n"
                                                      "  e1.mkv\n"
                                                      "    Path: /m/e1.mkv\n"
                                                      "  e2.mkv\n"
                                                      "    Path: /m/e2.mkv\n"
                                                      "\n"));

    // Without a known time the line is absent, and nothing else changes.
    in.elapsed.reset();
    in = reportFor(DuplicateMode::sizeMatch);
    // With no groups the report is just the header and its closing blank line. The savings line
    // stays, at 0.0 B, and size matching adds no parameter lines.
    EXPECT_EQ(duplicateReportText(in), QStringLiteral("Vantrel Scanner - Duplicate Detection Results\n"
                                                      "==================================================\n"
                                                      "Detection Mode: Size Match\n"
                                                      "Total duplicate groups: 0\n"
                                                      "Potential savings: 0.0 B\n"
                                                      "\n"));
}

// Files the method could not examine follow the groups, each with its reason; a reason or a
// name cannot add lines of its own. The count also holds files the scan could not read.
TEST(DuplicateReport, FilesNotExaminedAreListedWithTheirReasons)
{
    DuplicateReportInput in = reportFor(DuplicateMode::audioMatch);
    // The total is set apart from the list below and is larger on purpose: the header line must
    // show 3 while the heading of the section counts the 2 listed files.
    in.unexaminedFiles = 3;
    // The second entry has a line break in both its path and its reason. Each must come out as a
    // backslash and an n, which keeps the entry at two lines.
    in.unexamined = {
        {QStringLiteral("/m/a.mp4"), QStringLiteral("ERROR: Error reading from file: I/O error")},
        {QStringLiteral("/m/b\n.mp4"), QStringLiteral("line one\nline two")}};
    const QString text = duplicateReportText(in);
    EXPECT_TRUE(text.contains(QStringLiteral("Files not examined: 3\n"))) << text.toStdString();
    // Matching the end of the text also proves that nothing follows this section.
    EXPECT_TRUE(text.endsWith(QStringLiteral("--- Files not examined (2 files, in no group) ---\n"
                                             "  /m/a.mp4\n"
                                             "    Reason: ERROR: Error reading from file: I/O error\n"
                                             "  /m/b\\n.mp4\n"
                                             "    Reason: line one\\nline two\n"
                                             "\n")))
        << text.toStdString();
}

TEST(DuplicateReport, VisualPerceptionReportWithMatchLines)
{
    DuplicateReportInput in = reportFor(DuplicateMode::videoTmkPdqf);
    DuplicateGroup g{{video("/v/big.mp4", 3000), video("/v/small.mp4", 1500)}, 1500, {}};
    // Details are keyed by the file's full path, which must equal the path in the group for the
    // match line to land under the right file.
    g.details = {{QStringLiteral("/v/big.mp4"), std::make_shared<VisualMatchDetail>(0.9, 0.8766)},
                 {QStringLiteral("/v/small.mp4"), std::make_shared<VisualMatchDetail>(1.0, 0.755)}};
    in.groups = {g};
    // Sizes are divided by 1024: the total is 3000 + 1500 = 4500 bytes, or 4.4 KB, and the savings
    // are 1500 bytes, or 1.5 KB. The sizes differ, so each file gets a size line between its path
    // and its match line. Scores are rounded to two decimals, so 0.8766 shows as 0.88.
    EXPECT_EQ(duplicateReportText(in), QStringLiteral("Vantrel Scanner - Duplicate Detection Results\n"
                                                      "==================================================\n"
                                                      "Detection Mode: Visual Perception Match\n"
                                                      "Total duplicate groups: 1\n"
                                                      "Potential savings: 1.5 KB\n"
                                                      "C1 threshold: 0.70\n"
                                                      "C2 threshold: 0.70\n"
                                                      "Duration tolerance: 5.0s / 20%\n"
                                                      "Max comparisons per needle: 50\n"
                                                      "Hash timeout: 120s | Query timeout: 120s\n"
                                                      "\n"
                                                      "--- Duplicate Group 1 (2 files, 4.4 KB total) ---\n"
                                                      "  big.mp4\n"
                                                      "    Path: /v/big.mp4\n"
                                                      "    Size: 2.9 KB\n"
                                                      "    TMK match: c1 0.90 | c2 0.88\n"
                                                      "  small.mp4\n"
                                                      "    Path: /v/small.mp4\n"
                                                      "    Size: 1.5 KB\n"
                                                      "    TMK match: c1 1.00 | c2 0.76\n"
                                                      "\n"));
}

// The wording follows the sizes of the files, not the detection mode. Equal sizes give "each" and
// no size lines, even for a similarity method; differing sizes give "total" and one size line per
// file.
TEST(DuplicateReport, GroupHeaderGivesEachSizeOnlyWhenTheSizesAgree)
{
    const qint64 mb = 1024 * 1024;
    struct Case
    {
        const char* what;
        DuplicateMode mode;
        QList<qint64> sizes;
        // The group's own size, which is the smallest file's size in each case here. The header
        // must not show it as the size of each file when the others are larger.
        qint64 fileSize;
        QString header;
        QStringList sizeLines; // one per file, or none
    };
    // In the first case 11.4 + 4.2 + 4.1 MB make the 19.70 MB total. In the third, 3000 + 3000 +
    // 1000 = 7000 bytes are 6.8 KB, and the 1000-byte file stays in bytes because it is below
    // 1024. There two of the three files agree, which is not enough for "each".
    const Case cases[] = {
        {"similarity files of three sizes",
         DuplicateMode::audioMatch,
         {qint64(11.4 * mb), qint64(4.2 * mb), qint64(4.1 * mb)},
         qint64(4.1 * mb),
         QStringLiteral("--- Duplicate Group 1 (3 files, 19.70 MB total) ---"),
         {"    Size: 11.40 MB", "    Size: 4.20 MB", "    Size: 4.10 MB"}},
        {"similarity files of one size",
         DuplicateMode::clipMatch,
         {2048, 2048},
         2048,
         QStringLiteral("--- Duplicate Group 1 (2 files, 2.0 KB each) ---"),
         {}},
        {"two sizes, the larger one twice",
         DuplicateMode::videoTmkPdqf,
         {3000, 3000, 1000},
         1000,
         QStringLiteral("--- Duplicate Group 1 (3 files, 6.8 KB total) ---"),
         {"    Size: 2.9 KB", "    Size: 2.9 KB", "    Size: 1000.0 B"}},
        {"size group",
         DuplicateMode::sizeMatch,
         {5 * mb, 5 * mb, 5 * mb},
         5 * mb,
         QStringLiteral("--- Duplicate Group 1 (3 files, 5.00 MB each) ---"),
         {}},
        {"hash group of empty files",
         DuplicateMode::hashMatch,
         {0, 0},
         0,
         QStringLiteral("--- Duplicate Group 1 (2 files, 0.0 B each) ---"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The input is filled by hand with only a mode label and a group, as the group header does
        // not need the method's settings.
        DuplicateReportInput in;
        in.modeLabel = duplicateModeName(c.mode);
        DuplicateGroup g;
        g.fileSize = c.fileSize;
        for (qsizetype i = 0; i < c.sizes.size(); ++i)
            g.files.append(makeVideoFile(QStringLiteral("/v/f%1.mp4").arg(i), c.sizes[i], 0));
        in.groups = {g};
        const QStringList lines = duplicateReportText(in).split(QLatin1Char('\n'));
        // The header's position anchors the check at the end of the loop. A file with a size takes
        // three lines, name, path and size, so the size of file i is at header + 3 + 3 * i: 3
        // lines below the header for the first file, 6 for the second.
        const qsizetype header = lines.indexOf(c.header);
        // Stops the test when the header is missing, because -1 would make the line lookups below
        // read the wrong places.
        ASSERT_GE(header, 0) << duplicateReportText(in).toStdString();
        QStringList sizeLines;
        for (const QString& l : lines)
            if (l.startsWith(QStringLiteral("    Size: ")))
                sizeLines << l;
        // Comparing whole lists also covers the cases that expect no size lines, where a single
        // stray one fails.
        EXPECT_EQ(sizeLines, c.sizeLines);
        // Each size stands under its file's path.
        for (qsizetype i = 0; i < c.sizeLines.size(); ++i)
            EXPECT_EQ(lines[header + 3 + 3 * i], c.sizeLines[i]);
    }
}

TEST(DuplicateReport, AudioAndSemanticParametersAndMatchLines)
{
    DuplicateReportInput audio = reportFor(DuplicateMode::audioMatch);
    // Both files have the same size, so no size line comes between the path and the match line
    // expected below.
    DuplicateGroup g{{video("/v/a.mp4", 10), video("/v/b.mp4", 10)}, 10, {}};
    // Only the first file gets a detail. Its 93.25 is an exact tie at one decimal and goes to the
    // even digit, 93.2.
    g.details = {{QStringLiteral("/v/a.mp4"), std::make_shared<AudioMatchDetail>(93.25, false)}};
    audio.groups = {g};
    EXPECT_EQ(parameterLines(duplicateReportText(audio)),
              (QStringList{QStringLiteral("Audio mode: Full"), QStringLiteral("Chunk length: 120s"),
                           QStringLiteral("Overlap: true"), QStringLiteral("Similarity threshold: 80%"),
                           QStringLiteral("Max alignment lag: 200")}));
    EXPECT_TRUE(duplicateReportText(audio).contains(
        QStringLiteral("    Path: /v/a.mp4\n    Audio match: 93.2%\n  b.mp4\n    Path: /v/b.mp4\n\n")))
        << "only files with a detail get a match line";
    AppSettings changed;
    changed.audio_fingerprint_mode = AudioFingerprintMode::fast120;
    changed.audio_overlap = false;
    changed.audio_threshold = 72.5;
    audio = reportFor(DuplicateMode::audioMatch, changed);
    audio.groups = {g};
    // The threshold of 72.5 prints without decimals, and the tie again goes to the even digit, 72.
    // Only the first four lines are compared; the alignment lag is left out.
    EXPECT_EQ(parameterLines(duplicateReportText(audio)).mid(0, 4),
              (QStringList{QStringLiteral("Audio mode: Fast 120s"), QStringLiteral("Chunk length: 120s"),
                           QStringLiteral("Overlap: false"), QStringLiteral("Similarity threshold: 72%")}));

    // The installed-package line comes from the lists the semantic panel shares with its engine.
    static const test::MethodsFixture semantic;
    const DetectionMethod& clipMethod = semantic.method(DuplicateMode::clipMatch);
    // The method holds its services in a std::any, and the cast throws std::bad_any_cast if the
    // stored type is another one. The model state reached through this copy is the one the method
    // reads, so the installs below show up in later reports.
    const SemanticServices services = std::any_cast<SemanticServices>(clipMethod.services);
    AppSettings clipSettings;
    clipSettings.clip_package_id = QStringLiteral("my-model");
    DuplicateReportInput clip = duplicateReportInput(clipMethod, clipSettings);
    g.details = {{QStringLiteral("/v/b.mp4"), std::make_shared<SemanticMatchDetail>(0.8567)}};
    clip.groups = {g};
    // The expected block while the selected package is not installed: choosing an id in the
    // settings adds no line by itself.
    const QStringList withoutPackage{
        QStringLiteral("Similarity threshold: 85%"), QStringLiteral("Sampled frames: 8"),
        QStringLiteral("Duration tolerance: 8.0s / 20%"), QStringLiteral("Max matches per video: 50"),
        QStringLiteral("Embedding timeout: 180s")};
    EXPECT_EQ(parameterLines(duplicateReportText(clip)), withoutPackage);
    EXPECT_TRUE(
        duplicateReportText(clip).contains(QStringLiteral("    Path: /v/b.mp4\n    CLIP match: 85.7%\n")));
    InstalledModelPackage other;
    other.id = QStringLiteral("other-model");
    InstalledModelPackage mine;
    mine.id = QStringLiteral("my-model");
    mine.version = QStringLiteral("1.2.0");
    mine.modelName = QStringLiteral("CLIP ViT-B/32");
    // Installs a package with a different id first, to show that the line depends on a matching id
    // and not on the list having an entry.
    services.models->setInstalled({other});
    EXPECT_EQ(parameterLines(duplicateReportText(duplicateReportInput(clipMethod, clipSettings))),
              withoutPackage)
        << "only the selected package is named";
    services.models->setInstalled({other, mine});
    // The input is made again after the change to the installed list, so that it is built from the
    // new state.
    clip = duplicateReportInput(clipMethod, clipSettings);
    EXPECT_EQ(parameterLines(duplicateReportText(clip)),
              withoutPackage + QStringList{QStringLiteral("Installed package: CLIP ViT-B/32 v1.2.0")});
    // The seconds keep their digits, so 2.25 is not shortened to one decimal, while the fraction
    // 0.25 becomes 25%. The tolerance is the third parameter line, index 2.
    clipSettings.clip_duration_tolerance_sec = 2.25;
    clipSettings.clip_duration_tolerance_pct = 0.25;
    clip = duplicateReportInput(clipMethod, clipSettings);
    EXPECT_EQ(parameterLines(duplicateReportText(clip))[2],
              QStringLiteral("Duration tolerance: 2.25s / 25%"));
}

TEST(DuplicateReport, ChineseChangesOnlyTheModeName)
{
    // The translation is in place before either report is made, so the two inputs differ only in
    // the locale of their settings.
    test::ChineseTranslation translation;
    ASSERT_TRUE(translation.loaded());
    const DuplicateGroupList groups{DuplicateGroup{{video("/v/a.mp4", 10), video("/v/b.mp4", 10)}, 10, {}}};
    DuplicateReportInput in = reportFor(DuplicateMode::clipMatch);
    in.groups = groups;
    const QString english = duplicateReportText(in);
    AppSettings zhSettings;
    zhSettings.locale = AppLocale::zh;
    in = reportFor(DuplicateMode::clipMatch, zhSettings);
    in.groups = groups;
    const QString chinese = duplicateReportText(in);
    QStringList en = english.split(QLatin1Char('\n'));
    QStringList zh = chinese.split(QLatin1Char('\n'));
    ASSERT_EQ(en.size(), zh.size());
    EXPECT_EQ(zh[2], QString::fromUtf8("Detection Mode: 视觉语义匹配 (实验性)"));
    en.removeAt(2);
    zh.removeAt(2);
    EXPECT_EQ(en, zh);
    EXPECT_TRUE(chinese.toUtf8().startsWith("Vantrel")) << "no byte-order mark";
}

TEST(DuplicateReport, FileNameHasTheDate)
{
    // Month and day are padded to two digits, so 7 March becomes 03_07.
    EXPECT_EQ(duplicateReportFileName(QDate(2026, 3, 7)), QStringLiteral("Duplicates_Result_2026_03_07.txt"));
    EXPECT_EQ(duplicateReportFileName(QDate(2025, 12, 31)),
              QStringLiteral("Duplicates_Result_2025_12_31.txt"));
}

namespace {

// LC_NUMERIC set to German (decimal comma) for the object's life. The machine need not have
// the locale installed: it is compiled with localedef into a temporary folder.
class GermanNumbers
{
public:
    GermanNumbers()
    {
        // Each early return leaves the object inactive, and the test must ask active() before
        // relying on the locale.
        if (!m_dir.isValid())
            return;
        // The folder name must be the same as the name given to setlocale below, since the locale
        // is looked up by that name under LOCPATH. The slash in the path makes localedef write
        // there and not into the system's locale archive.
        const QString target = m_dir.path() + QStringLiteral("/de_DE.UTF-8");
        // Waits for localedef to end. A program that cannot be started or crashes gives a negative
        // result, so comparing with zero covers those cases as well as a failed build.
        if (QProcess::execute(QStringLiteral("localedef"),
                              {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                               QStringLiteral("UTF-8"), target}) != 0)
            return;
        ::setenv("LOCPATH", m_dir.path().toLocal8Bit().constData(), 1);
        // A null locale only asks for the current name. It is copied into a string because the
        // next setlocale call may overwrite the buffer it came from. LOCPATH has to be set before
        // that call, or the new locale would not be found.
        m_previous = std::setlocale(LC_NUMERIC, nullptr);
        m_active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~GermanNumbers()
    {
        // The old locale is put back only if the switch succeeded; otherwise m_previous may be
        // empty, and an empty name would select the environment's locale.
        if (m_active)
            std::setlocale(LC_NUMERIC, m_previous.c_str());
        ::unsetenv("LOCPATH");
    }
    bool active() const { return m_active; }

private:
    // Deleted with its contents when the object goes, after the destructor's body has run, so the
    // compiled locale exists for as long as it is in use.
    QTemporaryDir m_dir;
    std::string m_previous;
    bool m_active = false;
};

} // namespace

TEST(DuplicateReport, NumbersIgnoreACommaDecimalLocale)
{
    // Lives until the test ends, so the old locale also comes back when an assertion leaves the
    // test early.
    GermanNumbers german;
    ASSERT_TRUE(german.active()) << "localedef could not build de_DE";
    char probe[16];
    // A control check: if C formatting still wrote a point here, the checks below would pass
    // without proving anything.
    std::snprintf(probe, sizeof probe, "%.2f", 0.7);
    ASSERT_STREQ(probe, "0,70") << "the locale is in force for C formatting";

    DuplicateReportInput visual = reportFor(DuplicateMode::videoTmkPdqf);
    DuplicateGroup g{{video("/v/a.mp4", 1536), video("/v/b.mp4", 1536)}, 1536, {}};
    g.details = {{QStringLiteral("/v/a.mp4"), std::make_shared<VisualMatchDetail>(0.9, 0.8766)}};
    visual.groups = {g};
    const QString text = duplicateReportText(visual);
    // These four lines cover a file size, a fixed two-decimal value, a plain decimal and match
    // scores. Each must keep its point; 1536 bytes are exactly 1.5 KB.
    for (const char* expected : {"Potential savings: 1.5 KB\n", "C1 threshold: 0.70\n",
                                 "Duration tolerance: 5.0s / 20%\n", "TMK match: c1 0.90 | c2 0.88\n"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();

    DuplicateReportInput audio = reportFor(DuplicateMode::audioMatch);
    g.details = {{QStringLiteral("/v/a.mp4"), std::make_shared<AudioMatchDetail>(94.6, false)}};
    audio.groups = {g};
    EXPECT_TRUE(duplicateReportText(audio).contains(QStringLiteral("Audio match: 94.6%\n")));
    EXPECT_EQ(formatFixed(0.7, 2), QStringLiteral("0.70"));
    // 5242880 is 5 * 1024 * 1024. The formatters are also called directly, so a failure can be
    // told apart from one in the report's layout.
    EXPECT_EQ(formatFileSize(5242880), QStringLiteral("5.00 MB"));
    EXPECT_TRUE(
        QString::fromUtf8(buildScanReport({video("/v/a.mp4", 1536)})).contains(QStringLiteral("(1.5 KB)")));
}

TEST(TextReports, NamesAndPathsShowControlCharactersEscaped)
{
    struct Case
    {
        const char* raw;
        const char* shown;
    };
    for (const Case& c : {Case{"plain name.mp4", "plain name.mp4"}, Case{"a\nb", "a\\nb"},
                          Case{"tab\there\r", "tab\\there\\r"}, Case{"esc\x1b[31m", "esc\\x1b[31m"},
                          Case{"del\x7f", "del\\x7f"}, Case{"nel\xc2\x85", "nel\\x85"},
                          Case{"sep\xe2\x80\xa8x", "sep\\u2028x"}, Case{"视频 \\ back", "视频 \\ back"}})
        EXPECT_EQ(escapeControlCharacters(QString::fromUtf8(c.raw)), QString::fromUtf8(c.shown)) << c.raw;

    // A name that tries to add a fake "Path:" line to both reports.
    const VideoFile forged = makeVideoFile(QStringLiteral("/v/x\n  Path: FAKE.mp4\n.mp4"), 10, 0);
    const VideoFile other = video("/v/y.mp4", 10);
    const QString scan = QString::fromUtf8(buildScanReport({forged, other}));
    DuplicateReportInput in = reportFor(DuplicateMode::sizeMatch);
    // The same two files go into both reports, so one set of checks serves for both.
    in.groups = {DuplicateGroup{{forged, other}, 10, {}}};
    const QString duplicates = duplicateReportText(in);
    for (const QString& report : {scan, duplicates}) {
        qsizetype pathLines = 0;
        // Lines are trimmed first, so a path line counts at any indent. An unescaped line break
        // would put "Path: FAKE.mp4" on a line of its own and lift the count above two.
        for (const QString& line : report.split(QLatin1Char('\n')))
            pathLines += line.trimmed().startsWith(QStringLiteral("Path: ")) ? 1 : 0;
        EXPECT_EQ(pathLines, 2) << "one path line per file\n" << report.toStdString();
        EXPECT_FALSE(report.contains(QStringLiteral("\n  Path: FAKE.mp4"))) << report.toStdString();
        // The name must not merely be dropped or cut: the whole path has to appear on one line,
        // with both breaks written as escapes.
        EXPECT_TRUE(report.contains(QStringLiteral("Path: /v/x\\n  Path: FAKE.mp4\\n.mp4\n")))
            << report.toStdString();
    }
}
