/*
 * Reads zip files through libarchive, first to judge them and then to unpack them. escapeProblem()
 * walks the headers and writes nothing; extract() walks the archive again with a fresh reader and
 * copies each entry to disk. Both go through openZip() and entryName(), so a name is decoded the
 * same way when it is judged and when it is written. Failures travel inside as ArchiveError or as
 * returned text, and the two exported functions turn them all into text.
 */
#include "semantic/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace vizeru {

namespace {

// An archive that cannot be read; never leaves this file.
struct ArchiveError
{
    QString message;
};

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

// Only the zip format is enabled, so a file of another archive type fails to open. On failure the
// message is copied into the exception before the reader that owns it is freed.
ReadArchive openZip(const QString& zipPath)
{
    ReadArchive a(archive_read_new(), &archive_read_free);
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(zipPath).constData(), 64 * 1024) != ARCHIVE_OK)
        throw ArchiveError{QString::fromLocal8Bit(archive_error_string(a.get()))};
    return a;
}

QString entryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    return QFile::decodeName(archive_entry_pathname(entry));
}

// The segments of a name after resolving "." and "..", or nothing when it climbs out.
std::optional<QStringList> resolvedSegments(const QStringList& base, const QString& relative)
{
    // Climbing is judged at each step, not on the final result. From a/b, "../c" gives a/c, while
    // "../../../c" has nothing left to remove at the third ".." and yields no value.
    QStringList out = base;
    // Both slashes separate segments, so a name written with backslashes is split in the same way.
    for (const QString& part : relative.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (out.isEmpty())
                return std::nullopt;
            out.removeLast();
        } else {
            out.append(part);
        }
    }
    return out;
}

bool isAbsoluteName(const QString& name)
{
    // The last test catches drive names such as "C:\x"; it also refuses any other name whose
    // second character is a colon.
    return name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
           (name.size() >= 2 && name.at(1) == QLatin1Char(':'));
}

bool hasDotDot(const QString& name)
{
    // Whole segments are compared: "a..b" passes, while "a/../b" is refused although it would
    // resolve inside the folder.
    return name.split(QRegularExpression(QStringLiteral("[/\\\\]"))).contains(QStringLiteral(".."));
}

// What a package may unpack to at most, as its entries declare it: a small archive that would
// fill the disk is refused before anything is written.
constexpr la_int64_t kMaxUnpackedBytes = la_int64_t(16) << 30;
constexpr int kMaxEntries = 500'000;

// Returns the reason for the first entry that is refused, or no value when the walk reaches the
// end. An archive that cannot be read is not a reason but an ArchiveError.
std::optional<QString> escapeProblem(const QString& zipPath)
{
    ReadArchive a = openZip(zipPath);
    archive_entry* entry = nullptr;
    la_int64_t unpacked = 0;
    int entries = 0;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        // libarchive's codes fall with severity, so this lets plain warnings through, where the
        // entry is still usable, and stops on failed and fatal results.
        if (r < ARCHIVE_WARN)
            throw ArchiveError{QString::fromLocal8Bit(archive_error_string(a.get()))};
        const QString name = entryName(entry);
        if (name.isEmpty() || isAbsoluteName(name) || hasDotDot(name))
            return QStringLiteral("entry '%1' would land outside the package folder").arg(name);
        // A negative size counts as zero, so that it cannot lower the running total.
        if (archive_entry_size_is_set(entry))
            unpacked += std::max<la_int64_t>(0, archive_entry_size(entry));
        // The limits themselves are allowed: a total of 17179869184 bytes (16 GiB) and 500000
        // entries pass, one more of either is refused.
        if (unpacked > kMaxUnpackedBytes || ++entries > kMaxEntries)
            return QStringLiteral("the archive unpacks to more than %1 bytes or %2 entries")
                .arg(kMaxUnpackedBytes)
                .arg(kMaxEntries);
        // A hard link names its target from the archive's root, like an entry name, so it gets the
        // same tests without a base folder.
        const char* hardlink = archive_entry_hardlink(entry);
        if (hardlink) {
            const QString target = QString::fromUtf8(hardlink);
            if (isAbsoluteName(target) || hasDotDot(target))
                return QStringLiteral("link '%1' points outside the package folder").arg(name);
        }
        if (archive_entry_filetype(entry) == AE_IFLNK) {
            const char* raw = archive_entry_symlink(entry);
            const QString target = raw ? QString::fromUtf8(raw) : QString();
            // A symbolic link is resolved from the folder that holds it, so the link's own name is
            // dropped from the base. For a link a/b/l, the target "../../c" ends at c and is
            // allowed; one more ".." climbs out and is refused.
            QStringList base = resolvedSegments({}, name).value_or(QStringList());
            if (!base.isEmpty())
                base.removeLast();
            if (target.isEmpty() || isAbsoluteName(target) || !resolvedSegments(base, target))
                return QStringLiteral("link '%1' points outside the package folder").arg(name);
        }
        archive_read_data_skip(a.get());
    }
    return std::nullopt;
}

