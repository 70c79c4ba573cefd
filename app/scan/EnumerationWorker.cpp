#include "scan/EnumerationWorker.h"

#include "common/Log.h"
#include "common/VizeruError.h"
#include "scan/Paths.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace vizeru {

namespace {

QString osErrorText(const char* what, const std::string& path, int error)
{
    return QStringLiteral("%1, path = '%2' (OS Error: %3, errno = %4)")
        .arg(QLatin1String(what), QFile::decodeName(QByteArray::fromStdString(path)),
             QString::fromLocal8Bit(std::strerror(error)))
        .arg(error);
}

struct WalkError
{
    QString text;
};

class Walker
{
public:
    Walker(const QString& root, const QStringList& extensions, const EnumerationSink& sink,
           const std::atomic_bool* cancel)
        : m_root(root), m_rootBytes(QFile::encodeName(root).toStdString()), m_sink(sink), m_cancel(cancel)
    {
        for (const QString& e : extensions) {
            const QByteArray lower = QFile::encodeName(e.toLower());
            m_extensions.insert(std::string(lower.constData(), size_t(lower.size())));
        }
        // Paths are built as root + "/" + relative part; "." contributes no prefix, so that the
        // result is the normalised form without normalising every entry.
        if (root == QLatin1String("."))
            m_prefix.clear();
        else if (root.endsWith(QLatin1Char('/')))
            m_prefix = QFile::encodeName(root).toStdString();
        else
            m_prefix = QFile::encodeName(root).toStdString() + '/';
        if (!m_extensions.empty())
            m_maxExtension = std::max_element(m_extensions.begin(), m_extensions.end(), [](auto& a, auto& b) {
                                 return a.size() < b.size();
                             })->size();
    }

    EnumerationResult run()
    {
        walk(std::string(), -1, nullptr, 0);
        return EnumerationResult{std::move(m_files), m_skippedFolders, m_unreadableFiles};
    }

private:
    // Lower-cased extension of an entry name matches a requested one.
    bool wanted(const char* name, size_t length) const
    {
        if (m_extensions.empty())
            return false;
        const char* dot = static_cast<const char*>(memrchr(name, '.', length));
        if (!dot || dot == name)
            return false;
        const size_t extLength = length - size_t(dot - name);
        if (extLength > m_maxExtension)
            return false;
        std::string ext(dot, extLength);
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        if (m_extensions.count(ext))
            return true;
        // Non-ASCII extensions: compare the Unicode lower case as the requested list does.
        for (unsigned char c : ext)
            if (c >= 0x80)
                return m_extensions.count(
                           QFile::encodeName(
                               QFile::decodeName(QByteArray(dot, qsizetype(extLength))).toLower())
                               .toStdString()) > 0;
        return false;
    }

    struct Item
    {
        std::string name;
        bool folder;
        struct stat st;
    };

    // A folder below the root that cannot be listed is skipped and counted; only the root
    // itself failing ends the walk with an error.
    void skipFolder(const std::string& path, int error)
    {
        ++m_skippedFolders;
        logLine(osErrorText("Skipped a folder that cannot be listed", path, error));
    }

    // Depth-first, each folder's entries in listing order, sub-folders walked when met. A
    // folder is listed whole and closed before its sub-folders are walked. Its sub-folders are
    // opened relative to it (any path length works) while the walk is less than
    // kHeldFolders deep; deeper ones by their whole path, so the open folders stay bounded
    // whatever the depth of the tree.
    static constexpr int kHeldFolders = 48;

