/*
 * Pins the names, texts and order of the five detection methods, using a MethodsFixture with every
 * method registered. Each test walks a table with one row per mode and compares it with what the
 * registry and the mode functions return. The two tests on texts also keep the Chinese translation
 * installed while they ask for both languages, so the English calls must not pick up translated
 * text. The last test looks at command line words, engines and options.
 */
#include "DetectionHarness.h"

#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

using namespace vizeru;
using vizeru::test::ChineseTranslation;
using vizeru::test::MethodsFixture;

TEST(DuplicateMode, NamesLabelsAndTagLinesInBothLanguages)
{
    MethodsFixture f;
    ChineseTranslation chinese;
    ASSERT_TRUE(chinese.loaded());
    // Both languages sit in one row. The tables hold UTF-8 literals, hence the fromUtf8 calls in
    // the comparisons.
    struct Case
    {
        DuplicateMode mode;
        const char* name;
        const char* labelEn;
        const char* labelZh;
        const char* tagEn;
        const char* tagZh;
    };
    const Case cases[] = {
        {DuplicateMode::sizeMatch, "sizeMatch", "Size Match", "大小匹配", "Same size, may differ in content",
         "大小相同，内容可能不同"},
        {DuplicateMode::hashMatch, "hashMatch", "Hash Match", "哈希匹配", "Byte-for-byte identical",
         "字节完全一致"},
        {DuplicateMode::audioMatch, "audioMatch", "Audio Fingerprint Match", "音频指纹匹配",
         "Re-encoded or transcoded videos", "重编码或转码的视频"},
        {DuplicateMode::videoTmkPdqf, "videoTmkPdqf", "Visual Perception Match", "视觉感知匹配",
         "Visually similar or re-edited videos", "视觉相似或重新剪辑的视频"},
        {DuplicateMode::clipMatch, "clipMatch", "Visual Semantic Match (Experimental)",
         "视觉语义匹配 (实验性)", "Semantically similar videos", "视觉语义相似的视频"},
    };
    // These two stop the test on a mismatch, because the loop below indexes both lists and the
    // table with the same five positions.
    ASSERT_EQ(allDuplicateModes().size(), 5);
    ASSERT_EQ(f.methods.methods().size(), 5);
    for (qsizetype i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allDuplicateModes()[i], c.mode) << "offered in table order";
        EXPECT_EQ(f.methods.methods()[i].mode, c.mode) << "registered in table order";
        EXPECT_EQ(duplicateModeName(c.mode), QString::fromUtf8(c.name));
        // Name and mode must convert both ways, so a name that was written out can be read back.
        EXPECT_EQ(duplicateModeFromName(QString::fromUtf8(c.name)), c.mode);
        const DetectionMethod& m = f.method(c.mode);
        EXPECT_EQ(methodLabel(m, true), QString::fromUtf8(c.labelEn));
        EXPECT_EQ(methodLabel(m, false), QString::fromUtf8(c.labelZh));
        EXPECT_EQ(methodTagLine(m, true), QString::fromUtf8(c.tagEn));
        EXPECT_EQ(methodTagLine(m, false), QString::fromUtf8(c.tagZh));
    }
    // The lookup is case-sensitive: only "sizeMatch" is a name.
    EXPECT_FALSE(duplicateModeFromName(QStringLiteral("SizeMatch")));
}

