#include "tools/ToolLocator.h"

#include "common/PrivateFolder.h"
#include "common/VizeruError.h"
#include "tools/ToolRunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vizeru {

namespace {

using namespace std::chrono_literals;

QString firstLine(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    return text.trimmed().split(lineBreak).value(0);
}

// Adds the executable bits to a file or folder of our own tree. A link is left alone: its
// target may lie anywhere, and nothing outside our trees is ever made executable.
void addExecutableBits(const QString& path)
{
    struct stat st
    {
    };
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return;
    const mode_t wanted = st.st_mode | S_IXUSR | S_IXGRP | S_IXOTH;
    if (wanted != st.st_mode)
        ::chmod(native.constData(), wanted & 07777); // failure ignored, as for a read-only tree
}

// True when path lies inside folder (both made canonical), so preparation stays in our trees.
bool isInside(const QString& path, const QString& folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString file = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    return !root.isEmpty() && !file.isEmpty() && (file == root || file.startsWith(root + QLatin1Char('/')));
}

std::optional<QString> readLinkTarget(const QString& link)
{
    const QByteArray name = QFile::encodeName(link);
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(name.constData(), target.data(), std::size_t(target.size()));
    if (n < 0 || n >= target.size())
        return std::nullopt;
    target.truncate(qsizetype(n));
    return QFile::decodeName(target);
}

} // namespace

QString hostArchitecture()
{
    static const QString arch = [] {
        const QString cpu = QSysInfo::currentCpuArchitecture();
        return cpu == QLatin1String("arm64") || cpu == QLatin1String("aarch64") ? QStringLiteral("arm64")
                                                                                : QStringLiteral("x86_64");
    }();
    return arch;
}

QString toolPlatformFolder()
{
    return QStringLiteral("linux");
}

ToolLocator::ToolLocator(QStringList searchBases)
    : m_bases(std::move(searchBases)), m_table{mediaProcTool(), mediaInfoTool()}
{}

QStringList ToolLocator::searchBases() const
{
    if (!m_bases.isEmpty())
        return m_bases;
    // The resolved path of the running program, so that a link to it still finds the tree
    // installed beside the real file.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString exeFolder = QFileInfo(exe).absolutePath();
    // Then the tree an installed package keeps in its private folder (<prefix>/lib/...), found
    // from <prefix>/bin so that no environment variable or fixed prefix is needed.
    return {exeFolder,
            QDir::cleanPath(exeFolder + QLatin1Char('/') + QStringLiteral(VIZERU_INSTALLED_TOOLS_BASE))};
}

QString ToolLocator::toolFolder(const QString& kind)
{
    return QStringLiteral("tools/%1/%2/%3").arg(kind, toolPlatformFolder(), hostArchitecture());
}

const ToolDescriptor& ToolLocator::mediaProcTool()
{
    static const ToolDescriptor tool{QStringLiteral("media-proc"),
                                     QStringLiteral("media"),
                                     {},
                                     true,
                                     {},
                                     QStringLiteral("media-proc not found under %1.")};
    return tool;
}

const ToolDescriptor& ToolLocator::mediaInfoTool()
{
    static const ToolDescriptor tool{QStringLiteral("media-info"), QStringLiteral("media"), {}, true, {}, {}};
    return tool;
}

void ToolLocator::declare(const ToolDescriptor& tool)
{
    std::lock_guard lock(m_mutex);
    for (const ToolDescriptor& known : std::as_const(m_table))
        if (known.name == tool.name)
            return;
    m_table.append(tool);
}

QList<ToolDescriptor> ToolLocator::declaredTools() const
{
    std::lock_guard lock(m_mutex);
    return m_table;
}

std::optional<QString> ToolLocator::locateTool(const QStringList& parts)
{
    const QString relative = parts.join(QLatin1Char('/'));
    for (const QString& base : searchBases()) {
        const QFileInfo info(QDir(base).filePath(relative));
        if (info.isFile()) {
            const QString path = info.absoluteFilePath();
            prepare(base, path);
            return path;
        }
    }
    return std::nullopt;
}

void ToolLocator::prepare(const QString& base, const QString& path)
{
    // Every step's failure is ignored; quarantine attributes do not exist on this platform.
    if (!isInside(path, base))
        return;
    addExecutableBits(path);
    const QString folder = QFileInfo(path).absolutePath();
    {
        std::lock_guard lock(m_mutex);
        if (m_preparedFolders.contains(folder))
            return;
        m_preparedFolders.insert(folder);
    }
    const QString lib = folder + QStringLiteral("/lib");
    if (!QFileInfo(lib).isDir() || QFileInfo(lib).isSymLink())
        return;
    addExecutableBits(lib);
    // Links are not followed into other folders (the iterator's default).
    QDirIterator it(lib, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        addExecutableBits(it.next());
}

std::optional<QString> ToolLocator::remembered(const QString& name)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_paths.constFind(name);
    if (it == m_paths.constEnd())
        return std::nullopt;
    return *it;
}

