#include "tools/ToolLocator.h"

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
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vizeru {

namespace {

using namespace std::chrono_literals;

const QString kMediaProc = QStringLiteral("media-proc");
const QString kMediaInfo = QStringLiteral("media-info");
const QString kVideoHash = QStringLiteral("video-hash");
const QString kHashQuery = QStringLiteral("hash-query");
const QString kHashQueryFaiss = QStringLiteral("hash-query-faiss");
const QString kAudioCommand = QStringLiteral("audio-fp"); // the chosen command, path or "fpcalc"

QString firstLine(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    return text.trimmed().split(lineBreak).value(0);
}

void addExecutableBits(const QString& path)
{
    QFile file(path);
    const QFileDevice::Permissions perms = file.permissions();
    const QFileDevice::Permissions wanted =
        perms | QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (perms != wanted)
        file.setPermissions(wanted); // failure ignored: a link into the system stays as it is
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

ToolLocator::ToolLocator(QStringList searchBases) : m_bases(std::move(searchBases)) {}

QStringList ToolLocator::searchBases() const
{
    if (!m_bases.isEmpty())
        return m_bases;
    // The resolved path of the running program, so that a link to it still finds the tree
    // installed beside the real file.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString exeFolder = QFileInfo(exe).absolutePath();
    // Last, the tree an installed package keeps in its private folder (<prefix>/lib/...), found
    // from <prefix>/bin so that no environment variable or fixed prefix is needed.
    return {QDir::currentPath(), exeFolder,
            QDir::cleanPath(exeFolder + QLatin1Char('/') + QStringLiteral(VIZERU_INSTALLED_TOOLS_BASE))};
}

QString ToolLocator::toolFolder(const QString& kind) const
{
    return QStringLiteral("tools/%1/%2/%3").arg(kind, toolPlatformFolder(), hostArchitecture());
}

std::optional<QString> ToolLocator::locateTool(const QStringList& parts)
{
    const QString relative = parts.join(QLatin1Char('/'));
    for (const QString& base : searchBases()) {
        const QFileInfo info(QDir(base).filePath(relative));
        if (info.isFile()) {
            const QString path = info.absoluteFilePath();
            prepare(path);
            return path;
        }
    }
    return std::nullopt;
}

void ToolLocator::prepare(const QString& path)
{
    // Every step's failure is ignored; quarantine attributes do not exist on this platform.
    addExecutableBits(path);
    const QString folder = QFileInfo(path).absolutePath();
    {
        std::lock_guard lock(m_mutex);
        if (m_preparedFolders.contains(folder))
            return;
        m_preparedFolders.insert(folder);
    }
    const QString lib = folder + QStringLiteral("/lib");
    if (!QFileInfo(lib).isDir())
        return;
    addExecutableBits(lib);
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

std::optional<QString> ToolLocator::findRemembered(const QString& name, const QStringList& parts)
{
    if (auto path = remembered(name))
        return path;
    auto path = locateTool(parts);
    if (path)
        remember(name, *path);
    return path;
}

QString ToolLocator::mediaProcPath()
{
    const QString folder = toolFolder(QStringLiteral("media"));
    if (auto path = findRemembered(kMediaProc, folder.split(QLatin1Char('/')) << kMediaProc))
        return *path;
    throw VizeruError(QStringLiteral("media-proc not found under %1.").arg(folder));
}

std::optional<QString> ToolLocator::mediaInfoPath()
{
    return findRemembered(kMediaInfo, toolFolder(QStringLiteral("media")).split(QLatin1Char('/'))
                                          << kMediaInfo);
}

QString ToolLocator::audioToolCommand()
{
    if (auto command = remembered(kAudioCommand))
        return *command;
    const QString folder = toolFolder(QStringLiteral("audio"));
    if (auto path = locateTool(folder.split(QLatin1Char('/')) << QStringLiteral("audio-fp"))) {
        remember(kAudioCommand, *path);
        return *path;
    }
    const QString missing =
        QStringLiteral("Audio fingerprint tool not found. Please ensure it is bundled under %1/.")
            .arg(folder);
    try {
        // The words are single-quoted so that the shell takes them literally.
        const ToolRunResult which = runToolSync(QStringLiteral("/bin/sh"),
                                                {QStringLiteral("-c"), QStringLiteral("'which' 'fpcalc'")});
        if (which.exitCode == 0 && !which.stdOut.trimmed().isEmpty()) {
            remember(kAudioCommand, QStringLiteral("fpcalc"));
            return QStringLiteral("fpcalc");
        }
    } catch (const std::exception&) {
    }
    throw VizeruError(missing);
}

QString ToolLocator::videoHashPath()
{
    const QString folder = toolFolder(QStringLiteral("hash"));
    if (auto path = findRemembered(kVideoHash, folder.split(QLatin1Char('/')) << kVideoHash))
        return *path;
    throw VizeruError(QStringLiteral("video-hash not found under %1.").arg(folder));
}

QString ToolLocator::hashQueryPath(bool preferFaiss)
{
    const QString folder = toolFolder(QStringLiteral("hash"));
    const QStringList parts = folder.split(QLatin1Char('/'));
    if (preferFaiss) {
        if (auto path = findRemembered(kHashQueryFaiss, QStringList(parts) << kHashQueryFaiss))
            return *path;
    }
    if (auto path = findRemembered(kHashQuery, QStringList(parts) << kHashQuery))
        return *path;
    throw VizeruError(QStringLiteral("hash-query not found under %1.").arg(folder));
}

QString ToolLocator::nodeRuntimePath()
{
    const QString folder = toolFolder(QStringLiteral("runtime"));
    if (auto path = locateTool(folder.split(QLatin1Char('/')) << QStringLiteral("node-runtime")))
        return *path;
    throw VizeruError(QStringLiteral("Bundled Node runtime not found (%1/node-runtime). Ensure the \"Bundle "
                                     "Tools\" build phase copies it into the app.")
                          .arg(folder));
}

std::optional<QString> ToolLocator::onnxBindingPath()
{
    return locateTool(toolFolder(QStringLiteral("clip")).split(QLatin1Char('/'))
                      << QStringLiteral("onnx-native") << QStringLiteral("onnxruntime_binding.node"));
}

void ToolLocator::checkHashingTools()
{
    QStringList missing;
    try {
        videoHashPath();
    } catch (const VizeruError&) {
        missing << kVideoHash;
    }
    try {
        mediaProcPath();
    } catch (const VizeruError&) {
        missing << kMediaProc;
    }
    if (!missing.isEmpty())
        throw VizeruError(QStringLiteral("Missing %1. Please bundle them under tools/.")
                              .arg(missing.join(QStringLiteral(", "))));
}

void ToolLocator::checkQueryTool(bool preferFaiss)
{
    try {
        hashQueryPath(preferFaiss);
    } catch (const VizeruError&) {
        throw VizeruError(QStringLiteral("Missing hash-query. Please bundle it under %1.")
                              .arg(toolFolder(QStringLiteral("hash"))));
    }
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
            const ToolRunResult r = runTool(mediaProcPath(), {QStringLiteral("-version")}, 10s);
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

std::optional<qint64> ToolLocator::probeDurationMs(const QString& videoPath)
{
    try {
        const auto info = mediaInfoPath();
        if (!info)
            return std::nullopt;
        const ToolRunResult r = runTool(
            *info,
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
             QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1:nokey=1"), videoPath},
            15s);
        if (r.exitCode != 0)
            return std::nullopt;
        bool ok = false;
        const double seconds = r.stdOut.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || !(seconds > 0))
            return std::nullopt;
        return qint64(std::llround(seconds * 1000.0)); // halves away from zero
    } catch (const std::exception&) {
        return std::nullopt;
    }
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
    return QDir(QDir::tempPath()).filePath(QStringLiteral("vantrel_vizeru_tool_aliases"));
}

QString makeMediaProcAlias(const QString& path)
{
    if (!path.contains(QLatin1Char(' ')))
        return path;
    if (QDir::tempPath().contains(QLatin1Char(' ')))
        return path;
    const QString folder = ToolLocator::aliasFolder();
    if (!QDir().mkpath(folder))
        throw VizeruError(QStringLiteral("Cannot create the tool alias folder %1").arg(folder));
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
