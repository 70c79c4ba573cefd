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
    <name>vizeru::DetectionPage</name>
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
        <translation>删除 %1 个文件?</translation>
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
</context>
<context>
    <name>vizeru::DetectionProgressText</name>
    <message>
        <source>FP %1</source>
        <translation>提取 %1</translation>
    </message>
    <message>
        <source> | </source>
        <translation> ｜ </translation>
    </message>
    <message>
        <source>Cmp %1</source>
        <translation>比较 %1</translation>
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
</context>
<context>
    <name>vizeru::MatchDetailText</name>
    <message>
        <source>Similarity</source>
        <translation>相似度</translation>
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
        <translation>扫描完成，共耗时 %1 ms</translation>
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
</TS>
