#include "cache/AnalysisCache.h"

#include "common/AtomicFile.h"
#include "common/BoundedFile.h"
#include "common/Gzip.h"
#include "common/JsonDepth.h"
#include "common/Log.h"
#include "common/VizeruError.h"
#include "scan/Paths.h"
#include "settings/AppPaths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fts.h>
#include <sys/stat.h>
#include <unistd.h>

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
// matters for caches of hundreds of thousands of entries. Links below the folder are never
// followed (a link may point anywhere, even at "/"), and a dangling one is simply not a file.
// Strict walks end at the first folder that cannot be listed, with an error, and call a
// folder that is something else an error too; the others count what they can read.
TreeWalk walkTree(const QString& folder, bool strict, const std::atomic<bool>* stop)
{
    TreeWalk walk;
    if (folder.isEmpty())
        return walk;
    const QFileInfo info(folder);
    if (!info.isDir()) {
        if (strict && (info.exists() || info.isSymLink()))
            walk.error = QStringLiteral("Not a folder, path = '%1'").arg(folder);
        return walk;
    }
    QByteArray path = QFile::encodeName(folder);
    char* roots[] = {path.data(), nullptr};
    FTS* fts = fts_open(roots, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR, nullptr);
    if (!fts) {
        walk.error = QStringLiteral("Cannot list folder, path = '%1' (%2)")
                         .arg(folder, QString::fromLocal8Bit(strerror(errno)));
        return walk;
    }
    while (!walk.error && !stopped(stop)) {
        FTSENT* entry = fts_read(fts);
        if (!entry)
            break;
        switch (entry->fts_info) {
        case FTS_F:
            walk.bytes += entry->fts_statp->st_size;
            break;
        case FTS_DNR:
        case FTS_ERR:
            if (strict)
                walk.error = QStringLiteral("Cannot list folder, path = '%1' (%2)")
                                 .arg(QFile::decodeName(entry->fts_path),
                                      QString::fromLocal8Bit(strerror(entry->fts_errno)));
            break;
        default:
            // Links (dangling or not), files that vanished meanwhile, special files: no bytes.
            break;
        }
    }
    fts_close(fts);
    return walk;
}

// Removes a file, a link or a whole folder without ever following a link: a link is removed
// as a link, so nothing outside the folder is touched. Nothing to do when it does not exist.
std::optional<QString> removeTreeNoFollow(const QString& target)
{
    QByteArray path = QFile::encodeName(target);
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT
                   ? std::nullopt
                   : std::optional<QString>(QStringLiteral("Cannot delete folder, path = '%1'").arg(target));
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.constData()) != 0 && errno != ENOENT)
            return QStringLiteral("Cannot delete folder, path = '%1'").arg(target);
        return std::nullopt;
    }
    char* roots[] = {path.data(), nullptr};
    FTS* fts = fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, nullptr);
    if (!fts)
        return QStringLiteral("Cannot delete folder, path = '%1'").arg(target);
    std::optional<QString> error;
    while (FTSENT* entry = fts_read(fts)) {
        int rc = 0;
        switch (entry->fts_info) {
        case FTS_D:
        case FTS_DC:
            break; // emptied first, removed on the way back (FTS_DP)
        case FTS_DP:
        case FTS_DNR: // cannot be listed: rmdir fails unless it is already empty
            rc = ::rmdir(entry->fts_accpath);
            break;
        case FTS_ERR:
            rc = -1;
            break;
        default: // files, links, special files: the name itself goes
            rc = ::unlink(entry->fts_accpath);
            break;
        }
        if (rc != 0 && errno != ENOENT && !error)
            error = QStringLiteral("Cannot delete folder, path = '%1'").arg(target);
    }
    fts_close(fts);
    return error;
}

// A temporary file of an atomic write: the final name, "." and six characters of mkstemp.
bool isTemporaryName(const QString& name, const QString& finalSuffix)
{
    const qsizetype at = name.size() - 7;
    return at > 0 && name[at] == QLatin1Char('.') && name.left(at).endsWith(finalSuffix);
}

// Older than this, a temporary file belongs to a run that was killed: a live run renames its
// temporary files within moments of creating them.
constexpr qint64 kStaleTemporarySeconds = 10 * 60;

void removeStale(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        logLine(QStringLiteral("Removed a stale temporary file, path = '%1'").arg(path));
}

// The regular files of a folder (links and folders left alone) whose name is wanted and that
// were last changed before the given time. Only a wanted name is looked up: an entry folder
// holds one file per video and is listed on every run, so it must not cost one inode read per
// entry (hundreds of disk reads when the disk cache is cold).
QStringList oldPlainFiles(const QString& folder, const std::function<bool(const QString&)>& wanted,
                          const QDateTime& before)
{
    QStringList found;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return found;
    const qint64 limit = before.toMSecsSinceEpoch();
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..") || !wanted(name))
            continue;
        struct stat st
        {
        };
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
        if (modified < limit)
            found.append(folder + QLatin1Char('/') + name);
    }
    ::closedir(dir);
    return found;
}

void sweepTemporaries(const QString& folder, const QStringList& finalSuffixes, const QDateTime& before)
{
    const auto temporary = [&](const QString& name) {
        return std::any_of(finalSuffixes.begin(), finalSuffixes.end(),
                           [&](const QString& suffix) { return isTemporaryName(name, suffix); });
    };
    for (const QString& path : oldPlainFiles(folder, temporary, before))
        removeStale(path);
}

// A scratch file lives as long as one hashing or query run, which its time limit ends (the
// panel allows ten minutes at most; a hand-edited settings file may allow more): a day old,
// it belongs to a run that was killed.
constexpr qint64 kStaleScratchSeconds = 24 * 60 * 60;