TEST(DuplicateMode, DescriptionsKeepTheirLineStructureInBothLanguages)
{
    MethodsFixture f;
    ChineseTranslation chinese;
    ASSERT_TRUE(chinese.loaded());
    struct Case
    {
        DuplicateMode mode;
        // Counts every line of the description, blank ones included, and applies to both
        // languages.
        qsizetype lines;
        const char* lastEn;
        const char* lastZh;
    };
    const Case cases[] = {
        {DuplicateMode::sizeMatch, 15, "• Use Hash Match to verify actual duplicates",
         "• 使用哈希匹配验证实际重复"},
        {DuplicateMode::hashMatch, 16, "• Any modification creates different hash",
         "• 任何修改都会产生不同的哈希"},
        {DuplicateMode::audioMatch, 18, "• Slower than Hash Match due to fingerprint extraction",
         "• 由于指纹提取，比哈希匹配慢"},
        {DuplicateMode::videoTmkPdqf, 13, "• Very short clips may cause missed detections or false positives",
         "• 极短视频可能出现漏检或误判"},
        {DuplicateMode::clipMatch, 15,
         "• May find duplicate files that other methods miss, but the false-positive risk is very high, so "
         "verify manually before deleting",
         "• 可能会找到其他方案找不到的重复文件，但假阳性风险非常高，在删除文件前应人工核对"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(duplicateModeName(c.mode).toStdString());
        const QStringList en = methodDescription(f.method(c.mode), true).split(QLatin1Char('\n'));
        const QStringList zh = methodDescription(f.method(c.mode), false).split(QLatin1Char('\n'));
        ASSERT_EQ(en.size(), c.lines);
        ASSERT_EQ(zh.size(), c.lines);
        EXPECT_EQ(en.last(), QString::fromUtf8(c.lastEn));
        EXPECT_EQ(zh.last(), QString::fromUtf8(c.lastZh));
        EXPECT_TRUE(en[1].isEmpty()) << "a blank line follows the summary";
        for (qsizetype i = 0; i < c.lines; ++i) {
            // The wording may differ, but blank lines and bullets must fall on the same line
            // numbers in both languages, so that a translation cannot lose or merge a line without
            // notice.
            EXPECT_EQ(en[i].isEmpty(), zh[i].isEmpty()) << "line " << i + 1;
            EXPECT_EQ(en[i].startsWith(QStringLiteral("• ")), zh[i].startsWith(QStringLiteral("• ")))
                << "line " << i + 1;
            EXPECT_EQ(en[i], en[i].trimmed()) << "no stray spaces, line " << i + 1;
        }
    }
    // Spot checks of headings inside the texts.
    EXPECT_EQ(methodDescription(f.method(DuplicateMode::hashMatch), true).split(QLatin1Char('\n'))[2],
              QStringLiteral("How it works:"));
    // Index 4 is the fifth line; counting starts at 0 and includes the blank line after the
    // summary.
    EXPECT_EQ(methodDescription(f.method(DuplicateMode::videoTmkPdqf), false).split(QLatin1Char('\n'))[4],
              QString::fromUtf8("即使存在以下情况也能检测重复："));
}

TEST(MethodRegistry, EachMethodIsFoundByModeAndByItsCommandLineWord)
{
    MethodsFixture f;
    struct Case
    {
        DuplicateMode mode;
        const char* word;
        // Expected both for hasMatchDetails and for the presence of reportParameters, so the two
        // must agree for every method.
        bool details;
        // Whether the engine names a cache family. The row for hash says false although hash runs
        // do store digests, so this is not a statement about caching in general.
        bool cache;
    };
    const Case cases[] = {
        {DuplicateMode::sizeMatch, "size", false, false},
        {DuplicateMode::hashMatch, "hash", false, false},
        {DuplicateMode::audioMatch, "audio", true, true},
        {DuplicateMode::videoTmkPdqf, "visual", true, true},
        {DuplicateMode::clipMatch, "semantic", true, true},
    };
    // Gathers the option names of all methods across the loop, so a name used by two methods is
    // caught at the second one.
    QSet<QString> options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const DetectionMethod* m = f.methods.findByCliWord(QString::fromLatin1(c.word));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->mode, c.mode);
        // Compares pointers: both lookups must lead to the same registered entry, not to two equal
        // ones.
        EXPECT_EQ(f.methods.find(c.mode), m);
        // Stops the test here because the engine is dereferenced below.
        ASSERT_TRUE(m->engine);
        EXPECT_EQ(m->hasMatchDetails, c.details);
        EXPECT_EQ(m->engine->cacheFamily().has_value(), c.cache)
            << "the similarity methods measure their cache";
        EXPECT_EQ(bool(m->reportParameters), c.details) << "parameters in the report";
        for (const MethodOption& o : m->options) {
            EXPECT_FALSE(options.contains(o.name)) << "one method per option: " << o.name.toStdString();
            options.insert(o.name);
            // The usage text must begin with the option as typed, so an option renamed without its
            // help text fails.
            EXPECT_TRUE(o.usage.startsWith(QStringLiteral("--") + o.name)) << o.usage.toStdString();
        }
    }
    // Words are matched with their case, and a mode's internal name is not accepted in place of
    // its word.
    EXPECT_FALSE(f.methods.findByCliWord(QStringLiteral("Size")));
    EXPECT_FALSE(f.methods.findByCliWord(QStringLiteral("sizeMatch")));
}
