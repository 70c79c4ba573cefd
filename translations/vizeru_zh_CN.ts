<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>vizeru::AboutDialog</name>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Official Site:</source>
        <translation>官网:</translation>
    </message>
    <message>
        <source>Open in browser</source>
        <translation>在浏览器中打开</translation>
    </message>
    <message>
        <source>Demo mode</source>
        <translation>Demo 模式</translation>
    </message>
    <message>
        <source>Hide scrollbars for presentations</source>
        <translation>演示时隐藏滚动条</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>vizeru::AppHeader</name>
    <message>
        <source>Vantrel Vizeru</source>
        <translation>Vantrel查找器</translation>
    </message>
    <message>
        <source>Scan, organize, and deduplicate your video files</source>
        <translation>扫描、整理并查重您的视频文件</translation>
    </message>
    <message>
        <source>Made by the Vantrel team</source>
        <translation>Vantrel 团队出品</translation>
    </message>
</context>
<context>
    <name>vizeru::AudioSettingsPanel</name>
    <message>
        <source>Mode</source>
        <translation>模式</translation>
    </message>
    <message>
        <source>Full: Analyzes the entire audio, split into segments.
Better for detecting re-encoded or trimmed videos.

Fast 120s: Only uses the first 120 seconds of audio.
Faster but may miss differences later in videos.

Default: Full</source>
        <translation>完整模式：分析完整音频，按段进行匹配。
更适合检测重编码或剪辑过的视频。

快速 120s：仅使用音频前 120 秒进行指纹识别。
速度快但可能遗漏视频后半部分的差异。

默认值：完整</translation>
    </message>
    <message>
        <source>Full</source>
        <translation>完整</translation>
    </message>
    <message>
        <source>Fast 120s</source>
        <translation>快速 120s</translation>
    </message>
    <message>
        <source>Chunk length</source>
        <translation>分段长度</translation>
    </message>
    <message>
        <source>Duration of each audio segment in Full mode.

↑ INCREASE (120-180s):
• More unique fingerprints, better accuracy
• Better for re-encoded/trimmed videos
• Use when high precision is needed

↓ DECREASE (60-90s):
• Faster processing, less memory usage
• Use for quick scans or identical copies

Default: 120s</source>
        <translation>完整模式下每段音频的时长。

↑ 调大 (120-180秒):
• 指纹更独特，匹配更精确
• 更适合检测重编码/剪辑视频
• 需要高精度时使用

↓ 调小 (60-90秒):
• 处理更快，内存占用更少
• 适合快速扫描或完全相同的副本

默认值：120秒</translation>
    </message>
    <message>
        <source>Overlap chunks</source>
        <translation>分段重叠</translation>
    </message>
    <message>
        <source>Adjacent audio chunks overlap by 50%.

✓ ENABLED (Recommended):
• Better matching for videos with different start times
• Catches duplicates where content is time-shifted
• Use when videos may have different intros/outros

✗ DISABLED:
• Faster processing, ~2x speed improvement
• Use when videos are exact copies with same timing
• Suitable for quick initial scans

Default: Enabled</source>
        <translation>相邻音频分段重叠50%。

✓ 启用 (推荐):
• 更好匹配起始时间不同的视频
• 能捕捉时间偏移的重复
• 适合视频可能有不同片头/片尾

✗ 禁用:
• 处理更快，约2倍速度提升
• 适合时间完全相同的精确副本
• 适合快速初步扫描

默认值：启用</translation>
    </message>
    <message>
        <source>Similarity threshold: %1%</source>
        <translation>相似度阈值 %1%</translation>
    </message>
    <message>
        <source>Minimum similarity to consider audio tracks as matching.

↑ INCREASE (85-99%):
• Stricter matching, fewer false positives
• May miss re-encoded or different quality duplicates
• Use for exact or near-exact copies

↓ DECREASE (60-80%):
• Catch more duplicates including transcoded versions
• More false positives possible
• Use when videos may have different encodings

Default: 80%</source>
        <translation>判定两段音频匹配所需的最低相似度。

↑ 调大 (85-99%):
• 匹配更严格，误报更少
• 可能遗漏重编码或不同画质的副本
• 适合检测完全相同或几乎相同的副本

↓ 调小 (60-80%):
• 能检测更多重复，包括转码版本
• 可能出现更多误报
• 适合视频可能有不同编码的情况

默认值：80%</translation>
    </message>
    <message>
        <source>Max alignment lag: %1</source>
        <translation>最大对齐偏移 %1</translation>
    </message>
    <message>
        <source>Max time offset when aligning audio tracks.
Unit: ~0.1s per frame (200 = ~20s offset)

↑ INCREASE (200-400):
• Detect duplicates with different intros/outros/watermarks
• Handle up to ~40s time offset
• Use when videos may have been edited

↓ DECREASE (50-100):
• Faster processing
• Use when videos have identical start times

Default: 200</source>
        <translation>对齐音频时允许的最大时间偏移。
单位：约0.1秒/帧 (200 = 约20秒偏移)

↑ 调大 (200-400):
• 检测有不同片头/片尾/水印的重复
• 可处理最多约40秒的时间偏移
• 适合视频可能被剪辑过的情况

↓ 调小 (50-100):
• 处理更快
• 适合起始时间完全相同的视频

默认值：200</translation>
    </message>
    <message>
        <source>Size pre-filter</source>
        <translation>大小预过滤</translation>
    </message>
    <message>
        <source>When enabled, only files with similar sizes are compared.
This speeds up detection but may miss duplicates with
different encodings or quality levels.

Disable to compare all files (slower but more accurate).

Default: Disabled</source>
        <translation>启用后，仅比较大小相近的文件。
能加快检测速度，但可能遗漏不同编码或
画质的重复文件。

关闭后会比较所有文件（更慢但更准确）。

默认值：禁用</translation>
    </message>
    <message>
        <source>Size tolerance: %1%</source>
        <translation>大小容差 %1%</translation>
    </message>
    <message>
        <source>Max file size difference for comparison.
Example: 50% = 100MB file compares with 50-150MB files.

↑ INCREASE (100-200%):
• Compare files with very different sizes
• Detect 720p vs 4K re-encodes, different codecs
• Slower but finds more cross-quality duplicates

↓ DECREASE (10-30%):
• Faster detection, only compare similar sizes
• Use when duplicates have similar encoding settings

Default: 10%</source>
        <translation>允许比较的最大文件大小差异。
例如：50% = 100MB文件与50-150MB文件比较。

↑ 调大 (100-200%):
• 比较大小差异很大的文件
• 检测720p与4K重编码、不同编码器
• 更慢但能发现不同画质的重复

↓ 调小 (10-30%):
• 检测更快，只比较相近大小的文件
• 适合重复文件编码设置相似的情况

