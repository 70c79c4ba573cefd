/*
 * Computes SHA-256 digests of files, of the whole content or only of both ends, and keeps them in
 * the analysis cache. fileSha256 asks the cache first, and otherwise reads the file and stores the
 * result; the two compute functions do not touch the cache. Both take the file's size and time
 * from the open descriptor before reading and compare them again afterwards, so a file seen to
 * change yields no digest. Failure to read is an empty optional, while a missing digest library
 * throws.
 */
#include "detection/FileSha256.h"

#include "cache/AnalysisCache.h"
#include "common/Log.h"
#include "common/OnDemandLibrary.h"
#include "detection/Sha256Digest.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vizeru {

namespace {

constexpr size_t kChunk = 1024 * 1024;

// Closes the descriptor on every way out of a function. A copy would close it a second time, so
// there must be one owner per descriptor.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct DigestFunctions
{
    decltype(&vizeru_sha256_begin) begin;
    decltype(&vizeru_sha256_add) add;
    decltype(&vizeru_sha256_finish) finish;
    decltype(&vizeru_sha256_free) free;
};

// Loaded when the first file is read (a run that finds every digest in the cache never loads
// OpenSSL); throws VizeruError when the library is missing, which fails the run rather than
// passing every file off as unreadable.
const DigestFunctions& digestFunctions()
{
    // Initialised once, even with several threads arriving together. If loading throws, the static
    // stays uninitialised and the next call tries again.
    static const DigestFunctions functions{
        VIZERU_DIGEST_FUNCTION(vizeru_sha256_begin), VIZERU_DIGEST_FUNCTION(vizeru_sha256_add),
        VIZERU_DIGEST_FUNCTION(vizeru_sha256_finish), VIZERU_DIGEST_FUNCTION(vizeru_sha256_free)};
    return functions;
}

constexpr int kDigestBytes = 32;

// Members are initialised in the order they are declared, so f must stay above ctx. The context
// can be null, which callers have to test before they add data.
struct MdCtx
{
    const DigestFunctions& f = digestFunctions();
    vizeru_sha256* ctx = f.begin();
    ~MdCtx() { f.free(ctx); }
    bool add(const char* data, size_t size) { return f.add(ctx, data, size) == 1; }
    // The digest, or nothing when OpenSSL failed.
    std::optional<QByteArray> finish()
    {
        QByteArray digest(kDigestBytes, Qt::Uninitialized);
        if (f.finish(ctx, reinterpret_cast<unsigned char*>(digest.data())) != 1)
            return std::nullopt;
        return digest;
    }
};

// Gives a descriptor, or -1 on failure. O_NONBLOCK has no effect on regular files, and callers
// turn away everything else after fstat.
int openForReading(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // never hang on a FIFO
    } while (fd < 0 && errno == EINTR);
    return fd;
}

qint64 modifiedMsOf(const struct stat& st)
{
    const qint64 us = qint64(st.st_mtim.tv_sec) * 1000000 + qint64(st.st_mtim.tv_nsec / 1000);
    // Division cuts toward zero, so times before 1970 need a step down to round the same way as
    // later ones. Half a millisecond before the epoch is -500 µs: the division gives 0, the
    // remainder is negative, and the result is -1.
    qint64 ms = us / 1000;
    if (us % 1000 < 0)
        --ms;
    return ms;
}

bool matches(const struct stat& st, const FileStamp& stamp)
{
    return qint64(st.st_size) == stamp.size && modifiedMsOf(st) == stamp.modifiedMs;
}

