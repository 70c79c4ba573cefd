// The compiled Chinese translation: complete, in step with its source file, and exact for a
// table of the interface's texts.
#include "TestEnv.h"

#include "gui/shell/Appearance.h"

#include <QFile>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace vizeru;

namespace {

struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type;
};

QList<Message> readTsFile(const QString& path)
{
    QList<Message> messages;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    QString context;
    Message current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            current = Message{context, {}};
        } else if (xml.name() == QLatin1String("source")) {
            current.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            current.type = xml.attributes().value(QLatin1String("type")).toString();
            current.translation = xml.readElementText();
            messages << current;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

class TranslationTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(translator.load(Appearance::translationResource())); }
    QString zh(const char* context, const char* english) { return translator.translate(context, english); }
    QTranslator translator;
};

} // namespace

TEST_F(TranslationTest, EveryEntryIsFinishedAndCompiled)
{
    const QList<Message> messages =
        readTsFile(test::sourceDir() + QStringLiteral("/translations/vizeru_zh_CN.ts"));
    ASSERT_GT(messages.size(), 50);
    for (const Message& m : messages) {
        SCOPED_TRACE(m.context.toStdString() + " / " + m.source.toStdString());
        EXPECT_TRUE(m.type.isEmpty()) << "entry marked " << m.type.toStdString();
        EXPECT_FALSE(m.translation.isEmpty());
        EXPECT_EQ(translator.translate(m.context.toUtf8().constData(), m.source.toUtf8().constData()),
                  m.translation);
    }
}

TEST_F(TranslationTest, SampleTextsComeOutExactly)
{
    struct Case
    {
        const char* context;
        const char* english;
        const char* chinese;
    };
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
        {"vizeru::ScanResultsPage", "Scan completed in %1 ms", "扫描完成，共耗时 %1 ms"},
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(zh(c.context, c.english), QString::fromUtf8(c.chinese)) << c.english;
}
