#include "cache/AnalysisCache.h"

#include "common/AtomicFile.h"
#include "common/Gzip.h"
#include "common/Log.h"
#include "common/VizeruError.h"
#include "settings/AppPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fts.h>
#include <sys/stat.h>

namespace vizeru {

namespace {

QString joinSegments(const QString& base, const QStringList& segments)
{
    return base + QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

bool stopped(const std::atomic<bool>* stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

struct TreeWalk
{
    qint64 bytes = 0;
    std::optional<QString> error;
};

// Sum of regular-file sizes below a folder. fts stats each entry once as it walks, which
// matters for caches of hundreds of thousands of entries. Strict walks follow links and end
// at the first folder or file that cannot be listed or read, with an error; the others do not
// follow links below the folder, and what cannot be read adds nothing.
TreeWalk walkTree(const QString& folder, bool strict, const std::atomic<bool>* stop)
{
    TreeWalk walk;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return walk;
    QByteArray path = QFile::encodeName(folder);
    char* roots[] = {path.data(), nullptr};
    FTS* fts = fts_open(roots, (strict ? FTS_LOGICAL : FTS_PHYSICAL | FTS_COMFOLLOW) | FTS_NOCHDIR, nullptr);
    if (!fts) {
        walk.error = QStringLiteral("Cannot list folder, path = '%1' (%2)")
                         .arg(folder, QString::fromLocal8Bit(strerror(errno)));
        return walk;
    }
    while (!walk.error && !stopped(stop)) {
        FTSENT* entry = fts_read(fts);
        if (!entry)
            break;
        const QString name = QFile::decodeName(entry->fts_path);
        switch (entry->fts_info) {
        case FTS_F:
            walk.bytes += entry->fts_statp->st_size;
            break;
        case FTS_DNR:
        case FTS_ERR:
            if (strict)
                walk.error = QStringLiteral("Cannot list folder, path = '%1' (%2)")
                                 .arg(name, QString::fromLocal8Bit(strerror(entry->fts_errno)));
            break;
        case FTS_NS:
        case FTS_SLNONE:
            // A dangling link or a file that vanished: a strict figure is unreliable.
            if (strict)
                walk.error =
                    QStringLiteral("Cannot read file, path = '%1' (%2)")
                        .arg(name,
                             QString::fromLocal8Bit(strerror(entry->fts_errno ? entry->fts_errno : ENOENT)));
            break;
        default:
            break;
        }
    }
    fts_close(fts);
    return walk;
}

} // namespace

QString cacheFamilyName(CacheFamily family)
{
    switch (family) {
    case CacheFamily::audioFingerprints:
        return QStringLiteral("audio_fingerprints");
    case CacheFamily::sha256:
        return QStringLiteral("file_hashes/sha256/v1");
    case CacheFamily::tmkPdqf:
        return QStringLiteral("video_hashes/tmk_pdqf/v1");
    case CacheFamily::clipEmbeddings:
        return QStringLiteral("video_embeddings/clip/v1");
    }
    return {};
}

AnalysisCache::AnalysisCache(SettingsStorage* settings, const QString& rootOverride)
    : m_settings(settings), m_rootOverride(rootOverride)
{}

QStringList AnalysisCache::familySegments(CacheFamily family)
{
    return cacheFamilyName(family).split(QLatin1Char('/'));
}

QStringList AnalysisCache::scratchSegments(CacheFamily family)
{
    switch (family) {
    case CacheFamily::tmkPdqf:
        return {QStringLiteral("tmp"), QStringLiteral("tmk_pdqf")};
    case CacheFamily::clipEmbeddings:
        return {QStringLiteral("tmp"), QStringLiteral("clip")};
    default:
        return {};
    }
}

QList<QStringList> AnalysisCache::clearedSegments(CacheFamily family)
{
    switch (family) {
    case CacheFamily::audioFingerprints:
        return {{QStringLiteral("audio_fingerprints")}};
    case CacheFamily::sha256:
        return {{QStringLiteral("file_hashes"), QStringLiteral("sha256")}};
    case CacheFamily::tmkPdqf:
        return {{QStringLiteral("video_hashes"), QStringLiteral("tmk_pdqf")}, scratchSegments(family)};
    case CacheFamily::clipEmbeddings:
        return {familySegments(family), scratchSegments(family)};
    }
    return {};
}

QString AnalysisCache::cacheRoot()
{
    std::lock_guard lock(m_mutex);
    if (m_root.isEmpty()) {
        QString root = m_rootOverride;
        if (root.isEmpty() && m_settings && !m_settings->filePath().isEmpty())
            root = QFileInfo(m_settings->filePath()).absolutePath();
        if (root.isEmpty())
            root = applicationCacheRootPath();
        if (!QDir().mkpath(root))
            throw VizeruError(QStringLiteral("Cannot create the cache folder, path = '%1'").arg(root));
        m_root = root;
    }
    return m_root;
}

QString AnalysisCache::ensureFolder(const QString& key, const QStringList& segments)
{
    const QString root = cacheRoot();
    std::lock_guard lock(m_mutex);
    // The lock makes concurrent first uses share one creation.
    if (auto it = m_folders.constFind(key); it != m_folders.constEnd())
        return *it;
    const QString folder = joinSegments(root, segments);
    if (!QDir().mkpath(folder))
        throw VizeruError(QStringLiteral("Cannot create the cache folder, path = '%1'").arg(folder));
    m_folders.insert(key, folder);
    return folder;
}

QString AnalysisCache::familyFolder(CacheFamily family)
{
    return ensureFolder(cacheFamilyName(family), familySegments(family));
}

QString AnalysisCache::scratchFolder(CacheFamily family)
{
    const QStringList segments = scratchSegments(family);
    if (segments.isEmpty())
        throw VizeruError(QStringLiteral("This cache family has no scratch folder"));
    return ensureFolder(segments.join(QLatin1Char('/')), segments);
}

QString AnalysisCache::cacheKey(const QString& path, qint64 size, qint64 modifiedMs,
                                const QString& versionTag)
{
    const QString text = path + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                         QString::number(modifiedMs) + QLatin1Char('|') + versionTag;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString AnalysisCache::entryFile(CacheFamily family, const QString& key)
{
    return familyFolder(family) + QLatin1Char('/') + key + QStringLiteral(".json.gz");
}

std::optional<Json> AnalysisCache::readEntry(const QString& file, const char* versionKey,
                                             const QString& expectedTag, qint64 size, qint64 modifiedMs,
                                             bool requireSchema)
{
    try {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Entries are small; anything huge is not ours.
        if (f.size() > 64 * 1024 * 1024)
            return std::nullopt;
        const auto text = gzipDecompress(f.readAll());
        if (!text)
            return std::nullopt;
        Json entry = Json::parse(text->constBegin(), text->constEnd());
        if (!entry.is_object())
            return std::nullopt;
        const auto schema = entry.find("schema_version");
        if (schema == entry.end()) {
            if (requireSchema)
                return std::nullopt;
        } else if (!schema->is_number() || schema->get<double>() != 1.0) {
            return std::nullopt;
        }
        const auto tag = entry.find(versionKey);
        if (tag == entry.end() || !tag->is_string() ||
            QString::fromStdString(tag->get<std::string>()) != expectedTag)
            return std::nullopt;
        const auto fileSize = entry.find("file_size");
        const auto mtime = entry.find("file_mtime_ms");
        if (fileSize == entry.end() || !fileSize->is_number_integer() || fileSize->get<qint64>() != size)
            return std::nullopt;
        if (mtime == entry.end() || !mtime->is_number_integer() || mtime->get<qint64>() != modifiedMs)
            return std::nullopt;
        return entry;
    } catch (...) {
        return std::nullopt;
    }
}

void AnalysisCache::writeEntry(const QString& file, const Json& entry)
{
    const std::string compact = entry.dump(-1, ' ', false, Json::error_handler_t::replace);
    const QByteArray packed = gzipCompress(QByteArray(compact.data(), qsizetype(compact.size())), 6);
    if (auto error = writeFileAtomically(file, packed, Durability::renamedOnly))
        throw VizeruError(*error);
}

qint64 AnalysisCache::familyByteTotal(CacheFamily family, const std::atomic<bool>* stop)
{
    try {
        const QString root = cacheRoot();
        qint64 total = walkTree(joinSegments(root, familySegments(family)), false, stop).bytes;
        const QStringList scratch = scratchSegments(family);
        if (!scratch.isEmpty())
            total += walkTree(joinSegments(root, scratch), false, stop).bytes;
        return total;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error calculating cache family size: ") + QString::fromUtf8(e.what()));
        return 0;
    }
}

void AnalysisCache::clearFamily(CacheFamily family)
{
    const QString root = cacheRoot();
    {
        std::lock_guard lock(m_mutex);
        m_folders.remove(cacheFamilyName(family));
        const QStringList scratch = scratchSegments(family);
        if (!scratch.isEmpty())
            m_folders.remove(scratch.join(QLatin1Char('/')));
    }
    for (const QStringList& segments : clearedSegments(family)) {
        QDir folder(joinSegments(root, segments));
        if (folder.exists() && !folder.removeRecursively())
            throw VizeruError(QStringLiteral("Cannot delete folder, path = '%1'").arg(folder.path()));
    }
}

QString AnalysisCache::wholeCacheRoot() const
{
    if (!m_settings || m_settings->filePath().isEmpty())
        return {};
    return QFileInfo(m_settings->filePath()).absolutePath();
}

qint64 AnalysisCache::wholeCacheSize()
{
    return treeSize(wholeCacheRoot());
}

qint64 AnalysisCache::treeSize(const QString& root, const std::atomic<bool>* stop)
{
    const TreeWalk walk = walkTree(root, true, stop);
    if (walk.error && !stopped(stop)) {
        logLine(QStringLiteral("Error calculating cache size: ") + *walk.error);
        return 0;
    }
    return walk.bytes;
}

void AnalysisCache::clearEverything(SettingsStorage& settings, const TrashRequest& trash,
                                    std::function<void(std::optional<QString>)> done)
{
    try {
        for (CacheFamily family : {CacheFamily::audioFingerprints, CacheFamily::sha256, CacheFamily::tmkPdqf,
                                   CacheFamily::clipEmbeddings})
            clearFamily(family);
    } catch (const std::exception& e) {
        done(QString::fromUtf8(e.what()));
        return;
    }
    settings.clear(trash, std::move(done));
}

} // namespace vizeru
