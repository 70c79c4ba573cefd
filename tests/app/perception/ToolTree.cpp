/*
 * Builds a temporary tools folder from symbolic links to the build's own programs and points a
 * ToolLocator at that folder alone. The name decides the place: a program starting with media-
 * goes under media, any other under hash. Each run is counted under its file name and then passed
 * on, so a run that fails or times out counts as well.
 */
#include "ToolTree.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace vizeru::test {

namespace {

QString folderOf(const QString& root, const char* kind)
{
    return root + QStringLiteral("/tools/") + QLatin1String(kind) + QLatin1Char('/') + toolPlatformFolder() +
           QLatin1Char('/') + hostArchitecture();
}

bool isMedia(const QString& name)
{
    return name.startsWith(QStringLiteral("media-"));
}

} // namespace

ToolTree::ToolTree(const QString& folderName) : m_base(m_root.path() + QLatin1Char('/') + folderName)
{
    const QString built = binDir();
    for (const char* kind : {"hash", "media"}) {
        QDir().mkpath(folderOf(m_base, kind));
        const QDir from(folderOf(built, kind));
        for (const QString& name : from.entryList(QDir::Files | QDir::System)) {
            const QString target = QFileInfo(from.filePath(name)).canonicalFilePath();
            EXPECT_TRUE(QFile::link(target, pathOf(name))) << name.toStdString();
        }
    }
    QDir().mkpath(scratch());
    m_locator = std::make_unique<ToolLocator>(QStringList{m_base});
    m_tools = locatorVisualTools(*m_locator);
}

QString ToolTree::pathOf(const QString& name) const
{
    return folderOf(m_base, isMedia(name) ? "media" : "hash") + QLatin1Char('/') + name;
}

void ToolTree::addScript(const QString& name, const QByteArray& body)
{
    const QString path = pathOf(name);
    // The entry may be a link to the built program, and writing through it would overwrite that
    // program.
    QFile::remove(path);
    writeFile(path, body);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeGroup);
}

void ToolTree::hide(const QString& name)
{
    QFile::remove(pathOf(name));
}

int ToolTree::runsOf(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    return m_runs.value(name);
}

ToolOutcome ToolTree::run(const QString& program, const QStringList& arguments,
                          std::chrono::milliseconds limit, const std::atomic_bool* cancel)
{
    {
        // The lock covers the count alone, so programs started from several threads can still run
        // side by side.
        std::lock_guard lock(m_mutex);
        ++m_runs[QFileInfo(program).fileName()];
    }
    return m_tools->run(program, arguments, limit, cancel);
}

} // namespace vizeru::test