// A scratch folder holds only what a run makes and removes itself (hasher outputs, list files
// of the query program, the hasher's own temporary files): all of it is a killed run's. The
// hasher creates its file when it starts and fills it at the end, so age alone tells.
void sweepScratch(const QString& folder)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-kStaleScratchSeconds);
    for (const QString& path : oldPlainFiles(
             folder, [](const QString&) { return true; }, before))
        removeStale(path);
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
    case CacheFamily::thumbnails:
        return QStringLiteral("thumbnails/v1");
    case CacheFamily::mediaFacts:
        return QStringLiteral("media_facts/v1");
    }
    return {};
}

namespace {

constexpr CacheFamily kAllFamilies[] = {CacheFamily::audioFingerprints, CacheFamily::sha256,
                                        CacheFamily::tmkPdqf,           CacheFamily::clipEmbeddings,
                                        CacheFamily::thumbnails,        CacheFamily::mediaFacts};

} // namespace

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
    case CacheFamily::thumbnails:
        return {QStringLiteral("tmp"), QStringLiteral("thumbnails")};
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
    case CacheFamily::thumbnails:
        return {{QStringLiteral("thumbnails")}, scratchSegments(family)};
    case CacheFamily::mediaFacts:
        return {{QStringLiteral("media_facts")}};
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
        if (root.isEmpty() || !QDir().mkpath(root))
            throw VizeruError(QStringLiteral("Cannot create the cache folder, path = '%1'").arg(root));
        m_root = root;
        removeStaleTemporaries(root);
    }
    return m_root;
}

void AnalysisCache::removeStaleTemporaries(const QString& root)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-kStaleTemporarySeconds);
    for (CacheFamily family : kAllFamilies) {
        // The visual family stores a hash file and its metadata (plain JSON) per video.
        const QStringList suffixes = family == CacheFamily::tmkPdqf
                                         ? QStringList{QStringLiteral(".json"), QStringLiteral(".tmk")}
                                         : QStringList{entrySuffix(family)};
        sweepTemporaries(joinSegments(root, familySegments(family)), suffixes, before);
    }
    for (CacheFamily family : {CacheFamily::tmkPdqf, CacheFamily::thumbnails})
        sweepScratch(joinSegments(root, scratchSegments(family)));
    // Beside the settings: their file and the remembered "Not Duplicates" decisions.
    sweepTemporaries(root, {QStringLiteral("settings.json"), QStringLiteral("not_duplicates.json")}, before);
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
    const QString text = absoluteNormalizedPath(path) + QLatin1Char('|') + QString::number(size) +
                         QLatin1Char('|') + QString::number(modifiedMs) + QLatin1Char('|') + versionTag;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString AnalysisCache::entrySuffix(CacheFamily family)
{
    return family == CacheFamily::thumbnails ? QStringLiteral(".jpg") : QStringLiteral(".json.gz");
}

QString AnalysisCache::entryFile(CacheFamily family, const QString& key)
{
    return familyFolder(family) + QLatin1Char('/') + key + entrySuffix(family);
}

qint64 AnalysisCache::entrySizeLimit(CacheFamily family)
{
    switch (family) {
    case CacheFamily::sha256:
        return 64 * 1024; // a few numbers and two digests
    case CacheFamily::tmkPdqf:
        return 1024 * 1024; // metadata beside the hash file
    case CacheFamily::audioFingerprints:
        return 16 * 1024 * 1024; // about 8 numbers per second of audio: ten hours and more
    case CacheFamily::clipEmbeddings:
        return 16 * 1024 * 1024; // hundreds of sampled frames of 512 numbers
    case CacheFamily::thumbnails:
        return 256 * 1024; // one small frame: a few kilobytes
    case CacheFamily::mediaFacts:
        return 64 * 1024; // a path and a few numbers
    }
    return 64 * 1024;
}

std::optional<Json> AnalysisCache::readEntry(CacheFamily family, const QString& file, const char* versionKey,
                                             const QString& expectedTag, qint64 size, qint64 modifiedMs,
                                             bool requireSchema)
{
    try {
        // Whatever sits at the entry's name could be a FIFO, a link to a device or a bomb:
        // read only a regular file, and never more than the family's largest real entry.
        const qint64 limit = entrySizeLimit(family);
        const BoundedRead packed = readBoundedFile(file, limit + 4096);
        if (!packed.ok()) {
            if (packed.status != BoundedRead::Status::missing)
                logLine(QStringLiteral("Invalid cache entry: ") + packed.error);
            return std::nullopt;
        }
        const auto text = gzipDecompress(packed.content, limit);
        if (!text || !jsonNestingWithin(*text)) {
            logLine(QStringLiteral("Invalid cache entry, path = '%1'").arg(file));
            return std::nullopt;
        }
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
        // A link on the way (a planted "file_hashes" pointing elsewhere) is what gets removed:
        // clearing never reaches through a link to delete what it points at.
        QString target = root;
        for (const QString& segment : segments) {
            target += QLatin1Char('/') + segment;
            if (QFileInfo(target).isSymLink())
                break;
        }
        if (auto error = removeTreeNoFollow(target))
            throw VizeruError(*error);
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

std::optional<qint64> AnalysisCache::measureWholeCache()
{
    const QString root = wholeCacheRoot();
    const TreeWalk walk = walkTree(root, true, nullptr);
    if (walk.error) {
        logLine(QStringLiteral("Error calculating cache size: ") + *walk.error);
        return std::nullopt;
    }
    return walk.bytes;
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
        for (CacheFamily family : kAllFamilies)
            clearFamily(family);
        removeStaleTemporaries(cacheRoot());
    } catch (const std::exception& e) {
        done(QString::fromUtf8(e.what()));
        return;
    }
    settings.clear(trash, std::move(done));
}

} // namespace vizeru