// Compares down to the nanosecond, finer than the milliseconds of a stamp, so a rewrite within the
// same millisecond can still be noticed.
bool sameVersion(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The file is still what it was when reading began (and what the stamp says, if any).
bool unchangedSince(int fd, const struct stat& before)
{
    struct stat after
    {
    };
    return ::fstat(fd, &after) == 0 && sameVersion(before, after);
}

bool isHexDigest(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// Reads up to len bytes at offset; the count read, or -1 on error.
ssize_t readFully(int fd, char* buffer, size_t len, off_t offset)
{
    // A count below len means the end of the file was reached, since short reads are continued.
    // pread leaves the descriptor's own position alone.
    size_t done = 0;
    while (done < len) {
        const ssize_t n = ::pread(fd, buffer + done, len - done, offset + off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

} // namespace

std::optional<QString> computeFileSha256(const QString& path, const std::atomic_bool* abandon,
                                         std::optional<FileStamp> stamp)
{
    Fd file{openForReading(path)};
    if (file.fd < 0)
        return std::nullopt;
    struct stat st
    {
    };
    // Checking the descriptor and not the path makes sure that the file tested is the one read,
    // even if the path is replaced meanwhile.
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    if (stamp && !matches(st, *stamp))
        return std::nullopt;
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Small files get a small buffer; large ones stream through a fixed 1 MiB.
    const size_t bufferSize = std::min<size_t>(kChunk, size_t(std::max<off_t>(st.st_size, 0)) + 1);
    // The buffer is one byte larger than a small file: 500 bytes get 501, and an empty file gets
    // 1. With a length of zero, read would return 0 and look like the end of the file.
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    MdCtx md;
    if (!md.ctx)
        return std::nullopt;
    for (;;) {
        // Looked at before every read, so at most 1 MiB is read after the flag is set. The empty
        // result looks like a failure; the caller has to check the flag to tell them apart.
        if (abandon && abandon->load(std::memory_order_relaxed))
            return std::nullopt;
        const ssize_t n = ::read(file.fd, buffer.get(), bufferSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (!md.add(buffer.get(), size_t(n)))
            return std::nullopt;
    }
    // A file that grew, shrank or was rewritten while it was read has no digest of its own.
    if (!unchangedSince(file.fd, st))
        return std::nullopt;
    const std::optional<QByteArray> digest = md.finish();
    if (!digest)
        return std::nullopt;
    return QString::fromLatin1(digest->toHex());
}

// The ranges follow from the size passed in, which is not itself compared with the file; only the
// stamp is. Equal edge digests do not prove equal files once the middle is skipped.
std::optional<QByteArray> computeEdgeDigest(const QString& path, qint64 size, std::optional<FileStamp> stamp)
{
    Fd file{openForReading(path)};
    if (file.fd < 0)
        return std::nullopt;
    struct stat st
    {
    };
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || (stamp && !matches(st, *stamp)))
        return std::nullopt;
    MdCtx md;
    if (!md.ctx)
        return std::nullopt;
    std::unique_ptr<char[]> buffer(new char[size_t(kEdgeBytes)]);
    auto take = [&](off_t offset, size_t len) {
        const ssize_t n = readFully(file.fd, buffer.get(), len, offset);
        return n >= 0 && md.add(buffer.get(), size_t(n));
    };
    // Up to twice kEdgeBytes the pieces cover everything, so the digest equals that of the whole
    // file: at one and a half times, a full piece and then a half one. Above that only the first
    // and last kEdgeBytes count, as overlapping ends would hash some bytes twice.
    if (size <= 2 * kEdgeBytes) {
        for (off_t offset = 0; offset < size; offset += kEdgeBytes)
            if (!take(offset, size_t(std::min<qint64>(kEdgeBytes, size - offset))))
                return std::nullopt;
    } else if (!take(0, size_t(kEdgeBytes)) || !take(off_t(size - kEdgeBytes), size_t(kEdgeBytes))) {
        return std::nullopt;
    }
    if (!unchangedSince(file.fd, st))
        return std::nullopt;
    return md.finish();
}

std::optional<HashRecord> readHashRecord(AnalysisCache& cache, const QString& path, qint64 size,
                                         qint64 modifiedMs)
{
    // Whatever goes wrong with an entry counts as a cache miss, so the worst outcome is that the
    // file is read again.
    try {
        const QString tag = QString::fromLatin1(kSha256Tag);
        const QString file =
            cache.entryFile(CacheFamily::sha256, AnalysisCache::cacheKey(path, size, modifiedMs, tag));
        const std::optional<Json> entry =
            AnalysisCache::readEntry(CacheFamily::sha256, file, "algorithm_version", tag, size, modifiedMs);
        if (!entry)
            return std::nullopt;
        HashRecord record;
        // A value present but malformed spoils the whole entry: it is not ours.
        for (const auto& [key, slot] : {std::pair{"hash", 0}, std::pair{"edge_sha256", 1}}) {
            const auto it = entry->find(key);
            if (it == entry->end())
                continue;
            if (!it->is_string() || !isHexDigest(it->get_ref<const std::string&>()))
                return std::nullopt;
            // Lower case is what toHex writes, so a cached digest compares equal as text to a
            // freshly computed one.
            const QByteArray hex = QByteArray::fromStdString(it->get<std::string>()).toLower();
            if (slot == 0)
                record.digest = QString::fromLatin1(hex);
            else
                record.edge = QByteArray::fromHex(hex);
        }
        if (!record.digest && !record.edge)
            return std::nullopt;
        return record;
    } catch (...) {
        return std::nullopt;
    }
}

void writeHashRecord(AnalysisCache& cache, const QString& path, qint64 size, qint64 modifiedMs,
                     const HashRecord& record)
{
    const QString tag = QString::fromLatin1(kSha256Tag);
    Json entry = Json::object();
    entry["schema_version"] = 1;
    entry["algorithm_version"] = kSha256Tag;
    entry["file_size"] = size;
    entry["file_mtime_ms"] = modifiedMs;
    // The entry is built from this record alone and takes over nothing from an earlier one. To
    // keep both digests, the caller has to pass both.
    if (record.digest)
        entry["hash"] = record.digest->toStdString();
    if (record.edge)
        entry["edge_sha256"] = record.edge->toHex().toStdString();
    AnalysisCache::writeEntry(
        cache.entryFile(CacheFamily::sha256, AnalysisCache::cacheKey(path, size, modifiedMs, tag)), entry);
}

std::optional<QString> readHashEntry(AnalysisCache& cache, const QString& path, qint64 size,
                                     qint64 modifiedMs)
{
    const std::optional<HashRecord> record = readHashRecord(cache, path, size, modifiedMs);
    // An entry may hold only the edge digest; for this caller that is a miss as well.
    return record ? record->digest : std::nullopt;
}

void writeHashEntry(AnalysisCache& cache, const QString& path, qint64 size, qint64 modifiedMs,
                    const QString& digest)
{
    writeHashRecord(cache, path, size, modifiedMs, HashRecord{digest, std::nullopt});
}

std::optional<QString> fileSha256(AnalysisCache& cache, const QString& path, qint64 size, qint64 modifiedMs,
                                  const std::atomic_bool* abandon)
{
    if (auto cached = readHashEntry(cache, path, size, modifiedMs))
        return cached;
    // The stamp ties the digest to the size and time used in the cache key; if the file no longer
    // matches them, nothing is computed or stored.
    const std::optional<QString> digest = computeFileSha256(path, abandon, FileStamp{size, modifiedMs});
    if (digest) {
        // The digest is valid even if it cannot be stored, so a failed write is only logged and
        // costs another read next time.
        try {
            writeHashEntry(cache, path, size, modifiedMs, *digest);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Result could not be cached: ") + QString::fromUtf8(e.what()));
        }
    }
    return digest;
}

} // namespace vizeru
