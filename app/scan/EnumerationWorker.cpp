#include "scan/EnumerationWorker.h"

#include "common/VizeruError.h"
#include "scan/Paths.h"

#include <QFile>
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
        : m_root(root), m_sink(sink), m_cancel(cancel)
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

    VideoFileList run()
    {
        const std::string rootBytes = QFile::encodeName(m_root).toStdString();
        const int fd = ::open(rootBytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            throw WalkError{osErrorText("Directory listing failed", rootBytes, errno)};
        std::string relative;
        walk(fd, rootBytes, relative);
        return std::move(m_files);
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

    // Depth-first, each folder's entries in listing order, sub-folders walked when met.
    void walk(int dirFd, const std::string& displayPath, std::string& relative)
    {
        DIR* dir = ::fdopendir(dirFd);
        if (!dir) {
            const int error = errno;
            ::close(dirFd);
            throw WalkError{osErrorText("Directory listing failed", displayPath, error)};
        }
        struct Closer
        {
            DIR* d;
            ~Closer() { ::closedir(d); }
        } closer{dir};
        const size_t base = relative.size();
        for (;;) {
            if (m_cancel && m_cancel->load(std::memory_order_relaxed))
                throw WalkError{QStringLiteral("Scan cancelled")};
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    throw WalkError{osErrorText("Directory listing failed", displayPath, errno)};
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
                if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue; // vanished meanwhile
                haveStat = true;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                relative.append(name, nameLength);
                const int child = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child < 0) {
                    const int error = errno;
                    // A folder replaced by a link or removed since it was listed is not ours to walk.
                    if (error != ENOENT && error != ELOOP && error != ENOTDIR)
                        throw WalkError{osErrorText("Directory listing failed", m_prefix + relative, error)};
                } else {
                    relative.push_back('/');
                    walk(child, m_prefix + relative.substr(0, relative.size() - 1), relative);
                }
                relative.resize(base);
                continue;
            }
            if (type != DT_REG || !wanted(name, nameLength))
                continue;
            if (!haveStat && ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // metadata unreadable: left out
            if (!S_ISREG(st.st_mode))
                continue;
            relative.append(name, nameLength);
            accept(m_prefix + relative, st);
            relative.resize(base);
        }
    }

    void accept(const std::string& pathBytes, const struct stat& st)
    {
        const QString path = normalizePath(QFile::decodeName(QByteArray::fromStdString(pathBytes)));
        if (!isUnderRoot(path, m_root))
            return;
        const qint64 modifiedUs = qint64(st.st_mtim.tv_sec) * 1000000 + qint64(st.st_mtim.tv_nsec / 1000);
        m_files.append(makeVideoFile(path, qint64(st.st_size), modifiedUs));
        if (m_files.size() % kProgressInterval == 0)
            m_sink(EnumerationProgress{int(m_files.size())});
    }

    QString m_root;
    std::string m_prefix;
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
        VideoFileList files = walker.run();
        sink(EnumerationResult{std::move(files)});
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
