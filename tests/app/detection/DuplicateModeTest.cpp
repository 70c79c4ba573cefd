#include "detection/DuplicateMode.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace vizeru;

TEST(DuplicateMode, NamesLabelsAndTagLinesInBothLanguages)
{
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
    ASSERT_EQ(allDuplicateModes().size(), 5);
    for (qsizetype i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allDuplicateModes()[i], c.mode) << "offered in table order";
        EXPECT_EQ(duplicateModeName(c.mode), QString::fromUtf8(c.name));
        EXPECT_EQ(duplicateModeFromName(QString::fromUtf8(c.name)), c.mode);
        EXPECT_EQ(duplicateModeLabel(c.mode, true), QString::fromUtf8(c.labelEn));
        EXPECT_EQ(duplicateModeLabel(c.mode, false), QString::fromUtf8(c.labelZh));
        EXPECT_EQ(duplicateModeTagLine(c.mode, true), QString::fromUtf8(c.tagEn));
        EXPECT_EQ(duplicateModeTagLine(c.mode, false), QString::fromUtf8(c.tagZh));
    }
    EXPECT_FALSE(duplicateModeFromName(QStringLiteral("SizeMatch")));
}

TEST(DuplicateMode, DescriptionsKeepTheirLineStructureInBothLanguages)
{
    struct Case
    {
        DuplicateMode mode;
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
        const QStringList en = duplicateModeDescription(c.mode, true).split(QLatin1Char('\n'));
        const QStringList zh = duplicateModeDescription(c.mode, false).split(QLatin1Char('\n'));
        ASSERT_EQ(en.size(), c.lines);
        ASSERT_EQ(zh.size(), c.lines);
        EXPECT_EQ(en.last(), QString::fromUtf8(c.lastEn));
        EXPECT_EQ(zh.last(), QString::fromUtf8(c.lastZh));
        EXPECT_TRUE(en[1].isEmpty()) << "a blank line follows the summary";
        for (qsizetype i = 0; i < c.lines; ++i) {
            EXPECT_EQ(en[i].isEmpty(), zh[i].isEmpty()) << "line " << i + 1;
            EXPECT_EQ(en[i].startsWith(QStringLiteral("• ")), zh[i].startsWith(QStringLiteral("• ")))
                << "line " << i + 1;
            EXPECT_EQ(en[i], en[i].trimmed()) << "no stray spaces, line " << i + 1;
        }
    }
    // Spot checks of headings inside the texts.
    EXPECT_EQ(duplicateModeDescription(DuplicateMode::hashMatch, true).split(QLatin1Char('\n'))[2],
              QStringLiteral("How it works:"));
    EXPECT_EQ(duplicateModeDescription(DuplicateMode::videoTmkPdqf, false).split(QLatin1Char('\n'))[4],
              QString::fromUtf8("即使存在以下情况也能检测重复："));
}