void ToolLocator::remember(const QString& name, const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_paths.insert(name, path);
}

std::optional<QString> ToolLocator::find(const ToolDescriptor& tool)
{
    declare(tool);
    if (tool.remembered)
        if (auto path = remembered(tool.name))
            return path;
    std::optional<QString> found = locateTool(toolFolder(tool.kind).split(QLatin1Char('/')) +
                                              tool.relativeFile().split(QLatin1Char('/')));
    // The stand-in is kept as a bare name: the runner finds it on PATH again at each start.
    if (!found && !tool.fallbackOnPath.isEmpty() && findProgramOnPath(tool.fallbackOnPath))
        found = tool.fallbackOnPath;
    if (found && tool.remembered)
        remember(tool.name, *found);
    return found;
}

QString ToolLocator::require(const ToolDescriptor& tool)
{
    if (auto path = find(tool))
        return *path;
    throw VizeruError(QString(tool.missingMessage).replace(QStringLiteral("%1"), toolFolder(tool.kind)));
}

std::optional<QString> ToolLocator::mediaProcVersion()
{
    std::promise<std::optional<QString>> promise;
    std::shared_future<std::optional<QString>> future;
    bool owner = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_version) {
            m_version = promise.get_future().share();
            owner = true;
        }
        future = *m_version;
    }
    if (owner) {
        std::optional<QString> version;
        try {
            // The build line may name the builder in any encoding; only the first line is kept.
            const ToolRunResult r =
                runTool(mediaProcPath(), {QStringLiteral("-version")}, ToolRunOptions().limit(10s).lenient());
            if (r.exitCode == 0) {
                const QString line = firstLine(r.stdOut);
                if (!line.isEmpty())
                    version = line;
            }
        } catch (const std::exception&) {
        }
        promise.set_value(version);
    }
    return future.get();
}

QString ToolLocator::mediaProcAlias(const QString& decoderPath)
{
    std::promise<QString> promise;
    std::shared_future<QString> future;
    bool owner = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_alias) {
            m_alias = promise.get_future().share();
            owner = true;
        }
        future = *m_alias;
    }
    if (owner) {
        try {
            promise.set_value(makeMediaProcAlias(decoderPath));
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    }
    return future.get();
}

QString ToolLocator::aliasFolder()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("VantrelVizeru-%1/tool-aliases").arg(::getuid()));
}

namespace {

// The temporary folder is shared by every user: the alias folder is this user's alone, or it
// is not used. A name taken first by someone else (or left open to others) is never entered,
// changed or removed; this process then makes a fresh private folder (mkdtemp: new, 0700).
QString usableAliasFolder()
{
    const QString folder = ToolLocator::aliasFolder();
    if (ensurePrivateFolder(QFileInfo(folder).absolutePath()) && ensurePrivateFolder(folder))
        return folder;
    QByteArray pattern = QFile::encodeName(
        QDir(QDir::tempPath()).filePath(QStringLiteral("VantrelVizeru-%1-XXXXXX").arg(::getuid())));
    if (::mkdtemp(pattern.data()))
        return QFile::decodeName(pattern);
    throw VizeruError(QStringLiteral("Cannot create the tool alias folder %1: %2")
                          .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

QString makeMediaProcAlias(const QString& path)
{
    if (!path.contains(QLatin1Char(' ')))
        return path;
    if (QDir::tempPath().contains(QLatin1Char(' ')))
        return path;
    const QString folder = usableAliasFolder();
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex();
    const QString alias =
        QDir(folder).filePath(QStringLiteral("media-proc-") + QString::fromLatin1(digest.left(24)));
    const QByteArray aliasName = QFile::encodeName(alias);

    struct stat st;
    if (::lstat(aliasName.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            if (readLinkTarget(alias) == path)
                return alias;
            ::unlink(aliasName.constData());
        } else if (S_ISREG(st.st_mode)) {
            ::unlink(aliasName.constData());
        }
    }
    QFile::remove(alias + QStringLiteral(".sh"));
    if (::symlink(QFile::encodeName(path).constData(), aliasName.constData()) != 0)
        throw VizeruError(QStringLiteral("Cannot create the tool alias %1: %2")
                              .arg(alias, QString::fromLocal8Bit(std::strerror(errno))));
    return alias;
}

} // namespace vizeru