// Returns the text of the first failure, or no value on success. It stops at that failure and
// removes nothing, so entries written before it stay in the folder.
std::optional<QString> extract(const QString& zipPath, const QString& folder)
{
    ReadArchive in = openZip(zipPath);
    WriteArchive out(archive_write_disk_new(), &archive_write_free);
    // Names are made absolute below by prefixing the (canonical) folder, so the absolute-
    // path refusal cannot be used; ".." and writing through links are refused here and
    // absolute names by the prefix itself.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                  ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                  ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    // canonicalPath() is empty when the folder does not exist, so the caller must create it first.
    // It also resolves links in the folder's own path, which the disk writer would otherwise
    // refuse along with links from the archive.
    const QString root = QDir(folder).canonicalPath();
    if (root.isEmpty())
        return QStringLiteral("extraction folder missing: %1").arg(folder);
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN)
            return QString::fromLocal8Bit(archive_error_string(in.get()));
        const QString name = entryName(entry);
        if (isAbsoluteName(name) || hasDotDot(name))
            return QStringLiteral("refused entry '%1'").arg(name);
        const QByteArray target = QFile::encodeName(root + QLatin1Char('/') + name);
        archive_entry_set_pathname(entry, target.constData());
        // The disk writer takes a hard link's target as a path, so it needs the same prefix as the
        // entry; without it the target would be looked up from the working directory. Symbolic
        // link targets stay unchanged because they are relative to the link.
        if (const char* hardlink = archive_entry_hardlink(entry)) {
            const QByteArray link = QFile::encodeName(root + QLatin1Char('/') + QString::fromUtf8(hardlink));
            archive_entry_set_hardlink(entry, link.constData());
        }
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
            return QString::fromLocal8Bit(archive_error_string(out.get()));
        const void* buffer = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            // Each block comes with its offset in the file, which is passed on so that gaps
            // between blocks keep their place.
            const int d = archive_read_data_block(in.get(), &buffer, &size, &offset);
            if (d == ARCHIVE_EOF)
                break;
            if (d < ARCHIVE_WARN)
                return QString::fromLocal8Bit(archive_error_string(in.get()));
            if (archive_write_data_block(out.get(), buffer, size, offset) < ARCHIVE_WARN)
                return QString::fromLocal8Bit(archive_error_string(out.get()));
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            return QString::fromLocal8Bit(archive_error_string(out.get()));
    }
    // Closed explicitly because the writer finishes postponed work here, such as folder times and
    // permissions, and an error from the deleter would be lost.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return QString::fromLocal8Bit(archive_error_string(out.get()));
    return std::nullopt;
}

} // namespace

} // namespace vizeru

// Nothing is thrown across the library's edge: PackageArchive turns the texts into its errors.
std::optional<QString> vizeru_zip_escape_problem(const QString& zipPath, std::optional<QString>& problem)
{
    try {
        // Two outcomes stay apart: the return value says the archive could not be read, problem
        // says it was read and is refused. When reading fails, problem keeps what the caller
        // passed in.
        problem = vizeru::escapeProblem(zipPath);
        return std::nullopt;
    } catch (const vizeru::ArchiveError& e) {
        return e.message;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

std::optional<QString> vizeru_zip_extract(const QString& zipPath, const QString& folder)
{
    try {
        // Here refusals and read or write failures share the return value; no value means
        // everything was unpacked.
        return vizeru::extract(zipPath, folder);
    } catch (const vizeru::ArchiveError& e) {
        return e.message;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}
