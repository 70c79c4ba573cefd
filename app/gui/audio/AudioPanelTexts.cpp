/*
 * Supplies the help texts of the audio settings in English or Chinese, and formats a number as a
 * whole one. Each text is a table of line pairs; audioHelpText() picks the table and join() builds
 * the text from one of its two columns. The ranges and defaults are plain words in the tables, not
 * read from any setting, so a changed limit or default has to be edited here by hand in both
 * languages.
 */
#include "gui/audio/AudioPanelTexts.h"

#include <QStringList>
#include <cmath>

namespace vizeru {

namespace {

// One row of a help text in both languages. The columns share their rows, so both versions have
// the same number of lines, and an empty line falls in the same place in each.
struct Line
{
    const char* en;
    const char* zh;
};

// An empty pair is an empty line.
constexpr Line kMode[] = {
    {"Full: Analyzes the entire audio, split into segments.", "完整模式：分析完整音频，按段进行匹配。"},
    {"Better for detecting re-encoded or trimmed videos.", "更适合检测重编码或剪辑过的视频。"},
    {"", ""},
    {"Fast 120s: Only uses the first 120 seconds of audio.", "快速 120s：仅使用音频前 120 秒进行指纹识别。"},
    {"Faster but may miss differences later in videos.", "速度快但可能遗漏视频后半部分的差异。"},
    {"", ""},
    {"Default: Full", "默认值：完整"},
};

constexpr Line kChunk[] = {
    {"Duration of each audio segment in Full mode.", "完整模式下每段音频的时长。"},
    {"", ""},
    {"↑ INCREASE (120-180s):", "↑ 调大 (120-180秒):"},
    {"• More unique fingerprints, better accuracy", "• 指纹更独特，匹配更精确"},
    {"• Better for re-encoded/trimmed videos", "• 更适合检测重编码/剪辑视频"},
    {"• Use when high precision is needed", "• 需要高精度时使用"},
    {"", ""},
    {"↓ DECREASE (60-90s):", "↓ 调小 (60-90秒):"},
    {"• Faster processing, less memory usage", "• 处理更快，内存占用更少"},
    {"• Use for quick scans or identical copies", "• 适合快速扫描或完全相同的副本"},
    {"", ""},
    {"Default: 120s", "默认值：120秒"},
};

// With a 50% overlap a 120 s segment starts every 60 s, which makes about twice as many segments
// as without; the "~2x" in the text fits that.
constexpr Line kOverlap[] = {
    {"Adjacent audio chunks overlap by 50%.", "相邻音频分段重叠50%。"},
    {"", ""},
    {"✓ ENABLED (Recommended):", "✓ 启用 (推荐):"},
    {"• Better matching for videos with different start times", "• 更好匹配起始时间不同的视频"},
    {"• Catches duplicates where content is time-shifted", "• 能捕捉时间偏移的重复"},
    {"• Use when videos may have different intros/outros", "• 适合视频可能有不同片头/片尾"},
    {"", ""},
    {"✗ DISABLED:", "✗ 禁用:"},
    {"• Faster processing, ~2x speed improvement", "• 处理更快，约2倍速度提升"},
    {"• Use when videos are exact copies with same timing", "• 适合时间完全相同的精确副本"},
    {"• Suitable for quick initial scans", "• 适合快速初步扫描"},
    {"", ""},
    {"Default: Enabled", "默认值：启用"},
};

constexpr Line kThreshold[] = {
    {"Minimum similarity to consider audio tracks as matching.", "判定两段音频匹配所需的最低相似度。"},
    {"", ""},
    {"↑ INCREASE (85-99%):", "↑ 调大 (85-99%):"},
    {"• Stricter matching, fewer false positives", "• 匹配更严格，误报更少"},
    {"• May miss re-encoded or different quality duplicates", "• 可能遗漏重编码或不同画质的副本"},
    {"• Use for exact or near-exact copies", "• 适合检测完全相同或几乎相同的副本"},
    {"", ""},
    {"↓ DECREASE (60-80%):", "↓ 调小 (60-80%):"},
    {"• Catch more duplicates including transcoded versions", "• 能检测更多重复，包括转码版本"},
    {"• More false positives possible", "• 可能出现更多误报"},
    {"• Use when videos may have different encodings", "• 适合视频可能有不同编码的情况"},
    {"", ""},
    {"Default: 80%", "默认值：80%"},
};

// The figures hang together: at about 0.1 s per frame, 200 frames are about 20 s and 400 about 40
// s. If the frame length changes, the unit line and the bullet on the offset change with it.
constexpr Line kLag[] = {
    {"Max time offset when aligning audio tracks.", "对齐音频时允许的最大时间偏移。"},
    {"Unit: ~0.1s per frame (200 = ~20s offset)", "单位：约0.1秒/帧 (200 = 约20秒偏移)"},
    {"", ""},
    {"↑ INCREASE (200-400):", "↑ 调大 (200-400):"},
    {"• Detect duplicates with different intros/outros/watermarks", "• 检测有不同片头/片尾/水印的重复"},
    {"• Handle up to ~40s time offset", "• 可处理最多约40秒的时间偏移"},
    {"• Use when videos may have been edited", "• 适合视频可能被剪辑过的情况"},
    {"", ""},
    {"↓ DECREASE (50-100):", "↓ 调小 (50-100):"},
    {"• Faster processing", "• 处理更快"},
    {"• Use when videos have identical start times", "• 适合起始时间完全相同的视频"},
    {"", ""},
    {"Default: 200", "默认值：200"},
};

// The second and third rows are one sentence broken across two lines, and each language breaks it
// at a different point. Those rows are translations only as a pair, so they must be edited or
// moved together.
constexpr Line kSizeFilter[] = {
    {"When enabled, only files with similar sizes are compared.", "启用后，仅比较大小相近的文件。"},
    {"This speeds up detection but may miss duplicates with", "能加快检测速度，但可能遗漏不同编码或"},
    {"different encodings or quality levels.", "画质的重复文件。"},
    {"", ""},
    {"Disable to compare all files (slower but more accurate).", "关闭后会比较所有文件（更慢但更准确）。"},
    {"", ""},
    {"Default: Disabled", "默认值：禁用"},
};

// In the example, 50% of 100 MB is 50 MB, taken off and added on, which gives 50 to 150 MB.
constexpr Line kTolerance[] = {
    {"Max file size difference for comparison.", "允许比较的最大文件大小差异。"},
    {"Example: 50% = 100MB file compares with 50-150MB files.", "例如：50% = 100MB文件与50-150MB文件比较。"},
    {"", ""},
    {"↑ INCREASE (100-200%):", "↑ 调大 (100-200%):"},
    {"• Compare files with very different sizes", "• 比较大小差异很大的文件"},
    {"• Detect 720p vs 4K re-encodes, different codecs", "• 检测720p与4K重编码、不同编码器"},
    {"• Slower but finds more cross-quality duplicates", "• 更慢但能发现不同画质的重复"},
    {"", ""},
    {"↓ DECREASE (10-30%):", "↓ 调小 (10-30%):"},
    {"• Faster detection, only compare similar sizes", "• 检测更快，只比较相近大小的文件"},
    {"• Use when duplicates have similar encoding settings", "• 适合重复文件编码设置相似的情况"},
    {"", ""},
    {"Default: 10%", "默认值：10%"},
};

// The row count N is deduced from the table, so a row can be added without changing a number
// elsewhere.
template <std::size_t N> QString join(const Line (&lines)[N], bool english)
{
    QStringList out;
    // The literals are read as UTF-8, which the Chinese text, arrows and bullets need.
    for (const Line& l : lines)
        out << QString::fromUtf8(english ? l.en : l.zh);
    // The line break goes between rows and not after the last one. An empty row therefore yields
    // two breaks in a row, seen as a blank line.
    return out.join(QLatin1Char('\n'));
}

} // namespace

QString audioHelpText(AudioHelp help, bool english)
{
    // There is no default label, so a compiler that checks enum switches can point out an
    // enumerator added later without a case.
    switch (help) {
    case AudioHelp::mode:
        return join(kMode, english);
    case AudioHelp::chunkLength:
        return join(kChunk, english);
    case AudioHelp::overlap:
        return join(kOverlap, english);
    case AudioHelp::threshold:
        return join(kThreshold, english);
    case AudioHelp::maxLag:
        return join(kLag, english);
    case AudioHelp::sizeFilter:
        return join(kSizeFilter, english);
    // Leaves the switch for the return below it, so the function returns a text on each path, even
    // for a value outside the enum.
    case AudioHelp::sizeTolerance:
        break;
    }
    return join(kTolerance, english);
}

QString wholeNumberText(double value)
{
    // Halves go upward: 2.5 gives 3, and -2.5 gives -2, where std::round would give -3. The value
    // must be finite and fit in qint64, or the conversion is undefined.
    return QString::number(qint64(std::floor(value + 0.5)));
}

} // namespace vizeru