默认值：10%</translation>
    </message>
    <message>
        <source>Audio matching is not visual matching. Silent or very low-volume audio, different dubs, multiple audio tracks, or the same audio reused on different videos can affect results.</source>
        <translation>音频查重不等于画面查重；静音或低音量音频、不同配音、多音轨，或不同视频复用同一段音频，都可能影响结果并带来假阳性。</translation>
    </message>
    <message>
        <source>Audio Fingerprint Settings</source>
        <translation>音频指纹设置</translation>
    </message>
    <message>
        <source>Audio fingerprint cache cleared.</source>
        <translation>音频指纹缓存已清除。</translation>
    </message>
    <message>
        <source>Current scanning scope: %1 files. Estimated work: %2 fingerprint extractions + %3 pair comparisons = %4 total steps after size pre-filter.</source>
        <translation>当前扫描范围：%1 个文件。预计工作量：%2 次指纹提取 + %3 对比较 = %4 步（已应用大小预过滤）。</translation>
    </message>
    <message>
        <source>Current scanning scope: %1 files. Estimated work: %2 fingerprint extractions + %3 pair comparisons = %4 total steps.</source>
        <translation>当前扫描范围：%1 个文件。预计工作量：%2 次指纹提取 + %3 对比较 = %4 步。</translation>
    </message>
</context>
<context>
    <name>vizeru::ClipMatchEngine</name>
    <message>
        <source>%1 is being installed or deleted. Start the run again when that has finished.</source>
        <translation>%1 正在安装或删除，请在完成后重新开始检测。</translation>
    </message>
    <message>
        <source>%1 is not installed. Download it in Visual Semantic settings first.</source>
        <translation>%1 尚未安装，请先在视觉语义设置中下载。</translation>
    </message>
</context>
<context>
    <name>vizeru::ConfirmationDialog</name>
    <message>
        <source>Files</source>
        <translation>文件</translation>
    </message>
</context>
<context>
    <name>vizeru::DetectionPage</name>
    <message>
        <source>… and %1 more</source>
        <translation>……另有 %1 个</translation>
    </message>
    <message>
        <source>%1 file(s) %2</source>
        <translation>%1 个文件%2</translation>
    </message>
    <message>
        <source>Duplicate Detection</source>
        <translation>重复检测</translation>
    </message>
    <message>
        <source>Detection Mode</source>
        <translation>检测模式</translation>
    </message>
    <message>
        <source>Start Detection</source>
        <translation>开始检测</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Detection Summary</source>
        <translation>检测摘要</translation>
    </message>
    <message>
        <source>Save Results</source>
        <translation>保存结果</translation>
    </message>
    <message>
        <source>Duplicate Groups</source>
        <translation>重复分组</translation>
    </message>
    <message>
        <source>Deselect All</source>
        <translation>取消全选</translation>
    </message>
    <message>
        <source>Reset Selection</source>
        <translation>重置选择</translation>
    </message>
    <message>
        <source>Detecting...</source>
        <translation>检测中...</translation>
    </message>
    <message>
        <source>No duplicates found</source>
        <translation>未发现重复文件</translation>
    </message>
    <message>
        <source>Click &quot;Start Detection&quot; to begin</source>
        <translation>点击&quot;开始检测&quot;以开始</translation>
    </message>
    <message>
        <source>Found %1 duplicate group(s) | Save %2 by deleting | Scan time: %3</source>
        <translation>发现 %1 组重复| 删除可节省 %2 | 扫描共耗时 %3</translation>
    </message>
    <message>
        <source>Delete %1 Files</source>
        <translation>删除 %1 个文件</translation>
    </message>
    <message>
        <source>Confirm Delete</source>
        <translation>确认删除</translation>
    </message>
    <message>
        <source>Move this file to Trash?

%1</source>
        <translation>将此文件移动到废纸篓？

%1</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Error deleting file</source>
        <translation>删除文件出错</translation>
    </message>
    <message>
        <source>File moved to Trash</source>
        <translation>文件已移动到废纸篓</translation>
    </message>
    <message>
        <source>Move %1 file(s) to Trash?</source>
        <translation>将 %1 个文件移动到废纸篓？</translation>
    </message>
    <message>
        <source>Deleted %1 file(s)</source>
        <translation>已删除 %1 个文件</translation>
    </message>
    <message>
        <source>Deleted %1 file(s), %2 could not be moved to Trash</source>
        <translation>已删除 %1 个文件，%2 个文件无法移动到废纸篓</translation>
    </message>
    <message>
        <source>Save Duplicate Results</source>
        <translation>保存重复检测结果</translation>
    </message>
    <message>
        <source>Error saving: </source>
        <translation>保存出错: </translation>
    </message>
    <message>
        <source>Results saved to: </source>
        <translation>结果已保存到: </translation>
    </message>
    <message>
        <source>%1 file(s) could not be examined</source>
        <translation>%1 个文件无法检查</translation>
    </message>
    <message>
        <source>Results could not be cached</source>
        <translation>结果无法写入缓存</translation>
    </message>
    <message>
        <source>This removes every copy in %1 group(s).</source>
        <translation>这将删除 %1 个组中的所有副本。</translation>
    </message>
    <message>
        <source>Same size only: contents may differ, so no file is pre-marked for deletion.</source>
        <translation>仅大小相同：内容可能不同，因此不预先标记任何待删除文件。</translation>
    </message>
    <message>
        <source>Check contents</source>
        <translation>检查内容</translation>
    </message>
    <message>
        <source>Compare these files byte for byte with Hash Match</source>
        <translation>使用哈希匹配逐字节比较这些文件</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 毫秒</translation>
    </message>
    <message>
        <source>Choose a Reference Folder</source>
        <translation>选择参考文件夹</translation>
    </message>
    <message>
        <source>Choose a Preferred Folder</source>
        <translation>选择优先文件夹</translation>
    </message>
    <message>
        <source>Choose a folder inside the scanned folder</source>
        <translation>请选择扫描文件夹内的文件夹</translation>
    </message>
    <message>
        <source>Could not remember the decision after this session: %1</source>
        <translation>无法在本次使用之后记住该决定：%1</translation>
    </message>
    <message>
        <source>These files will not be grouped as duplicates again</source>
        <translation>这些文件不会再被归为重复</translation>
    </message>
    <message>
        <source>Forgotten: the files can be grouped again from the next detection</source>
        <translation>已忘记：下次检测时这些文件可以再次被分组</translation>
    </message>
    <message>
        <source>Forget All</source>
        <translation>全部忘记</translation>
    </message>
    <message>
        <source>Forget every &quot;Not Duplicates&quot; decision?</source>
        <translation>忘记所有“不是重复”的决定？</translation>
    </message>
    <message>
        <source>%1 group(s) hidden as not duplicates</source>
        <translation>%1 组因不是重复而隐藏</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>Restored %1 file(s) from the Trash</source>
        <translation>已从废纸篓恢复 %1 个文件</translation>
    </message>
    <message>
        <source>Left in the Trash, its place is taken now: %1</source>
        <translation>原位置已被占用，仍留在废纸篓中：%1</translation>
    </message>
    <message>
        <source>Not found in the Trash: %1</source>
        <translation>在废纸篓中找不到：%1</translation>
    </message>
