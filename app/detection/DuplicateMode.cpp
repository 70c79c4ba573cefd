#include "detection/DuplicateMode.h"

#include <QStringList>
#include <span>

namespace vizeru {

namespace {

struct Text
{
    const char* en;
    const char* zh;
};

// Empty rows are written as {"", ""}; both languages keep the same line structure.
QString joinLines(std::span<const Text> lines, bool english)
{
    QStringList out;
    for (const Text& line : lines)
        out.append(QString::fromUtf8(english ? line.en : line.zh));
    return out.join(QLatin1Char('\n'));
}

Text label(DuplicateMode mode)
{
    switch (mode) {
    case DuplicateMode::sizeMatch:
        return {"Size Match", "大小匹配"};
    case DuplicateMode::hashMatch:
        return {"Hash Match", "哈希匹配"};
    case DuplicateMode::audioMatch:
        return {"Audio Fingerprint Match", "音频指纹匹配"};
    case DuplicateMode::videoTmkPdqf:
        return {"Visual Perception Match", "视觉感知匹配"};
    case DuplicateMode::clipMatch:
        return {"Visual Semantic Match (Experimental)", "视觉语义匹配 (实验性)"};
    }
    return {"", ""};
}

Text tagLine(DuplicateMode mode)
{
    switch (mode) {
    case DuplicateMode::sizeMatch:
        return {"Same size, may differ in content", "大小相同，内容可能不同"};
    case DuplicateMode::hashMatch:
        return {"Byte-for-byte identical", "字节完全一致"};
    case DuplicateMode::audioMatch:
        return {"Re-encoded or transcoded videos", "重编码或转码的视频"};
    case DuplicateMode::videoTmkPdqf:
        return {"Visually similar or re-edited videos", "视觉相似或重新剪辑的视频"};
    case DuplicateMode::clipMatch:
        return {"Semantically similar videos", "视觉语义相似的视频"};
    }
    return {"", ""};
}

const Text kSizeDescription[] = {
    {"Fastest detection method - compares file sizes only.", "最快的检测方法 - 仅比较文件大小。"},
    {"", ""},
    {"How it works:", "工作原理："},
    {"• Groups files by exact byte size", "• 按精确字节大小分组文件"},
    {"• No file content is read", "• 不读取文件内容"},
    {"• Instant results", "• 即时结果"},
    {"", ""},
    {"Best for:", "适用于："},
    {"• Quick initial scan to find potential duplicates", "• 快速初步扫描查找潜在重复"},
    {"• Identifying exact copies (same encoder settings)", "• 识别完全相同的副本（相同编码设置）"},
    {"", ""},
    {"Limitations:", "局限性："},
    {"• Different files can have the same size", "• 不同文件可能具有相同大小"},
    {"• Re-encoded videos will have different sizes", "• 重新编码的视频会有不同大小"},
    {"• Use Hash Match to verify actual duplicates", "• 使用哈希匹配验证实际重复"},
};

const Text kHashDescription[] = {
    {"Cryptographic verification using SHA-256 hash.", "使用 SHA-256 哈希进行加密验证。"},
    {"", ""},
    {"How it works:", "工作原理："},
    {"• First filters by file size (optimization)", "• 首先按文件大小过滤（优化）"},
    {"• Computes SHA-256 hash of entire file content", "• 计算整个文件内容的 SHA-256 哈希"},
    {"• Files with identical hashes are guaranteed duplicates", "• 哈希相同的文件保证是重复的"},
    {"", ""},
    {"Best for:", "适用于："},
    {"• Finding exact byte-for-byte copies", "• 查找完全相同的字节级副本"},
    {"• Verifying file integrity", "• 验证文件完整性"},
    {"• 100% accuracy for identical files", "• 对相同文件 100% 准确"},
    {"", ""},
    {"Limitations:", "局限性："},
    {"• Slower than Size Match (reads entire file)", "• 比大小匹配慢（需读取整个文件）"},
    {"• Cannot detect re-encoded duplicates", "• 无法检测重新编码的重复"},
    {"• Any modification creates different hash", "• 任何修改都会产生不同的哈希"},
};

const Text kAudioDescription[] = {
    {"Content-aware audio fingerprinting technology.", "基于内容感知的音频指纹识别技术。"},
    {"", ""},
    {"How it works:", "工作原理："},
    {"• Extracts audio fingerprints from video files", "• 从视频文件中提取音频指纹"},
    {"• Compares spectral characteristics of audio", "• 比较音频的频谱特征"},
    {"• Matches even after re-encoding or format conversion", "• 即使重新编码或格式转换也能匹配"},
    {"", ""},
    {"Best for:", "适用于："},
    {"• Videos re-encoded with different codecs/bitrates", "• 使用不同编解码器/比特率重新编码的视频"},
    {"• Format conversions (e.g., MKV→MP4)", "• 格式转换（如 MKV→MP4）"},
    {"• Videos with same audio but different video quality", "• 音频相同但视频质量不同的视频"},
    {"", ""},
    {"Limitations:", "局限性："},
    {"• Requires audio track (silent videos won't match)", "• 需要音轨（静音视频无法匹配）"},
    {"• Very low-volume audio may fail to match reliably", "• 音量很低的音频可能无法可靠匹配"},
    {"• Same audio on different videos can create false positives",
     "• 不同视频只要音频相同，也可能产生假阳性"},
    {"• May miss videos with modified audio", "• 可能遗漏音频被修改的视频"},
    {"• Slower than Hash Match due to fingerprint extraction", "• 由于指纹提取，比哈希匹配慢"},
};

const Text kVisualDescription[] = {
    {"Uses visual perception technology to detect visually similar content.",
     "通过视觉感知技术检测视觉相似内容。"},
    {"", ""},
    {"Extracts temporal frame features at ~15fps and generates compact visual perception signatures.",
     "以约15帧/秒提取时序帧特征，生成紧凑的视觉感知特征。"},
    {"", ""},
    {"Detects duplicates even with:", "即使存在以下情况也能检测重复："},
    {"• Re-encoding/transcoding", "• 重新编码/转码"},
    {"• Resolution changes", "• 分辨率变化"},
    {"• Watermarks/overlays", "• 水印/叠加层"},
    {"• Minor cropping/trimming", "• 轻微裁剪/剪辑"},
    {"", ""},
    {"Limitations:", "局限性："},
    {"• Accuracy may decrease for heavily edited clips", "• 重度编辑的视频准确性可能降低"},
    {"• Very short clips may cause missed detections or false positives", "• 极短视频可能出现漏检或误判"},
};

const Text kSemanticDescription[] = {
    {"Uses a downloadable local model for semantic visual matching.",
     "使用可下载的本地模型进行语义视觉匹配。"},
    {"", ""},
    {"How it works:", "工作原理："},
    {"• Samples frames from each video", "• 从每个视频抽取若干帧"},
    {"• Generates semantic embeddings locally", "• 在本地生成语义向量"},
    {"• Compares cosine similarity between videos", "• 比较视频之间的余弦相似度"},
    {"", ""},
    {"Best for:", "适用于："},
    {"• Re-edited videos with similar visual concepts", "• 经过重新剪辑但视觉语义相近的视频"},
    {"• Clips with different encodes, crops, or overlays", "• 不同编码、裁剪、叠加层下的近重复内容"},
    {"• Visual near-duplicates that remain semantically close", "• 仍保持相近视觉语义的近重复视频"},
    {"", ""},
    {"Limitations:", "局限性："},
    {"• Requires a separately downloaded model package", "• 需要单独下载模型包"},
    {"• May find duplicate files that other methods miss, but the false-positive risk is very high, so "
     "verify "
     "manually before deleting",
     "• 可能会找到其他方案找不到的重复文件，但假阳性风险非常高，在删除文件前应人工核对"},
};

} // namespace

QList<DuplicateMode> allDuplicateModes()
{
    return {DuplicateMode::sizeMatch, DuplicateMode::hashMatch, DuplicateMode::audioMatch,
            DuplicateMode::videoTmkPdqf, DuplicateMode::clipMatch};
}

QString duplicateModeName(DuplicateMode mode)
{
    switch (mode) {
    case DuplicateMode::sizeMatch:
        return QStringLiteral("sizeMatch");
    case DuplicateMode::hashMatch:
        return QStringLiteral("hashMatch");
    case DuplicateMode::audioMatch:
        return QStringLiteral("audioMatch");
    case DuplicateMode::videoTmkPdqf:
        return QStringLiteral("videoTmkPdqf");
    case DuplicateMode::clipMatch:
        return QStringLiteral("clipMatch");
    }
    return {};
}

std::optional<DuplicateMode> duplicateModeFromName(const QString& name)
{
    for (DuplicateMode mode : allDuplicateModes())
        if (duplicateModeName(mode) == name)
            return mode;
    return std::nullopt;
}

QString duplicateModeLabel(DuplicateMode mode, bool english)
{
    const Text t = label(mode);
    return QString::fromUtf8(english ? t.en : t.zh);
}

QString duplicateModeTagLine(DuplicateMode mode, bool english)
{
    const Text t = tagLine(mode);
    return QString::fromUtf8(english ? t.en : t.zh);
}

QString duplicateModeDescription(DuplicateMode mode, bool english)
{
    switch (mode) {
    case DuplicateMode::sizeMatch:
        return joinLines(kSizeDescription, english);
    case DuplicateMode::hashMatch:
        return joinLines(kHashDescription, english);
    case DuplicateMode::audioMatch:
        return joinLines(kAudioDescription, english);
    case DuplicateMode::videoTmkPdqf:
        return joinLines(kVisualDescription, english);
    case DuplicateMode::clipMatch:
        return joinLines(kSemanticDescription, english);
    }
    return {};
}

bool isSimilarityMode(DuplicateMode mode)
{
    return mode == DuplicateMode::audioMatch || mode == DuplicateMode::videoTmkPdqf ||
           mode == DuplicateMode::clipMatch;
}

bool marksCopiesByDefault(DuplicateMode mode)
{
    return mode != DuplicateMode::sizeMatch;
}

} // namespace vizeru