    void walk(const std::string& relative, int parentFd, const char* folderName, int depth)
    {
        const bool isRoot = depth == 0;
        const std::string folderPath =
            isRoot ? m_rootBytes : m_prefix + relative.substr(0, relative.size() - 1);
        // Below the root a link in place of a folder is not ours to walk.
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isRoot ? 0 : O_NOFOLLOW);
        const int fd =
            parentFd >= 0 ? ::openat(parentFd, folderName, flags) : ::open(folderPath.c_str(), flags);
        if (fd < 0) {
            const int error = errno;
            if (isRoot)
                throw WalkError{osErrorText("Directory listing failed", folderPath, error)};
            // Replaced by a link or removed since it was listed: nothing to skip.
            if (error != ENOENT && error != ELOOP && error != ENOTDIR)
                skipFolder(folderPath, error);
            return;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            const int error = errno;
            ::close(fd);
            if (isRoot)
                throw WalkError{osErrorText("Directory listing failed", folderPath, error)};
            skipFolder(folderPath, error);
            return;
        }
        std::vector<Item> items;
        int held = -1;
        {
            struct Closer
            {
                DIR* d;
                ~Closer() { ::closedir(d); }
            } closer{dir};
            for (;;) {
                if (m_cancel && m_cancel->load(std::memory_order_relaxed))
                    throw WalkError{QStringLiteral("Scan cancelled")};
                errno = 0;
                const dirent* entry = ::readdir(dir);
                if (!entry) {
                    if (errno != 0) {
                        if (isRoot)
                            throw WalkError{osErrorText("Directory listing failed", folderPath, errno)};
                        skipFolder(folderPath, errno);
                    }
                    break;
                }
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                const size_t nameLength = std::strlen(name);
                unsigned char type = entry->d_type;
                struct stat st
                {
                };
                bool haveStat = false;
                if (type == DT_UNKNOWN) {
                    if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                        continue; // vanished meanwhile
                    haveStat = true;
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
                }
                if (type == DT_DIR) {
                    items.push_back({std::string(name, nameLength), true, {}});
                    continue;
                }
                if (type != DT_REG || !wanted(name, nameLength))
                    continue;
                if (!haveStat && ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    const int error = errno;
                    if (error != ENOENT) {
                        ++m_unreadableFiles;
                        logLine(osErrorText("Left out a file whose metadata cannot be read",
                                            m_prefix + relative + name, error));
                    }
                    continue;
                }
                if (!S_ISREG(st.st_mode))
                    continue;
                items.push_back({std::string(name, nameLength), false, st});
            }
            if (depth < kHeldFolders &&
                std::any_of(items.begin(), items.end(), [](const Item& i) { return i.folder; }))
                held = ::fcntl(::dirfd(dir), F_DUPFD_CLOEXEC, 0);
        }
        struct HeldCloser
        {
            int fd;
            ~HeldCloser()
            {
                if (fd >= 0)
                    ::close(fd);
            }
        } heldCloser{held};
        std::string path;
        for (const Item& item : items) {
            if (item.folder) {
                walk(relative + item.name + '/', held, item.name.c_str(), depth + 1);
                continue;
            }
            path = m_prefix;
            path += relative;
            path += item.name;
            accept(path, item.st);
        }
    }

    void accept(const std::string& pathBytes, const struct stat& st)
    {
        const QByteArray bytes = QByteArray::fromStdString(pathBytes);
        const QString decoded = QFile::decodeName(bytes);
        // A name that is not valid text cannot be named exactly by a path in the results (the
        // bad bytes turn into U+FFFD, and two such files into one path): it is left out, so
        // that a path shown is always the file acted on.
        if (QFile::encodeName(decoded) != bytes) {
            ++m_unreadableFiles;
            logLine(
                QStringLiteral("Left out a file whose name is not valid UTF-8, path = '%1'").arg(decoded));
            return;
        }
        const QString path = normalizePath(decoded);
        if (!isUnderRoot(path, m_root))
            return;
        const qint64 modifiedUs = qint64(st.st_mtim.tv_sec) * 1000000 + qint64(st.st_mtim.tv_nsec / 1000);
        m_files.append(makeVideoFile(path, qint64(st.st_size), modifiedUs));
        if (m_files.size() % kProgressInterval == 0)
            m_sink(EnumerationProgress{int(m_files.size())});
    }

    QString m_root;
    std::string m_rootBytes;
    std::string m_prefix;
    int m_skippedFolders = 0;
    int m_unreadableFiles = 0;
    const EnumerationSink& m_sink;
    const std::atomic_bool* m_cancel;
    std::unordered_set<std::string> m_extensions;
    size_t m_maxExtension = 0;
    VideoFileList m_files;
};

} // namespace

void runEnumerationWorker(const QString& rootIn, const QStringList& extensions, const EnumerationSink& sink,
                          const std::atomic_bool* cancel)
{
    try {
        const QString root = normalizePath(rootIn);
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(root).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            sink(EnumerationError{QStringLiteral("Directory does not exist")});
            return;
        }
        Walker walker(root, extensions, sink, cancel);
        sink(walker.run());
    } catch (const WalkError& e) {
        sink(EnumerationError{e.text});
    } catch (const std::exception& e) {
        sink(EnumerationError{QString::fromUtf8(e.what())});
    }
}

VideoFileList enumerate(const QString& root, const QStringList& extensions,
                        const std::function<void(int)>& onProgress)
{
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<EnumerationMessage> queue;
    const QString normalized = normalizePath(root);
    std::thread worker([&] {
        runEnumerationWorker(normalized, extensions, [&](EnumerationMessage&& message) {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(message));
            ready.notify_one();
        });
    });
    struct Joiner
    {
        std::thread& t;
        ~Joiner() { t.join(); }
    } joiner{worker};
    for (;;) {
        EnumerationMessage message;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return !queue.empty(); });
            message = std::move(queue.front());
            queue.pop_front();
        }
        if (auto* p = std::get_if<EnumerationProgress>(&message)) {
            if (onProgress)
                onProgress(p->count);
        } else if (auto* r = std::get_if<EnumerationResult>(&message)) {
            return std::move(r->files);
        } else {
            throw VizeruError(std::get<EnumerationError>(message).text);
        }
    }
}

} // namespace vizeru