</context>
<context>
    <name>vizeru::DetectionProgressText</name>
    <message>
        <source>Working...</source>
        <translation>处理中...</translation>
    </message>
    <message>
        <source>Comparing sizes %1 of %2</source>
        <translation>正在比较文件大小 %1 / %2</translation>
    </message>
    <message>
        <source>Hashing files %1 of %2</source>
        <translation>正在计算文件哈希 %1 / %2</translation>
    </message>
    <message>
        <source>Reading audio %1 of %2</source>
        <translation>正在读取音频 %1 / %2</translation>
    </message>
    <message>
        <source>Comparing videos</source>
        <translation>正在比较视频</translation>
    </message>
    <message>
        <source>Hashing videos %1 of %2</source>
        <translation>正在计算视频哈希 %1 / %2</translation>
    </message>
    <message>
        <source>Analysing videos %1 of %2</source>
        <translation>正在分析视频 %1 / %2</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 / %2</translation>
    </message>
    <message>
        <source>Fingerprints %1 of %2</source>
        <translation>音频指纹 %1 / %2</translation>
    </message>
    <message>
        <source> · </source>
        <translation> · </translation>
    </message>
    <message>
        <source>comparing %1 of %2 pairs</source>
        <translation>比较 %1 / %2 对</translation>
    </message>
    <message>
        <source>Cache %1 • New %2</source>
        <translation>缓存 %1 • 新提取 %2</translation>
    </message>
    <message>
        <source>FAISS checking...</source>
        <translation>FAISS 检查中...</translation>
    </message>
    <message>
        <source>FAISS On</source>
        <translation>FAISS 已开启</translation>
    </message>
    <message>
        <source>FAISS Off</source>
        <translation>FAISS 未开启</translation>
    </message>
    <message>
        <source>Embedding frames %1 of %2</source>
        <translation>正在生成向量：%1 / %2 帧</translation>
    </message>
    <message>
        <source>%1 elapsed</source>
        <translation>已用时 %1</translation>
    </message>
