// The compiled Chinese translation: complete, in step with its source file, and exact for a
// table of the interface's texts; the core reads it without a translator installed, and no
// C++ source holds Chinese text of its own.
#include "TestEnv.h"

#include "common/LocalText.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace vizeru;

namespace {

// One entry of the translation source, flattened: the format names the context once for a group of
// messages, here each entry carries its own copy.
struct Message
{
    QString context;
    QString source;
    QString translation;
    // The type attribute of the translation element. Qt's tools write "unfinished", "vanished" or
    // "obsolete" there and leave it out for a finished entry, so empty means done.
    QString type;
};

// Reads the file in one forward pass and returns the entries in file order. Nothing is looked up
// backwards: the context last read and the message being filled are carried along, which relies on
// the format's order of context name, then messages, and source before translation within each
// message.
QList<Message> readTsFile(const QString& path)
{
    QList<Message> messages;
    QFile file(path);
    // EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and so work only in
    // void functions. If the file cannot be opened, the reader finds no document, the list stays
    // empty and the caller's size check stops the test.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    QString context;
    Message current;
    // atEnd() also becomes true after a parse error, so a malformed file ends the loop early;
    // hasError() below tells the two cases apart.
    while (!xml.atEnd()) {
        xml.readNext();
        // End elements, white space and other tokens carry nothing needed here; the text is
        // fetched from the start elements.
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            // Stays in force for every message up to the next name element. readElementText()
            // moves the reader on to the matching end element, and by default reports an error if
            // it meets a child element on the way.
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starts from empty fields, so a message without a source cannot take over the one
            // before it.
            current = Message{context, {}, {}, {}};
        } else if (xml.name() == QLatin1String("source")) {
            current.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attributes must be read before the text: after readElementText() the reader
            // stands on the end element, which has none, and the type would come out empty for
            // every entry.
            current.type = xml.attributes().value(QLatin1String("type")).toString();
            current.translation = xml.readElementText();
            // The translation is the last part needed, so the entry is complete here. A message
            // without a translation element would not enter the list.
            messages << current;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

// Gives each test its own translator, since gtest builds a new fixture per test. The translator is
// never installed in the application, so the tests query it directly and the texts of other tests
// in the same process are not affected.
class TranslationTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test compares texts against a
    // translator that did not load.
    void SetUp() override { ASSERT_TRUE(loadChineseTranslation(translator)); }
    // Asks the translator alone. For an unknown pair of context and text, QTranslator returns a
    // null string, not the English, so a missing entry shows up as an empty result. LocalText
    // behaves differently, as the end of PanelAndCoreTextsComeOutExactly shows.
    QString zh(const char* context, const char* english) { return translator.translate(context, english); }
    QTranslator translator;
};

} // namespace

// Walks the translation source and asks the compiled translation for each entry, so an entry that
// was changed in one but not the other is found, as is one that was never finished.
TEST_F(TranslationTest, EveryEntryIsFinishedAndCompiled)
{
    // Read from the source tree, so the test needs that tree at run time and not only the built
    // program.
    const QList<Message> messages =
        readTsFile(test::sourceDir() + QStringLiteral("/translations/vizeru_zh_CN.ts"));
    // An empty or broken list would let the loop below pass without checking anything. The bound
    // is only a lower limit and need not follow each added text.
    ASSERT_GT(messages.size(), 50);
    for (const Message& m : messages) {
        // Adds context and source text to each failure of this round, since the checks below
        // mostly print just the translation.
        SCOPED_TRACE(m.context.toStdString() + " / " + m.source.toStdString());
        EXPECT_TRUE(m.type.isEmpty()) << "entry marked " << m.type.toStdString();
        EXPECT_FALSE(m.translation.isEmpty());
        // Context and source together form the key, so both must match to the byte. The two
        // temporary UTF-8 arrays live until the end of the full expression, which is long enough
        // for the pointers passed here.
        EXPECT_EQ(translator.translate(m.context.toUtf8().constData(), m.source.toUtf8().constData()),
                  m.translation);
        // Nothing asks a question the English does not ask, and every number shown in the
        // English is shown in the Chinese.
        auto asks = [](const QString& text) {
            // Trimmed first, so trailing spaces and line breaks do not count. 0xFF1F is the
            // full-width question mark. Only the end of the text matters: "Delete %1 %2 from local
            // storage?" asks, while "Move this file to Trash?\n\n%1" ends in its placeholder and
            // so counts as not asking, in both languages.
            return text.trimmed().endsWith(QLatin1Char('?')) || text.trimmed().endsWith(QChar(0xFF1F));
        };
        // Compared for equality, so a question mark lost in the Chinese fails just as one added
        // does.
        EXPECT_EQ(asks(m.translation), asks(m.source)) << m.translation.toStdString();
        // One digit after the percent sign, so "%1%" yields just "%1" and its last sign is plain
        // text, as is the one in "50% = 100MB". Static, so the pattern is compiled once for all
        // entries.
        static const QRegularExpression placeholder(QStringLiteral("%[0-9]"));
        // Lists and not sets, so a placeholder used twice in the English must also appear twice in
        // the Chinese.
        QStringList inSource, inTranslation;
        for (auto it = placeholder.globalMatch(m.source); it.hasNext();)
            inSource << it.next().captured();
        for (auto it = placeholder.globalMatch(m.translation); it.hasNext();)
            inTranslation << it.next().captured();
        // Another language may need another word order, and QString::arg() fills placeholders by
        // number, so only the numbers have to agree: "%2 … %1" and "%1 … %2" become equal once
        // sorted.
        inSource.sort();
        inTranslation.sort();
        // A number missing in the Chinese would drop a value from the screen; an extra one would
        // be left there as a bare "%3".
        EXPECT_EQ(inTranslation, inSource) << m.translation.toStdString();
    }
}

// The test above only compares the translation with its own source file, so a wrong wording
// present in both would pass it. This table fixes the wording itself for a sample from many
// contexts.
TEST_F(TranslationTest, SampleTextsComeOutExactly)
{
    struct Case
    {
        // The class name with its namespace. The same English is looked up separately in each
        // context: "%1 file(s) could not be examined" is listed for both the results page and the
        // detection page because each has an entry of its own.
        const char* context;
        // Must equal the text in the translation to the character, including the trailing space of
        // "Error scanning: " and the curly quotes around a model's name.
        const char* english;
        const char* chinese;
    };
    // The texts are compared before any value is filled in, so the placeholders stay as they are.
    // Punctuation counts too: the Chinese for "Cache: %1" has a full-width colon, the one for
    // "Error scanning: " a plain colon and a space.
    const Case cases[] = {
        {"vizeru::AppHeader", "Vantrel Vizeru", "Vantrel查找器"},
        {"vizeru::AppHeader", "Scan, organize, and deduplicate your video files",
         "扫描、整理并查重您的视频文件"},
        {"vizeru::HeaderControls", "Remember my settings", "记住我的设置"},
        {"vizeru::HeaderControls", "EN", "中文"},
        {"vizeru::HeaderControls", "Clear Cache", "清除缓存"},
        {"vizeru::HeaderControls", "Cache cleared. Please restart the app.", "缓存已清除。请重启应用程序。"},
        {"vizeru::AboutDialog", "About", "关于"},
        {"vizeru::AboutDialog", "Official Site:", "官网:"},
        {"vizeru::AboutDialog", "Open in browser", "在浏览器中打开"},
        {"vizeru::AboutDialog", "Demo mode", "Demo 模式"},
        {"vizeru::AboutDialog", "Hide scrollbars for presentations", "演示时隐藏滚动条"},
        {"vizeru::AboutDialog", "Close", "关闭"},
        {"vizeru::UpdateDialog", "Update Available", "发现新版本"},
        {"vizeru::UpdateDialog", "What's New", "更新内容"},
        {"vizeru::UpdateDialog", "Later", "以后再说"},
        {"vizeru::UpdateDialog", "Get Update", "获取更新"},
        {"vizeru::ScanPage", "Directory Selection", "目录选择"},
        {"vizeru::ScanPage", "Enter path or click Browse", "输入路径或点击浏览"},
        {"vizeru::ScanPage", "Scanning... (%1 files)", "扫描中... (%1 个文件)"},
        {"vizeru::ScanPage", "Working...", "处理中..."},
        {"vizeru::ScanPage", "Please select at least one format", "请至少选择一种格式"},
        {"vizeru::ScanPage", "Error scanning: ", "扫描出错: "},
        {"vizeru::ScanResultsPage", "Scan time: -", "扫描时间: -"},
        {"vizeru::ScanResultsPage", "Scan completed in %1 ms", "扫描完成，共耗时 %1 毫秒"},
        {"vizeru::ScanResultsPage", "Scan completed in %1 s", "扫描完成，共耗时 %1 秒"},
        {"vizeru::ScanResultsPage", "Move this file to Trash?\n\n%1", "将此文件移动到废纸篓？\n\n%1"},
        {"vizeru::ScanResultsPage", "File moved to Trash", "文件已移动到废纸篓"},
        {"vizeru::ScanResultsPage", "Error deleting file", "删除文件出错"},
        {"vizeru::ScanResultsPage", "Results saved to: ", "结果已保存到: "},
        {"vizeru::ScanResultsPage", "Error saving: ", "保存出错: "},
        {"vizeru::ScanResultsPage", "Always on Top", "窗口置顶"},
        {"vizeru::ScanResultsPage", "Detect Duplicates", "检测重复"},
        {"vizeru::FileRow", "Open Folder", "打开文件夹"},
        {"vizeru::Page", "Back", "返回"},
        {"vizeru::ScanResultsPage", "%1 folder(s) skipped (cannot be listed)",
         "已跳过 %1 个无法读取的文件夹"},
        {"vizeru::ScanResultsPage", "%1 file(s) could not be examined", "%1 个文件无法检查"},
        {"vizeru::DetectionPage", "%1 file(s) could not be examined", "%1 个文件无法检查"},
        {"vizeru::DetectionPage", "Results could not be cached", "结果无法写入缓存"},
        {"vizeru::DetectionPage", "Delete %1 Files", "删除 %1 个文件"},
        {"vizeru::DetectionPage", "%1 s", "%1 秒"},
        {"vizeru::DetectionPage", "%1 ms", "%1 毫秒"},
        {"vizeru::HeaderControls", "Cache: %1", "缓存：%1"},
        {"vizeru::DetectionProgressText", "Fingerprints %1 of %2", "音频指纹 %1 / %2"},
        {"vizeru::DetectionProgressText", "Hashing videos %1 of %2", "正在计算视频哈希 %1 / %2"},
        {"vizeru::MethodSettingsPanel", "Cache: %1", "缓存：%1"},
        {"vizeru::MethodSettingsPanel", "Help: %1", "帮助：%1"},
        {"vizeru::ModelManifest", "Could not reach the model site.", "无法连接到模型网站。"},
        {"vizeru::SemanticPanel", "The model “%1” is not installed. Download it above to start detection.",
         "“%1”模型尚未安装。请先在上方下载，再开始检测。"},
        {"vizeru::DetectionProgressText", "Embedding frames %1 of %2", "正在生成向量：%1 / %2 帧"},
        {"vizeru::DetectionProgressText", "%1 elapsed", "已用时 %1"},
    };
    // A pair the translation lacks comes back empty and fails here. The English is printed with
    // the failure because the loop's position in the table is not.
    for (const Case& c : cases)
        EXPECT_EQ(zh(c.context, c.english), QString::fromUtf8(c.chinese)) << c.english;
}

// The settings panels' and the core's texts, word for word in both languages: these were
// pairs written into the sources before they moved to the translation.
TEST_F(TranslationTest, PanelAndCoreTextsComeOutExactly)
{
    // Has the same three fields as the table above, but its entries go through LocalText as well
    // as through the translator.
    struct Case
    {
        const char* context;
        // For the long help texts the whole English, line breaks and bullets included, is the
        // lookup key. Editing one bullet in a panel without also changing the translation file and
        // this table loses the Chinese for the entire text.
        const char* english;
        // UTF-8 like the English, which also holds characters beyond ASCII, such as arrows,
        // bullets and check marks; both are therefore decoded with fromUtf8().
        const char* chinese;
    };
    // Neighbouring literals are joined into one string, so a line of help ends only where "\n" is
    // written; a literal ending without it is just wrapped in the source. A percent sign after a
    // placeholder is plain text: "Duration tolerance: %1% / %2s" with 20 and 8.0 reads "20% /
    // 8.0s".
    const Case cases[] = {
        {"vizeru::ClipMatchEngine", "%1 is not installed. Download it in Visual Semantic settings first.",
         "%1 尚未安装，请先在视觉语义设置中下载。"},
        {"vizeru::ModelManifest", "Fast", "快速"},
        {"vizeru::ModelManifest", "Balanced", "均衡"},
        {"vizeru::ModelManifest", "Accurate", "精准"},
        {"vizeru::ModelManifest", "Model manifest URL returned HTML instead of JSON.",
         "模型清单地址返回的是网页而不是 JSON。"},
        {"vizeru::ModelManifest", "Model manifest contains invalid JSON.", "模型清单内容不是有效的 JSON。"},
        {"vizeru::VisualEngine", "Visual perception mode is disabled in settings.",
         "视觉感知模式已在设置中禁用。"},
        {"vizeru::AudioSettingsPanel", "Mode", "模式"},
        {"vizeru::AudioSettingsPanel",
         "Full: Analyzes the entire audio, split into segments.\n"
         "Better for detecting re-encoded or trimmed videos.\n"
         "\n"
         "Fast 120s: Only uses the first 120 seconds of audio.\n"
         "Faster but may miss differences later in videos.\n"
         "\n"
         "Default: Full",
         "完整模式：分析完整音频，按段进行匹配。\n"
         "更适合检测重编码或剪辑过的视频。\n"
         "\n"
         "快速 120s：仅使用音频前 120 秒进行指纹识别。\n"
         "速度快但可能遗漏视频后半部分的差异。\n"
         "\n"
         "默认值：完整"},
        {"vizeru::AudioSettingsPanel", "Full", "完整"},
        {"vizeru::AudioSettingsPanel", "Fast 120s", "快速 120s"},
        {"vizeru::AudioSettingsPanel", "Chunk length", "分段长度"},
        {"vizeru::AudioSettingsPanel",
         "Duration of each audio segment in Full mode.\n"
         "\n"
         "↑ INCREASE (120-180s):\n"
         "• More unique fingerprints, better accuracy\n"
         "• Better for re-encoded/trimmed videos\n"
         "• Use when high precision is needed\n"
         "\n"
         "↓ DECREASE (60-90s):\n"
         "• Faster processing, less memory usage\n"
         "• Use for quick scans or identical copies\n"
         "\n"
         "Default: 120s",
         "完整模式下每段音频的时长。\n"
         "\n"
         "↑ 调大 (120-180秒):\n"
         "• 指纹更独特，匹配更精确\n"
         "• 更适合检测重编码/剪辑视频\n"
         "• 需要高精度时使用\n"
         "\n"
         "↓ 调小 (60-90秒):\n"
         "• 处理更快，内存占用更少\n"
         "• 适合快速扫描或完全相同的副本\n"
         "\n"
         "默认值：120秒"},
        {"vizeru::AudioSettingsPanel", "Overlap chunks", "分段重叠"},
        {"vizeru::AudioSettingsPanel",
         "Adjacent audio chunks overlap by 50%.\n"
         "\n"
         "✓ ENABLED (Recommended):\n"
         "• Better matching for videos with different start times\n"
         "• Catches duplicates where content is time-shifted\n"
         "• Use when videos may have different intros/outros\n"
         "\n"
         "✗ DISABLED:\n"
         "• Faster processing, ~2x speed improvement\n"
         "• Use when videos are exact copies with same timing\n"
         "• Suitable for quick initial scans\n"
         "\n"
         "Default: Enabled",
         "相邻音频分段重叠50%。\n"
         "\n"
         "✓ 启用 (推荐):\n"
         "• 更好匹配起始时间不同的视频\n"
         "• 能捕捉时间偏移的重复\n"
         "• 适合视频可能有不同片头/片尾\n"
         "\n"
         "✗ 禁用:\n"
         "• 处理更快，约2倍速度提升\n"
         "• 适合时间完全相同的精确副本\n"
         "• 适合快速初步扫描\n"
         "\n"
         "默认值：启用"},
        {"vizeru::AudioSettingsPanel", "Similarity threshold: %1%", "相似度阈值 %1%"},
        {"vizeru::AudioSettingsPanel",
         "Minimum similarity to consider audio tracks as matching.\n"
         "\n"
         "↑ INCREASE (85-99%):\n"
         "• Stricter matching, fewer false positives\n"
         "• May miss re-encoded or different quality duplicates\n"
         "• Use for exact or near-exact copies\n"
         "\n"
         "↓ DECREASE (60-80%):\n"
         "• Catch more duplicates including transcoded versions\n"
         "• More false positives possible\n"
         "• Use when videos may have different encodings\n"
         "\n"
         "Default: 80%",
         "判定两段音频匹配所需的最低相似度。\n"
         "\n"
         "↑ 调大 (85-99%):\n"
         "• 匹配更严格，误报更少\n"
         "• 可能遗漏重编码或不同画质的副本\n"
         "• 适合检测完全相同或几乎相同的副本\n"
         "\n"
         "↓ 调小 (60-80%):\n"
         "• 能检测更多重复，包括转码版本\n"
         "• 可能出现更多误报\n"
         "• 适合视频可能有不同编码的情况\n"
         "\n"
         "默认值：80%"},
        {"vizeru::AudioSettingsPanel", "Max alignment lag: %1", "最大对齐偏移 %1"},
        {"vizeru::AudioSettingsPanel",
         "Max time offset when aligning audio tracks.\n"
         "Unit: ~0.1s per frame (200 = ~20s offset)\n"
         "\n"
         "↑ INCREASE (200-400):\n"
         "• Detect duplicates with different intros/outros/watermarks\n"
         "• Handle up to ~40s time offset\n"
         "• Use when videos may have been edited\n"
         "\n"
         "↓ DECREASE (50-100):\n"
         "• Faster processing\n"
         "• Use when videos have identical start times\n"
         "\n"
         "Default: 200",
         "对齐音频时允许的最大时间偏移。\n"
         "单位：约0.1秒/帧 (200 = 约20秒偏移)\n"
         "\n"
         "↑ 调大 (200-400):\n"
         "• 检测有不同片头/片尾/水印的重复\n"
         "• 可处理最多约40秒的时间偏移\n"
         "• 适合视频可能被剪辑过的情况\n"
         "\n"
         "↓ 调小 (50-100):\n"
         "• 处理更快\n"
         "• 适合起始时间完全相同的视频\n"
         "\n"
         "默认值：200"},
        {"vizeru::AudioSettingsPanel", "Size pre-filter", "大小预过滤"},
        {"vizeru::AudioSettingsPanel",
         "When enabled, only files with similar sizes are compared.\n"
         "This speeds up detection but may miss duplicates with\n"
         "different encodings or quality levels.\n"
         "\n"
         "Disable to compare all files (slower but more accurate).\n"
         "\n"
         "Default: Disabled",
         "启用后，仅比较大小相近的文件。\n"
         "能加快检测速度，但可能遗漏不同编码或\n"
         "画质的重复文件。\n"
         "\n"
         "关闭后会比较所有文件（更慢但更准确）。\n"
         "\n"
         "默认值：禁用"},
        {"vizeru::AudioSettingsPanel", "Size tolerance: %1%", "大小容差 %1%"},
        {"vizeru::AudioSettingsPanel",
         "Max file size difference for comparison.\n"
         "Example: 50% = 100MB file compares with 50-150MB files.\n"
         "\n"
         "↑ INCREASE (100-200%):\n"
         "• Compare files with very different sizes\n"
         "• Detect 720p vs 4K re-encodes, different codecs\n"
         "• Slower but finds more cross-quality duplicates\n"
         "\n"
         "↓ DECREASE (10-30%):\n"
         "• Faster detection, only compare similar sizes\n"
         "• Use when duplicates have similar encoding settings\n"
         "\n"
         "Default: 10%",
         "允许比较的最大文件大小差异。\n"
         "例如：50% = 100MB文件与50-150MB文件比较。\n"
         "\n"
         "↑ 调大 (100-200%):\n"
         "• 比较大小差异很大的文件\n"
         "• 检测720p与4K重编码、不同编码器\n"
         "• 更慢但能发现不同画质的重复\n"
         "\n"
         "↓ 调小 (10-30%):\n"
         "• 检测更快，只比较相近大小的文件\n"
         "• 适合重复文件编码设置相似的情况\n"
         "\n"
         "默认值：10%"},
        {"vizeru::AudioSettingsPanel",
         "Audio matching is not visual matching. Silent or very low-volume audio, different dubs, multiple "
         "audio tracks, or the same audio reused on different videos can affect results.",
         "音频查重不等于画面查重；静音或低音量音频、不同配音、多音轨，或不同视频复用同一段音频，都可能影响结"
         "果并带来假阳性。"},
        {"vizeru::AudioSettingsPanel", "Audio Fingerprint Settings", "音频指纹设置"},
        {"vizeru::AudioSettingsPanel", "Audio fingerprint cache cleared.", "音频指纹缓存已清除。"},
        {"vizeru::AudioSettingsPanel",
         "Current scanning scope: %1 files. Estimated work: %2 fingerprint extractions + %3 pair comparisons "
         "= %4 total steps after size pre-filter.",
         "当前扫描范围：%1 个文件。预计工作量：%2 次指纹提取 + %3 对比较 = %4 步（已应用大小预过滤）。"},
        {"vizeru::AudioSettingsPanel",
         "Current scanning scope: %1 files. Estimated work: %2 fingerprint extractions + %3 pair comparisons "
         "= %4 total steps.",
         "当前扫描范围：%1 个文件。预计工作量：%2 次指纹提取 + %3 对比较 = %4 步。"},
        {"vizeru::MethodSettingsPanel", "Cache: %1", "缓存：%1"},
        {"vizeru::MethodSettingsPanel", "Clear Cache", "清除缓存"},
        {"vizeru::SemanticPanel", "Visual Semantic Settings", "视觉语义设置"},
        {"vizeru::SemanticPanel", "Semantic embedding cache cleared.", "语义向量缓存已清除。"},
        {"vizeru::SemanticPanel", "Model Installed • Current %1 • Update %2 available",
         "模型已安装 • 当前 %1 • 可更新到 %2"},
        {"vizeru::SemanticPanel", "Model Installed", "模型已安装"},
        {"vizeru::SemanticPanel", "Model Installed • %1", "模型已安装 • %1"},
        {"vizeru::SemanticPanel", "Model Not Installed • Not published for this platform",
         "模型未安装 • 尚未发布到当前平台"},
        {"vizeru::SemanticPanel", "Model Not Installed • Not published for this platform • %1",
         "模型未安装 • 尚未发布到当前平台 • %1"},
        {"vizeru::SemanticPanel", "Model Not Installed • Download %1", "模型未安装 • 可下载 %1"},
        {"vizeru::SemanticPanel",
         "Visual semantic matching can surface false positives. Use a higher threshold when you want safer "
         "auto-selection.",
         "语义匹配存在误报风险，建议提高阈值以减少误判。"},
        {"vizeru::SemanticPanel", "Sampled frames", "抽帧数量"},
        {"vizeru::SemanticPanel",
         "Number of frames sampled from each video.\n"
         "\n"
         "↑ INCREASE (12-16):\n"
         "• Better recall for longer or edited videos\n"
         "• More robust semantic averaging\n"
         "• Slower embedding generation\n"
         "\n"
         "↓ DECREASE (4-8):\n"
         "• Faster processing and smaller cache\n"
         "• Better for quick scans\n"
         "\n"
         "Default: 8",
         "每个视频抽取的帧数。\n"
         "\n"
         "↑ 调大 (12-16):\n"
         "• 对长视频或剪辑视频召回更好\n"
         "• 语义平均更稳定\n"
         "• 向量生成更慢\n"
         "\n"
         "↓ 调小 (4-8):\n"
         "• 处理更快，缓存更小\n"
         "• 适合快速扫描\n"
         "\n"
         "默认值：8"},
        {"vizeru::SemanticPanel", "Similarity threshold: %1%", "相似度阈值 %1%"},
        {"vizeru::SemanticPanel",
         "Minimum cosine similarity to treat two videos as duplicates.\n"
         "\n"
         "↑ INCREASE (90-97%):\n"
         "• Stricter matching, fewer false positives\n"
         "• Best for near-identical visual concepts\n"
         "\n"
         "↓ DECREASE (75-85%):\n"
         "• More permissive semantic matching\n"
         "• Finds more edited variants\n"
         "• Higher false-positive risk\n"
         "\n"
         "Default: 85%",
         "将两个视频视为重复所需的最低余弦相似度。\n"
         "\n"
         "↑ 调大 (90-97%):\n"
         "• 匹配更严格，误报更少\n"
         "• 适合几乎相同的视觉语义\n"
         "\n"
         "↓ 调小 (75-85%):\n"
         "• 语义匹配更宽松\n"
         "• 能发现更多编辑变体\n"
         "• 误报风险更高\n"
         "\n"
         "默认值：85%"},
        {"vizeru::SemanticPanel", "Duration tolerance: %1% / %2s", "时长容差：%1% / %2秒"},
        {"vizeru::SemanticPanel",
         "Only compare videos whose durations stay within this tolerance.\n"
         "This reduces false positives and pair explosion.\n"
         "\n"
         "Increase for trimmed edits; decrease for exact duplicates.\n"
         "\n"
         "Default: 20% / 8.0s",
         "仅比较时长在该容差范围内的视频。\n"
         "这能减少误报和比较对数量。\n"
         "\n"
         "视频经过裁剪时可调大；追求精确重复时可调小。\n"
         "\n"
         "默认值：20% / 8.0秒"},
        {"vizeru::SemanticPanel", "Max matches per video: %1", "单视频最大匹配数：%1"},
        {"vizeru::SemanticPanel",
         "Maximum duplicates each video can report.\n"
         "Does NOT limit total videos processed.\n"
         "\n"
         "↑ INCREASE (100-500):\n"
         "• Required when same file has many copies\n"
         "• Larger result sets, slower UI rendering\n"
         "\n"
         "↓ DECREASE (20-50):\n"
         "• 50 is sufficient for most cases\n"
         "• Faster UI, smaller result sets\n"
         "\n"
         "Default: 50",
         "单个视频最多可报告的重复项数量。\n"
         "不限制可处理的视频总数。\n"
         "\n"
         "↑ 调大 (100-500):\n"
         "• 同一文件有很多副本时需要\n"
         "• 结果集更大，界面渲染更慢\n"
         "\n"
         "↓ 调小 (20-50):\n"
         "• 50对大多数情况足够\n"
         "• 界面更快，结果集更小\n"
         "\n"
         "默认值：50"},
        {"vizeru::SemanticPanel", "Embedding timeout: %1s", "向量超时：%1秒"},
        {"vizeru::SemanticPanel",
         "Maximum time allowed for generating a semantic embedding for one video.\n"
         "Increase for long videos or slower hardware.\n"
         "\n"
         "Default: 180s",
         "为单个视频生成语义向量时允许的最长时间。\n"
         "长视频或较慢硬件可适当调大。\n"
         "\n"
         "默认值：180秒"},
        {"vizeru::SemanticPanel", "Model", "模型"},
        {"vizeru::SemanticPanel", "Download Selected Model", "下载所选模型"},
        {"vizeru::SemanticPanel", "Delete Model", "删除模型"},
        {"vizeru::SemanticPanel", "Downloading model package... %1%", "正在下载模型包... %1%"},
        {"vizeru::SemanticPanel", "Downloading model package...", "正在下载模型包..."},
        {"vizeru::SemanticPanel", "Failed to fetch model package: %1", "获取模型包失败：%1"},
        {"vizeru::SemanticPanel", "No model package is published for this platform yet.",
         "当前平台暂未发布模型包。"},
        {"vizeru::SemanticPanel", "%1 installed successfully.", "%1 安装成功。"},
        {"vizeru::SemanticPanel", "Model package download failed: %1", "模型包下载失败：%1"},
        {"vizeru::SemanticPanel", "Delete Model Package", "删除模型包"},
        {"vizeru::SemanticPanel", "Delete %1 %2 from local storage?", "要从本地存储中删除 %1 %2 吗？"},
        {"vizeru::SemanticPanel", "Delete", "删除"},
        {"vizeru::SemanticPanel", "Cancel", "取消"},
        {"vizeru::SemanticPanel", "%1 deleted.", "%1 已删除。"},
    };
    // Takes each text through three routes: the fixture's translator, LocalText for Chinese and
    // LocalText for English. The first two must agree, or the panels and the core would word the
    // same thing differently.
    for (const Case& c : cases) {
        // Names the entry for all three checks, since a failure in a long help text is hard to
        // place from its wording alone.
        SCOPED_TRACE(std::string(c.context) + " / " + c.english);
        EXPECT_EQ(zh(c.context, c.english), QString::fromUtf8(c.chinese));
        // The core's own reader gives the same words, and English unchanged.
        EXPECT_EQ(LocalText(false).translate(c.context, c.english), QString::fromUtf8(c.chinese));
        // The constructor's flag selects English. In that mode the key itself is the answer, so
        // the text must come back unchanged, line breaks and symbols included.
        EXPECT_EQ(LocalText(true).translate(c.context, c.english), QString::fromUtf8(c.english));
    }
    // A text the translation lacks stays English rather than going blank.
    EXPECT_EQ(LocalText(false).translate("vizeru::ModelManifest", "No such text"), "No such text");
}

// A plain test without the fixture, as it reads source files and needs no translator. It searches
// the raw text of each file, so Chinese in a comment counts as much as Chinese in a string.
TEST(ChineseInSources, NoCppSourceHoldsChineseText)
{
    // Until its texts move to the translation, the detection modes' file is the one exception.
    const QStringList allowed = {QStringLiteral("app/detection/DuplicateMode.cpp")};
    // Collected over the whole walk, so one run names all the files concerned instead of stopping
    // at the first.
    QStringList offenders;
    // The tests folder is not among them, which is why the tables in these tests may hold Chinese
    // text.
    for (const char* folder : {"app", "cli", "host"}) {
        // Goes through all levels below the folder and returns files only, never directories. The
        // paths it yields begin with the path given here, which the next step relies on.
        QDirIterator it(test::sourceDir() + QLatin1Char('/') + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Cuts off the source directory and the slash after it. With "/src" as the directory,
            // "/src/app/a.cpp" loses 4 + 1 characters and becomes "app/a.cpp", the form in which
            // the exceptions are written.
            const QString relative = path.mid(test::sourceDir().size() + 1);
            if (allowed.contains(relative))
                continue;
            QFile file(path);
            // Fatal, so a file that cannot be read stops the test instead of passing as one
            // without Chinese.
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            // Decoded first, because the ranges below are UTF-16 code units and not bytes. Bytes
            // that are not valid UTF-8 become U+FFFD, which lies outside all three ranges.
            const QString text = QString::fromUtf8(file.readAll());
            // Stops at the first match, so a file is listed once however much Chinese it holds.
            const bool chinese = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
                // CJK ideographs, CJK punctuation and full-width forms.
                const char16_t u = c.unicode();
                // Both ends of each range are included. The character U+6587 falls in the first,
                // the ideographic full stop U+3002 in the second and the full-width comma U+FF0C
                // in the third. Curly quotes (U+201C), bullets (U+2022) and arrows (U+2191) lie
                // outside them, so English texts may use these.
                return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) ||
                       (u >= 0xFF00 && u <= 0xFFEF);
            });
            if (chinese)
                offenders << relative;
        }
    }
    // The message lists the relative paths, separated by spaces, so the files to look at can be
    // read straight from the failure.
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(QLatin1Char(' ')).toStdString();
}