</context>
<context>
    <name>vizeru::DuplicateMode</name>
    <message>
        <source>not comparable by sound</source>
        <translation>无法按声音比较</translation>
    </message>
    <message>
        <source>Size Match</source>
        <translation>大小匹配</translation>
    </message>
    <message>
        <source>Hash Match</source>
        <translation>哈希匹配</translation>
    </message>
    <message>
        <source>Audio Fingerprint Match</source>
        <translation>音频指纹匹配</translation>
    </message>
    <message>
        <source>Visual Perception Match</source>
        <translation>视觉感知匹配</translation>
    </message>
    <message>
        <source>Visual Semantic Match (Experimental)</source>
        <translation>视觉语义匹配 (实验性)</translation>
    </message>
    <message>
        <source>Same size, may differ in content</source>
        <translation>大小相同，内容可能不同</translation>
    </message>
    <message>
        <source>Byte-for-byte identical</source>
        <translation>字节完全一致</translation>
    </message>
    <message>
        <source>Re-encoded or transcoded videos</source>
        <translation>重编码或转码的视频</translation>
    </message>
    <message>
        <source>Visually similar or re-edited videos</source>
        <translation>视觉相似或重新剪辑的视频</translation>
    </message>
    <message>
        <source>Semantically similar videos</source>
        <translation>视觉语义相似的视频</translation>
    </message>
    <message>
        <source>Fastest detection method - compares file sizes only.</source>
        <translation>最快的检测方法 - 仅比较文件大小。</translation>
    </message>
    <message>
        <source>How it works:</source>
        <translation>工作原理：</translation>
    </message>
    <message>
        <source>• Groups files by exact byte size</source>
        <translation>• 按精确字节大小分组文件</translation>
    </message>
    <message>
        <source>• No file content is read</source>
        <translation>• 不读取文件内容</translation>
    </message>
    <message>
        <source>• Instant results</source>
        <translation>• 即时结果</translation>
    </message>
    <message>
        <source>Best for:</source>
        <translation>适用于：</translation>
    </message>
    <message>
        <source>• Quick initial scan to find potential duplicates</source>
        <translation>• 快速初步扫描查找潜在重复</translation>
    </message>
    <message>
        <source>• Identifying exact copies (same encoder settings)</source>
        <translation>• 识别完全相同的副本（相同编码设置）</translation>
    </message>
    <message>
        <source>Limitations:</source>
        <translation>局限性：</translation>
    </message>
    <message>
        <source>• Different files can have the same size</source>
        <translation>• 不同文件可能具有相同大小</translation>
    </message>
    <message>
        <source>• Re-encoded videos will have different sizes</source>
        <translation>• 重新编码的视频会有不同大小</translation>
    </message>
    <message>
        <source>• Use Hash Match to verify actual duplicates</source>
        <translation>• 使用哈希匹配验证实际重复</translation>
    </message>
    <message>
        <source>Cryptographic verification using SHA-256 hash.</source>
        <translation>使用 SHA-256 哈希进行加密验证。</translation>
    </message>
    <message>
        <source>• First filters by file size (optimization)</source>
        <translation>• 首先按文件大小过滤（优化）</translation>
    </message>
    <message>
        <source>• Computes SHA-256 hash of entire file content</source>
        <translation>• 计算整个文件内容的 SHA-256 哈希</translation>
    </message>
    <message>
        <source>• Files with identical hashes are guaranteed duplicates</source>
        <translation>• 哈希相同的文件保证是重复的</translation>
    </message>
    <message>
        <source>• Finding exact byte-for-byte copies</source>
        <translation>• 查找完全相同的字节级副本</translation>
    </message>
    <message>
        <source>• Verifying file integrity</source>
        <translation>• 验证文件完整性</translation>
    </message>
    <message>
        <source>• 100% accuracy for identical files</source>
        <translation>• 对相同文件 100% 准确</translation>
    </message>
    <message>
        <source>• Slower than Size Match (reads entire file)</source>
        <translation>• 比大小匹配慢（需读取整个文件）</translation>
    </message>
    <message>
        <source>• Cannot detect re-encoded duplicates</source>
        <translation>• 无法检测重新编码的重复</translation>
    </message>
    <message>
        <source>• Any modification creates different hash</source>
        <translation>• 任何修改都会产生不同的哈希</translation>
    </message>
    <message>
        <source>Content-aware audio fingerprinting technology.</source>
        <translation>基于内容感知的音频指纹识别技术。</translation>
    </message>
    <message>
        <source>• Extracts audio fingerprints from video files</source>
        <translation>• 从视频文件中提取音频指纹</translation>
    </message>
    <message>
        <source>• Compares spectral characteristics of audio</source>
        <translation>• 比较音频的频谱特征</translation>
    </message>
    <message>
        <source>• Matches even after re-encoding or format conversion</source>
        <translation>• 即使重新编码或格式转换也能匹配</translation>
    </message>
    <message>
        <source>• Videos re-encoded with different codecs/bitrates</source>
        <translation>• 使用不同编解码器/比特率重新编码的视频</translation>
    </message>
    <message>
        <source>• Format conversions (e.g., MKV→MP4)</source>
        <translation>• 格式转换（如 MKV→MP4）</translation>
    </message>
    <message>
        <source>• Videos with same audio but different video quality</source>
        <translation>• 音频相同但视频质量不同的视频</translation>
    </message>
    <message>
        <source>• Requires audio track (silent videos won't match)</source>
        <translation>• 需要音轨（静音视频无法匹配）</translation>
    </message>
    <message>
        <source>• Very low-volume audio may fail to match reliably</source>
        <translation>• 音量很低的音频可能无法可靠匹配</translation>
    </message>
    <message>
        <source>• Same audio on different videos can create false positives</source>
        <translation>• 不同视频只要音频相同，也可能产生假阳性</translation>
    </message>
    <message>
        <source>• May miss videos with modified audio</source>
        <translation>• 可能遗漏音频被修改的视频</translation>
    </message>
    <message>
        <source>• Slower than Hash Match due to fingerprint extraction</source>
        <translation>• 由于指纹提取，比哈希匹配慢</translation>
    </message>
    <message>
        <source>Uses visual perception technology to detect visually similar content.</source>
        <translation>通过视觉感知技术检测视觉相似内容。</translation>
    </message>
    <message>
        <source>Extracts temporal frame features at ~15fps and generates compact visual perception signatures.</source>
        <translation>以约15帧/秒提取时序帧特征，生成紧凑的视觉感知特征。</translation>
    </message>
    <message>
        <source>Detects duplicates even with:</source>
        <translation>即使存在以下情况也能检测重复：</translation>
    </message>
    <message>
        <source>• Re-encoding/transcoding</source>
        <translation>• 重新编码/转码</translation>
    </message>
    <message>
        <source>• Resolution changes</source>
        <translation>• 分辨率变化</translation>
    </message>
    <message>
        <source>• Watermarks/overlays</source>
        <translation>• 水印/叠加层</translation>
    </message>
    <message>
        <source>• Minor cropping/trimming</source>
        <translation>• 轻微裁剪/剪辑</translation>
    </message>
    <message>
        <source>• Accuracy may decrease for heavily edited clips</source>
        <translation>• 重度编辑的视频准确性可能降低</translation>
    </message>
    <message>
        <source>• Very short clips may cause missed detections or false positives</source>
        <translation>• 极短视频可能出现漏检或误判</translation>
    </message>
    <message>
        <source>Uses a downloadable local model for semantic visual matching.</source>
        <translation>使用可下载的本地模型进行语义视觉匹配。</translation>
    </message>
    <message>
        <source>• Samples frames from each video</source>
        <translation>• 从每个视频抽取若干帧</translation>
    </message>
    <message>
        <source>• Generates semantic embeddings locally</source>
        <translation>• 在本地生成语义向量</translation>
    </message>
    <message>
        <source>• Compares cosine similarity between videos</source>
        <translation>• 比较视频之间的余弦相似度</translation>
    </message>
    <message>
        <source>• Re-edited videos with similar visual concepts</source>
        <translation>• 经过重新剪辑但视觉语义相近的视频</translation>
    </message>
    <message>
        <source>• Clips with different encodes, crops, or overlays</source>
        <translation>• 不同编码、裁剪、叠加层下的近重复内容</translation>
    </message>
    <message>
        <source>• Visual near-duplicates that remain semantically close</source>
        <translation>• 仍保持相近视觉语义的近重复视频</translation>
    </message>
    <message>
        <source>• Requires a separately downloaded model package</source>
        <translation>• 需要单独下载模型包</translation>
    </message>
    <message>
        <source>• May find duplicate files that other methods miss, but the false-positive risk is very high, so verify manually before deleting</source>
        <translation>• 可能会找到其他方案找不到的重复文件，但假阳性风险非常高，在删除文件前应人工核对</translation>
    </message>
</context>
<context>
    <name>vizeru::FileAnalysis</name>
    <message>
        <source>None of the %1 files could be examined. %2</source>
        <translation>%1 个文件都无法检查。%2</translation>
    </message>
</context>
<context>
    <name>vizeru::FileRow</name>
    <message>
        <source>Open Video</source>
        <translation>打开视频</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>打开文件夹</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
</context>
<context>
    <name>vizeru::GroupFileRow</name>
    <message>
        <source>Keep</source>
        <translation>保留</translation>
    </message>
    <message>
        <source>Open Video</source>
        <translation>打开视频</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>打开文件夹</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Video frame</source>
        <translation>视频画面</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>视频</translation>
    </message>
    <message>
        <source>A frame from 10% into the video</source>
        <translation>取自视频 10% 处的画面</translation>
    </message>
    <message>
        <source>no sound</source>
        <translation>无音频</translation>
    </message>
    <message>
        <source>%1 (best in group)</source>
        <translation>%1（组内最佳）</translation>
    </message>
    <message>
        <source>Video facts</source>
        <translation>视频信息</translation>
    </message>
    <message>
        <source>Modified: %1</source>
        <translation>修改时间：%1</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>参考</translation>
    </message>
    <message>
        <source>In a reference folder: never marked, never deleted</source>
        <translation>位于参考文件夹：不会被标记，也不会被删除</translation>
    </message>
</context>
<context>
    <name>vizeru::GroupHeader</name>
    <message>
        <source>Duplicate Group %1</source>
        <translation>重复组%1</translation>
    </message>
    <message>
        <source>(%1 files, %2 total)</source>
        <translation>(%1 个文件, 共 %2)</translation>
    </message>
    <message>
        <source>Compare</source>
        <translation>对比</translation>
    </message>
    <message>
        <source>Compare two files of this group side by side</source>
        <translation>并排对比此组中的两个文件</translation>
    </message>
    <message>
        <source>Not Duplicates</source>
        <translation>不是重复</translation>
    </message>
    <message>
        <source>These files are not copies: hide the group now and in later runs</source>
        <translation>这些文件不是副本：现在及以后的检测中都隐藏此组</translation>
    </message>
</context>
<context>
    <name>vizeru::HeaderControls</name>
    <message>
        <source>Remember my settings</source>
        <translation>记住我的设置</translation>
    </message>
    <message>
        <source>EN</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Dark mode</source>
        <translation>深色模式</translation>
    </message>
    <message>
        <source>Clear Cache</source>
        <translation>清除缓存</translation>
    </message>
    <message>
        <source>Cache cleared. Please restart the app.</source>
        <translation>缓存已清除。请重启应用程序。</translation>
    </message>
    <message>
        <source>Cache: %1</source>
        <translation>缓存：%1</translation>
    </message>
</context>
<context>
    <name>vizeru::MatchDetailText</name>
    <message>
        <source>Similarity</source>
        <translation>相似度</translation>
    </message>
    <message>
        <source>Coverage</source>
        <translation>覆盖率</translation>
    </message>
    <message>
        <source>Visual</source>
        <translation>画面</translation>
    </message>
    <message>
        <source>Temporal</source>
        <translation>时序</translation>
    </message>
    <message>
        <source>Semantic</source>
        <translation>语义</translation>
    </message>
    <message>
        <source>Constant/low-information audio fingerprint. Verify manually.</source>
        <translation>音频指纹信息量很低或近乎恒定，请手动核对。</translation>
    </message>
    <message>
        <source>frames agree over %1–%2, offset %3 s</source>
        <translation>画面在 %1–%2 一致，偏移 %3 秒</translation>
    </message>
    <message>
        <source>mirrored frames agree over %1–%2, offset %3 s</source>
        <translation>镜像画面在 %1–%2 一致，偏移 %3 秒</translation>
    </message>
</context>
<context>
    <name>vizeru::MatchLevelText</name>
    <message>
        <source>Exact Match</source>
        <translation>完全匹配</translation>
    </message>
    <message>
        <source>Very Similar</source>
        <translation>高度相似</translation>
    </message>
    <message>
        <source>Likely Match</source>
        <translation>较高相似</translation>
    </message>
    <message>
        <source>Partially Similar</source>
        <translation>部分相似</translation>
    </message>
    <message>
        <source>Loose Match</source>
        <translation>宽松匹配</translation>
    </message>
    <message>
        <source>Low Match</source>
        <translation>低相似度</translation>
    </message>
</context>
<context>
    <name>vizeru::MethodSettingsPanel</name>
    <message>
        <source>Cache: %1</source>
        <translation>缓存：%1</translation>
    </message>
    <message>
        <source>Clear Cache</source>
        <translation>清除缓存</translation>
    </message>
    <message>
        <source>Help: %1</source>
        <translation>帮助：%1</translation>
    </message>
</context>
<context>
    <name>vizeru::ModelManifest</name>
    <message>
        <source>Fast</source>
        <translation>快速</translation>
    </message>
    <message>
        <source>Balanced</source>
        <translation>均衡</translation>
    </message>
    <message>
        <source>Accurate</source>
        <translation>精准</translation>
    </message>
    <message>
        <source>Model manifest URL returned HTML instead of JSON.</source>
        <translation>模型清单地址返回的是网页而不是 JSON。</translation>
    </message>
    <message>
        <source>Model manifest contains invalid JSON.</source>
        <translation>模型清单内容不是有效的 JSON。</translation>
    </message>
    <message>
        <source>Could not reach the model site.</source>
        <translation>无法连接到模型网站。</translation>
    </message>
</context>
<context>
    <name>vizeru::Page</name>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
</context>
<context>
    <name>vizeru::PlaceholderPage</name>
    <message>
        <source>Detect Duplicates</source>
        <translation>检测重复</translation>
    </message>
    <message>
        <source>Duplicate detection is not available in this build yet.</source>
        <translation>此版本尚未提供重复检测。</translation>
    </message>
</context>
<context>
    <name>vizeru::ScanPage</name>
    <message>
        <source>Scanning... (%1 files)</source>
        <translation>扫描中... (%1 个文件)</translation>
    </message>
    <message>
        <source>Start Scan</source>
        <translation>开始扫描</translation>
    </message>
    <message>
        <source>Directory Selection</source>
        <translation>目录选择</translation>
    </message>
    <message>
        <source>Please select at least one format</source>
        <translation>请至少选择一种格式</translation>
    </message>
    <message>
        <source>Error scanning: </source>
        <translation>扫描出错: </translation>
    </message>
    <message>
        <source>Enter path or click Browse</source>
        <translation>输入路径或点击浏览</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>Video Formats</source>
        <translation>视频格式</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>Deselect All</source>
        <translation>取消全选</translation>
    </message>
    <message>
        <source>Modern Formats</source>
        <translation>现代格式</translation>
    </message>
    <message>
        <source>Outdated Formats</source>
        <translation>过时格式</translation>
    </message>
    <message>
        <source>Custom Formats</source>
        <translation>自定义格式</translation>
    </message>
    <message>
        <source>Working...</source>
        <translation>处理中...</translation>
    </message>
</context>
<context>
    <name>vizeru::ScanResultsPage</name>
    <message>
        <source>Scan time: -</source>
        <translation>扫描时间: -</translation>
    </message>
    <message>
        <source>Scan completed in %1 ms</source>
        <translation>扫描完成，共耗时 %1 毫秒</translation>
    </message>
    <message>
        <source>Scan completed in %1 s</source>
        <translation>扫描完成，共耗时 %1 秒</translation>
    </message>
    <message>
        <source>Save Scan Results</source>
        <translation>保存扫描结果</translation>
    </message>
    <message>
        <source>Error saving: </source>
        <translation>保存出错: </translation>
    </message>
    <message>
        <source>Results saved to: </source>
        <translation>结果已保存到: </translation>
    </message>
    <message>
        <source>Confirm Delete</source>
        <translation>确认删除</translation>
    </message>
    <message>
        <source>Move this file to Trash?

%1</source>
        <translation>将此文件移动到废纸篓？

%1</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>File moved to Trash</source>
        <translation>文件已移动到废纸篓</translation>
    </message>
    <message>
        <source>Error deleting file</source>
        <translation>删除文件出错</translation>
    </message>
    <message>
        <source>Scan Results</source>
        <translation>扫描结果</translation>
    </message>
    <message>
        <source>Total Files</source>
        <translation>文件总数</translation>
    </message>
    <message>
        <source>Format Statistics</source>
        <translation>格式统计</translation>
    </message>
    <message>
        <source>No video files found</source>
        <translation>未找到视频文件</translation>
    </message>
    <message>
        <source>File List</source>
        <translation>文件列表</translation>
    </message>
    <message>
        <source>Always on Top</source>
        <translation>窗口置顶</translation>
    </message>
    <message>
        <source>Save Results</source>
        <translation>保存结果</translation>
    </message>
    <message>
        <source>Detect Duplicates</source>
        <translation>检测重复</translation>
    </message>
    <message>
        <source>%1 folder(s) skipped (cannot be listed)</source>
        <translation>已跳过 %1 个无法读取的文件夹</translation>
    </message>
    <message>
        <source>%1 file(s) could not be examined</source>
        <translation>%1 个文件无法检查</translation>
    </message>
</context>
<context>
    <name>vizeru::SemanticPanel</name>
    <message>
        <source>%1 is in use by a detection run. Delete it when the run has finished.</source>
        <translation>%1 正被检测任务使用，请在任务结束后再删除。</translation>
    </message>
    <message>
        <source>The model “%1” is not installed. Download it above to start detection.</source>
        <translation>“%1”模型尚未安装。请先在上方下载，再开始检测。</translation>
    </message>
    <message>
        <source>Visual Semantic Settings</source>
        <translation>视觉语义设置</translation>
    </message>
    <message>
        <source>Semantic embedding cache cleared.</source>
        <translation>语义向量缓存已清除。</translation>
    </message>
    <message>
        <source>Installed locally: %1</source>
        <translation>本地已安装：%1</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>Model Installed • Current %1 • Update %2 available</source>
        <translation>模型已安装 • 当前 %1 • 可更新到 %2</translation>
    </message>
    <message>
        <source>Model Installed</source>
        <translation>模型已安装</translation>
    </message>
    <message>
        <source>Model Installed • %1</source>
        <translation>模型已安装 • %1</translation>
    </message>
    <message>
        <source>Model Not Installed • Not published for this platform</source>
        <translation>模型未安装 • 尚未发布到当前平台</translation>
    </message>
    <message>
        <source>Model Not Installed • Not published for this platform • %1</source>
        <translation>模型未安装 • 尚未发布到当前平台 • %1</translation>
    </message>
    <message>
        <source>Model Not Installed • Download %1</source>
        <translation>模型未安装 • 可下载 %1</translation>
    </message>
    <message>
        <source>Visual semantic matching can surface false positives. Use a higher threshold when you want safer auto-selection.</source>
        <translation>语义匹配存在误报风险，建议提高阈值以减少误判。</translation>
    </message>
    <message>
        <source>Sampled frames</source>
        <translation>抽帧数量</translation>
    </message>
    <message>
        <source>Number of frames sampled from each video.

↑ INCREASE (12-16):
• Better recall for longer or edited videos
• More robust semantic averaging
• Slower embedding generation

↓ DECREASE (4-8):
• Faster processing and smaller cache
• Better for quick scans

Default: 8</source>
        <translation>每个视频抽取的帧数。

↑ 调大 (12-16):
• 对长视频或剪辑视频召回更好
• 语义平均更稳定
• 向量生成更慢

↓ 调小 (4-8):
• 处理更快，缓存更小
• 适合快速扫描

默认值：8</translation>
    </message>
    <message>
        <source>Similarity threshold: %1%</source>
        <translation>相似度阈值 %1%</translation>
    </message>
    <message>
        <source>Minimum cosine similarity to treat two videos as duplicates.

↑ INCREASE (90-97%):
• Stricter matching, fewer false positives
• Best for near-identical visual concepts

↓ DECREASE (75-85%):
• More permissive semantic matching
• Finds more edited variants
• Higher false-positive risk

Default: 85%</source>
        <translation>将两个视频视为重复所需的最低余弦相似度。

↑ 调大 (90-97%):
• 匹配更严格，误报更少
• 适合几乎相同的视觉语义

↓ 调小 (75-85%):
• 语义匹配更宽松
• 能发现更多编辑变体
• 误报风险更高

默认值：85%</translation>
    </message>
    <message>
        <source>Duration tolerance: %1% / %2s</source>
        <translation>时长容差：%1% / %2秒</translation>
    </message>
    <message>
        <source>Only compare videos whose durations stay within this tolerance.
This reduces false positives and pair explosion.

Increase for trimmed edits; decrease for exact duplicates.

Default: 20% / 8.0s</source>
        <translation>仅比较时长在该容差范围内的视频。
这能减少误报和比较对数量。

视频经过裁剪时可调大；追求精确重复时可调小。

默认值：20% / 8.0秒</translation>
    </message>
    <message>
        <source>Duration tolerance seconds</source>
        <translation>时长容差秒数</translation>
    </message>
    <message>
        <source>%1s</source>
        <translation>%1秒</translation>
    </message>
    <message>
        <source>Max matches per video: %1</source>
        <translation>单视频最大匹配数：%1</translation>
    </message>
    <message>
        <source>Maximum duplicates each video can report.
Does NOT limit total videos processed.

↑ INCREASE (100-500):
• Required when same file has many copies
• Larger result sets, slower UI rendering

↓ DECREASE (20-50):
• 50 is sufficient for most cases
• Faster UI, smaller result sets

Default: 50</source>
        <translation>单个视频最多可报告的重复项数量。
不限制可处理的视频总数。

↑ 调大 (100-500):
• 同一文件有很多副本时需要
• 结果集更大，界面渲染更慢

↓ 调小 (20-50):
• 50对大多数情况足够
• 界面更快，结果集更小

默认值：50</translation>
    </message>
    <message>
        <source>Embedding timeout: %1s</source>
        <translation>向量超时：%1秒</translation>
    </message>
    <message>
        <source>Maximum time allowed for generating a semantic embedding for one video.
Increase for long videos or slower hardware.

Default: 180s</source>
        <translation>为单个视频生成语义向量时允许的最长时间。
长视频或较慢硬件可适当调大。

默认值：180秒</translation>
    </message>
    <message>
        <source>Refreshing</source>
        <translation>正在刷新</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>模型</translation>
    </message>
    <message>
        <source>Download Selected Model</source>
        <translation>下载所选模型</translation>
    </message>
    <message>
        <source>Delete Model</source>
        <translation>删除模型</translation>
    </message>
    <message>
        <source>Downloading model package... %1%</source>
        <translation>正在下载模型包... %1%</translation>
    </message>
    <message>
        <source>Downloading model package...</source>
        <translation>正在下载模型包...</translation>
    </message>
    <message>
        <source>Failed to fetch model package: %1</source>
        <translation>获取模型包失败：%1</translation>
    </message>
    <message>
        <source>No model package is published for this platform yet.</source>
        <translation>当前平台暂未发布模型包。</translation>
    </message>
    <message>
        <source>%1 installed successfully.</source>
        <translation>%1 安装成功。</translation>
    </message>
    <message>
        <source>Model package download failed: %1</source>
        <translation>模型包下载失败：%1</translation>
    </message>
    <message>
        <source>Install from File…</source>
        <translation>从文件安装…</translation>
    </message>
    <message>
        <source>Installing model package...</source>
        <translation>正在安装模型包...</translation>
    </message>
    <message>
        <source>Choose a Model Package</source>
        <translation>选择模型包</translation>
    </message>
    <message>
        <source>Download cancelled.</source>
        <translation>下载已取消。</translation>
    </message>
    <message>
        <source>Installation cancelled.</source>
        <translation>安装已取消。</translation>
    </message>
    <message>
        <source>Model package installation failed: %1</source>
        <translation>模型包安装失败：%1</translation>
    </message>
    <message>
        <source>Delete Model Package</source>
        <translation>删除模型包</translation>
    </message>
    <message>
        <source>Delete %1 %2 from local storage?</source>
        <translation>要从本地存储中删除 %1 %2 吗？</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>%1 deleted.</source>
        <translation>%1 已删除。</translation>
    </message>
</context>
<context>
    <name>vizeru::UpdateDialog</name>
    <message>
        <source>Update Available</source>
        <translation>发现新版本</translation>
    </message>
    <message>
        <source>What's New</source>
        <translation>更新内容</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>以后再说</translation>
    </message>
    <message>
        <source>Get Update</source>
        <translation>获取更新</translation>
    </message>
</context>
<context>
    <name>vizeru::VisualEngine</name>
    <message>
        <source>Visual perception mode is disabled in settings.</source>
        <translation>视觉感知模式已在设置中禁用。</translation>
    </message>
</context>
<context>
    <name>vizeru::VisualPerceptionPanel</name>
    <message>
        <source>Find mirrored copies</source>
        <translation>查找镜像副本</translation>
    </message>
    <message>
        <source>Also compare each pair with one video mirrored left to right.

ON:
• Finds copies that were flipped on purpose
• Their match detail says the frames agree mirrored

OFF:
• A mirrored picture counts as different content

Default: Off</source>
        <translation>同时将每对视频中的一个左右镜像后再比较。

开启：
• 可找出被刻意左右翻转的副本
• 其匹配详情会注明镜像画面一致

关闭：
• 镜像画面视为不同内容

默认值：关闭</translation>
    </message>
    <message>
        <source>Visual perception cache cleared.</source>
        <translation>视觉感知缓存已清除。</translation>
    </message>
    <message>
        <source>Visual Perception Settings</source>
        <translation>视觉感知设置</translation>
    </message>
    <message>
        <source>FAISS settings</source>
        <translation>FAISS 设置</translation>
    </message>
    <message>
        <source>FAISS On</source>
        <translation>FAISS 开启</translation>
    </message>
    <message>
        <source>FAISS Off</source>
        <translation>FAISS 关闭</translation>
    </message>
    <message>
        <source>Recommended for medium and large video libraries. The app may still fall back automatically for tiny scans.</source>
        <translation>推荐用于中大型视频库。对于极小扫描范围，程序仍可能自动回退。</translation>
    </message>
    <message>
        <source>Recommended for tiny test sets, regression checks, or if you want to force the standard query engine every time.</source>
        <translation>推荐用于极小测试集、回归对比，或希望每次都强制使用标准查询器的情况。</translation>
    </message>
    <message>
        <source>Visual perception accuracy may decrease for heavily edited or very short clips, potentially causing missed detections or false positives.</source>
        <translation>视觉感知对重度剪辑与极短视频的准确性可能降低，可能出现漏检或误判。</translation>
    </message>
    <message>
        <source>Choose whether to prefer the FAISS query engine when available.

Recommendation:
• ON for medium or large scans where query speed matters
• OFF for tiny test sets or when comparing against the standard matcher

Note: even when ON, very small libraries may still auto-fallback to the standard query because the FAISS backend has a minimum data-size requirement.

Default: On</source>
        <translation>选择在可用时是否优先使用 FAISS 查询引擎。

建议：
• 中大型扫描、在意查询速度时建议开启
• 少量测试样本，或想和标准匹配器对比时建议关闭

注意：即使开启，极小样本库也可能因 FAISS 的最小数据量限制而自动回退到标准查询器。

默认值：开启</translation>
    </message>
    <message>
        <source>Phase 1 coarse filter using unweighted frame features.

↑ INCREASE (0.80-0.95):
• Faster Phase 1 filtering
• May miss visually similar videos with small edits
• Use for nearly identical copies

↓ DECREASE (0.55-0.70):
• More candidates pass to Phase 2, higher recall
• Slower but catches edited/re-encoded videos
• Recommended: 0.70 for balanced detection

Default: 0.70</source>
        <translation>第一阶段粗筛，使用未加权帧特征。

↑ 调大 (0.80-0.95):
• 第一阶段过滤更快
• 可能遗漏有轻微编辑的相似视频
• 适合几乎完全相同的副本

↓ 调小 (0.55-0.70):
• 更多候选进入第二阶段，召回率更高
• 更慢但能检测剪辑/重编码视频
• 推荐：0.70 平衡检测

默认值：0.70</translation>
    </message>
    <message>
        <source>Phase 2 verification using 256KB weighted temporal features.

↑ INCREASE (0.80-0.95):
• Stricter final verification, fewer false positives
• Use when precision is critical
• May miss heavily edited duplicates

↓ DECREASE (0.55-0.70):
• More permissive matching
• Finds videos with overlays/watermarks/crops
• Recommended: 0.70 for balanced detection

Default: 0.70</source>
        <translation>第二阶段验证，使用256KB加权时序特征。

↑ 调大 (0.80-0.95):
• 最终验证更严格，误报更少
• 需要高精确度时使用
• 可能遗漏重度剪辑的重复

↓ 调小 (0.55-0.70):
• 匹配更宽松
• 能发现有叠加层/水印/裁剪的视频
• 推荐：0.70 平衡检测

默认值：0.70</translation>
    </message>
    <message>
        <source>Compare only videos with similar durations.
Formula: max(seconds, percent × longest duration)

↑ INCREASE % (30-50%):
• Detect duplicates with significant trimming
• Use for heavily edited content

↓ DECREASE % (5-15%):
• Only match very similar lengths
• Use for unedited copies

↑ INCREASE seconds (20-60s):
• Allow larger absolute time differences
• Use when videos have variable intros/outros

↓ DECREASE seconds (0-5s):
• Require near-exact durations
• Use for exact-length duplicates

Default: 20% / 5.0s</source>
        <translation>仅比较时长相近的视频。
公式：max(秒数, 百分比 × 较长视频时长)

↑ 调大百分比 (30-50%):
• 检测被大幅剪辑的重复
• 适合重度编辑的内容

↓ 调小百分比 (5-15%):
• 只匹配长度非常接近的视频
• 适合未编辑的副本

↑ 调大秒数 (20-60秒):
• 允许更大的绝对时间差异
• 适合有不同片头/片尾的视频

↓ 调小秒数 (0-5秒):
• 要求几乎完全相同的时长
• 适合精确时长的重复

默认值：20% / 5.0秒</translation>
    </message>
    <message>
        <source>Maximum duplicates each video can report.
Does NOT limit total videos processed.

↑ INCREASE (100-500):
• Required when same file has many copies
• Larger result sets, slower UI rendering

↓ DECREASE (20-50):
• 50 is sufficient for most cases
• Faster UI, smaller result sets

Default: 50</source>
        <translation>每个视频最多可报告的重复项数量。
不限制可处理的视频总数。

↑ 调大 (100-500):
• 同一文件有很多副本时需要
• 结果集更大，界面渲染更慢

↓ 调小 (20-50):
• 50对大多数情况足够
• 界面更快，结果集更小

默认值：50</translation>
    </message>
    <message>
        <source>Timeouts for visual perception generation and matching.

↑ INCREASE (300-600s):
• Necessary for long videos (1hr+)
• Use on slower hardware
• Prevents timeout for complex files

↓ DECREASE (30-60s):
• Faster failure for corrupted/problematic videos
• Use for short videos or fast hardware
• Saves time when files are stuck

Default: 120s / 120s</source>
        <translation>视觉感知生成和匹配的超时设置。

↑ 调大 (300-600秒):
• 长视频(1小时+)必须调大
• 硬件较慢时使用
• 防止复杂文件超时

↓ 调小 (30-60秒):
• 损坏/问题视频更快失败
• 短视频或快速硬件使用
• 文件卡住时节省时间

默认值：120秒 / 120秒</translation>
    </message>
    <message>
        <source>Default recommendation for larger scans. If the library is too small for FAISS, the app now falls back automatically.</source>
        <translation>视频数量多时更快，视频数量过少时会自动回退到普通模式。</translation>
    </message>
    <message>
        <source>Uses the standard query engine only. This is usually better for tiny test sets, but slower on larger libraries.</source>
        <translation>少量视频时可能更快，视频数量多时会明显更慢。</translation>
    </message>
    <message>
        <source>C1 threshold: %1</source>
        <translation>C1 阈值 %1</translation>
    </message>
    <message>
        <source>C2 threshold: %1</source>
        <translation>C2 阈值 %1</translation>
    </message>
    <message>
        <source>Duration tolerance: %1% / %2s</source>
        <translation>时长容差: %1% / %2秒</translation>
    </message>
    <message>
        <source>Max matches per video: %1</source>
        <translation>单视频最大匹配数: %1</translation>
    </message>
    <message>
        <source>Hash timeout: %1s | Query timeout: %2s</source>
        <translation>哈希超时: %1秒 | 查询超时: %2秒</translation>
    </message>
    <message>
        <source>%1s</source>
        <translation>%1秒</translation>
    </message>
</context>
<context>
    <name>vizeru::KeepRuleBox</name>
    <message>
        <source>This method marks no file: the rule applies to the other methods.</source>
        <translation>此方法不标记任何文件：规则适用于其他方法。</translation>
    </message>
    <message>
        <source>The rule marks %1 file(s), %2, keeping one file of each group.</source>
        <translation>该规则标记 %1 个文件，共 %2，每组保留一个文件。</translation>
    </message>
    <message>
        <source>Best quality</source>
        <translation>最佳质量</translation>
    </message>
    <message>
        <source>Nothing else</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Highest resolution, then highest bit rate, then longest, then largest</source>
        <translation>最高分辨率，其次最高码率，其次最长，其次最大</translation>
    </message>
    <message>
        <source>Choose Preferred Folder...</source>
        <translation>选择优先文件夹...</translation>
    </message>
    <message>
        <source>Preferred: %1</source>
        <translation>优先：%1</translation>
    </message>
    <message>
        <source>Preferred folder %1</source>
        <translation>优先文件夹 %1</translation>
    </message>
    <message>
        <source>Keep:</source>
        <translation>保留：</translation>
    </message>
    <message>
        <source>Keep rule</source>
        <translation>保留规则</translation>
    </message>
    <message>
        <source>then</source>
        <translation>其次</translation>
    </message>
    <message>
        <source>Then by</source>
        <translation>其次按</translation>
    </message>
    <message>
        <source>Reference folders:</source>
        <translation>参考文件夹：</translation>
    </message>
    <message>
        <source>Add Reference Folder...</source>
        <translation>添加参考文件夹...</translation>
    </message>
    <message>
        <source>Files in a reference folder are never marked or deleted</source>
        <translation>参考文件夹中的文件不会被标记或删除</translation>
    </message>
    <message>
        <source>Remove reference folder %1</source>
        <translation>移除参考文件夹 %1</translation>
    </message>
</context>
<context>
    <name>vizeru::KeepRuleText</name>
    <message>
        <source>Highest resolution</source>
        <translation>最高分辨率</translation>
    </message>
    <message>
        <source>Highest bit rate</source>
        <translation>最高码率</translation>
    </message>
    <message>
        <source>Longest</source>
        <translation>最长</translation>
    </message>
    <message>
        <source>Largest</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>Smallest</source>
        <translation>最小</translation>
    </message>
    <message>
        <source>Oldest</source>
        <translation>最旧</translation>
    </message>
    <message>
        <source>Newest</source>
        <translation>最新</translation>
    </message>
    <message>
        <source>In a preferred folder</source>
        <translation>位于优先文件夹</translation>
    </message>
    <message>
        <source>Shortest path</source>
        <translation>最短路径</translation>
    </message>
</context>
<context>
    <name>vizeru::NotDuplicatesBox</name>
    <message>
        <source>Not duplicates:</source>
        <translation>不是重复：</translation>
    </message>
    <message>
        <source>no decision remembered</source>
        <translation>没有记住的决定</translation>
    </message>
    <message>
        <source>%1 decision(s) remembered</source>
        <translation>已记住 %1 个决定</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隐藏</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>Hide the remembered decisions</source>
        <translation>隐藏已记住的决定</translation>
    </message>
    <message>
        <source>Show the remembered decisions</source>
        <translation>显示已记住的决定</translation>
    </message>
    <message>
        <source>Forget All</source>
        <translation>全部忘记</translation>
    </message>
    <message>
        <source>Forget all remembered decisions</source>
        <translation>忘记所有已记住的决定</translation>
    </message>
    <message>
        <source>Forget</source>
        <translation>忘记</translation>
    </message>
    <message>
        <source>Forget the decision about %1</source>
        <translation>忘记关于 %1 的决定</translation>
    </message>
</context>
<context>
    <name>vizeru::CompareDialog</name>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>修改时间</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>分辨率</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>时长</translation>
    </message>
    <message>
        <source>Video codec</source>
        <translation>视频编码</translation>
    </message>
    <message>
        <source>Bit rate</source>
        <translation>码率</translation>
    </message>
    <message>
        <source>Frame rate</source>
        <translation>帧率</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>声音</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>加载中...</translation>
    </message>
    <message>
        <source>No frame</source>
        <translation>无画面</translation>
    </message>
    <message>
        <source>Reference copy</source>
        <translation>参考副本</translation>
    </message>
    <message>
        <source>Unmark</source>
        <translation>取消标记</translation>
    </message>
    <message>
        <source>Mark for Deletion</source>
        <translation>标记删除</translation>
    </message>
    <message>
        <source>Reference copy %1</source>
        <translation>参考副本 %1</translation>
    </message>
    <message>
        <source>Unmark %1</source>
        <translation>取消标记 %1</translation>
    </message>
    <message>
        <source>Mark %1 for deletion</source>
        <translation>标记删除 %1</translation>
    </message>
    <message>
        <source>Compare Files</source>
        <translation>对比文件</translation>
    </message>
    <message>
        <source>Compare Files — Duplicate Group %1</source>
        <translation>对比文件 — 重复组%1</translation>
    </message>
    <message>
        <source>Left file</source>
        <translation>左侧文件</translation>
    </message>
    <message>
        <source>Right file</source>
        <translation>右侧文件</translation>
    </message>
    <message>
        <source>The two values differ</source>
        <translation>两个值不同</translation>
    </message>
    <message>
        <source>differs</source>
        <translation>不同</translation>
    </message>
    <message>
        <source>Left file, %1: %2%3</source>
        <translation>左侧文件，%1：%2%3</translation>
    </message>
    <message>
        <source>Right file, %1: %2%3</source>
        <translation>右侧文件，%1：%2%3</translation>
    </message>
    <message>
        <source> (differs)</source>
        <translation>（不同）</translation>
    </message>
    <message>
        <source>Frames at the same moments, lined up by the match: the right file shows them %1 s later.</source>
        <translation>按匹配对齐的相同时刻画面：右侧文件晚 %1 秒显示这些画面。</translation>
    </message>
    <message>
        <source>Frames at the same times from the start of each file (this method does not measure how the two line up).</source>
        <translation>从各文件开头起相同时间的画面（此方法不测量两者如何对齐）。</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1，位于 %2</translation>
    </message>
    <message>
        <source>Open Video</source>
        <translation>打开视频</translation>
    </message>
    <message>
        <source>Open Video %1</source>
        <translation>打开视频 %1</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Frames at the same moments, lined up by the match: the right file shows them %1 s earlier.</source>
        <translation>按匹配对齐的相同时刻画面：右侧文件早 %1 秒显示这些画面。</translation>
    </message>
</context>
</TS>
