#include "scan/EnumerationWorker.h"

#include "common/Log.h"
#include "common/ThreadPriority.h"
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
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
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

// One folder of the tree. Its accepted files are kept in listing order, and each sub-folder
// remembers how many of them were listed before it, so the whole result can be put in
// depth-first order once every folder is listed, whichever thread listed which.
struct Folder
{
    const Folder* parent = nullptr;
    std::string name;     // in its parent; empty for the root
    std::string relative; // below the root, with a trailing "/"; empty for the root
    VideoFileList files;
    std::vector<std::pair<qsizetype, Folder*>> children;
    // Kept open while sub-folders still have to open themselves relative to it; -1 when they
    // open by their whole path instead.
    int fd = -1;
    mutable std::atomic<int> unopened{0};
};

constexpr size_t kListingBuffer = 128 * 1024;

class Walker
{
public:
    Walker(const QString& root, const QStringList& extensions, const EnumerationSink& sink,
           const std::atomic_bool* cancel, const WalkLimits& limits)
        : m_root(root), m_rootBytes(QFile::encodeName(root).toStdString()), m_sink(sink), m_cancel(cancel),
          m_threads(limits.threads > 0 ? limits.threads
                                       : std::max(1, int(std::thread::hardware_concurrency()))),
          m_heldBudget(std::max(0, limits.heldFolders)), m_niceness(std::max(0, limits.niceness))
    {
        for (const QString& e : extensions) {
            const QString lowerText = e.toLower();
            const QByteArray lower = QFile::encodeName(lowerText);
            m_extensions.emplace(std::string(lower.constData(), size_t(lower.size())), lowerText);
        }
        for (const auto& [bytes, text] : m_extensions)
            if (bytes.size() <= sizeof(quint64) &&
                std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; }))
                m_shortExtensions.emplace_back(packExtension(bytes.data(), bytes.size()), &text);
        // Paths are built as root + "/" + relative part; "." contributes no prefix, so that the
        // result is the normalised form without normalising every entry.
        if (root == QLatin1String("."))
            m_prefix.clear();
        else if (root.endsWith(QLatin1Char('/')))
            m_prefix = QFile::encodeName(root).toStdString();
        else
            m_prefix = QFile::encodeName(root).toStdString() + '/';
        m_absoluteRoot = root.startsWith(QLatin1Char('/'));
        for (const auto& entry : m_extensions)
            m_maxExtension = std::max(m_maxExtension, entry.first.size());
    }

    EnumerationResult run()
    {
        Folder root;
        m_pending.push_back(&root);
        std::vector<Lane> lanes(static_cast<size_t>(m_threads));
        {
            std::vector<std::thread> helpers;
            struct Joiner
            {
                std::vector<std::thread>& threads;
                ~Joiner()
                {
                    for (std::thread& t : threads)
                        t.join();
                }
            } joiner{helpers};
            try {
                for (size_t i = 1; i < lanes.size(); ++i)
                    helpers.emplace_back([this, lane = &lanes[i]] { work(*lane); });
            } catch (const std::system_error&) {
                // Fewer threads than asked for still walk the whole tree.
            }
            work(lanes[0]);
        }
        // After a failure, folders still waiting may have kept their parent's handle open.
        auto closeHeld = [](const Folder& f) {
            if (f.fd >= 0 && f.unopened.load() > 0)
                ::close(f.fd);
        };
        closeHeld(root);
        for (const Lane& lane : lanes)
            for (const auto& block : lane.blocks)
                for (size_t i = 0; i < Lane::kBlock; ++i)
                    closeHeld(block[i]);
        if (m_failure)
            throw WalkError{*m_failure};
        EnumerationResult result;
        result.files = flatten(root);
        result.skippedFolders = m_skippedFolders.load();
        result.unreadableFiles = m_unreadableFiles.load();
        return result;
    }

private:
    // What one thread of the walk owns: its listing buffer and the folders it found.
    struct Lane
    {
        std::unique_ptr<char[]> buffer;
        // Folders are made in blocks: a million-entry tree has tens of thousands of them.
        static constexpr size_t kBlock = 256;
        std::vector<std::unique_ptr<Folder[]>> blocks;
        size_t used = kBlock;

        Folder* newFolder()
        {
            if (used == kBlock) {
                blocks.emplace_back(new Folder[kBlock]);
                used = 0;
            }
            return &blocks.back()[used++];
        }
    };

    // Takes folders from the shared stack until every folder is listed or the walk failed.
    // The stack is last in, first out, so a thread goes deep before it goes wide and few
    // folders wait with their handle held open.
    void work(Lane& lane)
    {
        lowerThisThreadPriority(m_niceness);
        lane.buffer.reset(new char[kListingBuffer]);
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_ready.wait(lock, [&] { return m_failure || !m_pending.empty() || m_active == 0; });
            if (m_failure || m_pending.empty())
                break;
            Folder* folder = m_pending.back();
            m_pending.pop_back();
            ++m_active;
            lock.unlock();
            std::vector<Folder*> found;
            try {
                list(*folder, lane, found);
            } catch (const WalkError& e) {
                fail(e.text);
            } catch (const std::exception& e) {
                fail(QString::fromUtf8(e.what()));
            }
            lock.lock();
            --m_active;
            // Pushed last to first, so the first sub-folder is the next one taken.
            m_pending.insert(m_pending.end(), found.rbegin(), found.rend());
            if (!found.empty() || m_active == 0 || m_failure)
                m_ready.notify_all();
        }
        m_ready.notify_all();
    }

    void fail(const QString& text)
    {
        std::lock_guard lock(m_mutex);
        if (!m_failure)
            m_failure = text;
    }

    // Up to eight bytes of an extension, ASCII letters lower-cased, as one number: the usual
    // extensions are found among a handful of numbers instead of by hashing a string for every
    // entry of the tree.
    static quint64 packExtension(const char* ext, size_t length)
    {
        quint64 packed = 0;
        for (size_t i = 0; i < length; ++i) {
            char c = ext[i];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            packed |= quint64(static_cast<unsigned char>(c)) << (8 * i);
        }
        return packed;
    }

    // The requested extension (lower case, shared by every file that has it) that an entry
    // name's extension matches without regard to case, or null.
    const QString* wanted(const char* name, size_t length) const
    {
        if (m_extensions.empty())
            return nullptr;
        const char* dot = static_cast<const char*>(memrchr(name, '.', length));
        if (!dot || dot == name)
            return nullptr;
        const size_t extLength = length - size_t(dot - name);
        if (extLength > m_maxExtension)
            return nullptr;
        const bool ascii = std::all_of(dot, dot + extLength, [](char c) { return (c & 0x80) == 0; });
        if (ascii && extLength <= sizeof(quint64)) {
            const quint64 packed = packExtension(dot, extLength);
            for (const auto& [key, text] : m_shortExtensions)
                if (key == packed)
                    return text;
            return nullptr;
        }
        std::string ext(dot, extLength);
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        auto found = m_extensions.find(ext);
        if (found == m_extensions.end() && !ascii)
            // Non-ASCII extensions: compare the Unicode lower case as the requested list does.
            found = m_extensions.find(
                QFile::encodeName(QFile::decodeName(QByteArray(dot, qsizetype(extLength))).toLower())
                    .toStdString());
        return found == m_extensions.end() ? nullptr : &found->second;
    }

    // A folder below the root that cannot be listed is skipped and counted; only the root
    // itself failing ends the walk with an error.
    void skipFolder(const std::string& path, int error)
    {
        m_skippedFolders.fetch_add(1);
        logLine(osErrorText("Skipped a folder that cannot be listed", path, error));
    }

    std::string pathOf(const Folder& folder) const
    {
        return folder.parent ? m_prefix + folder.relative.substr(0, folder.relative.size() - 1) : m_rootBytes;
    }

    // Opens a folder: the root by its path (it may be a link the user chose), a sub-folder
    // relative to its parent's handle while the parent holds one, else by its whole path.
    // Below the root a link in place of a folder is not ours to walk.
    int open(const Folder& folder) const
    {
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        if (!folder.parent)
            return ::open(m_rootBytes.c_str(), flags);
        const Folder& parent = *folder.parent;
        if (parent.fd < 0)
            return ::open(pathOf(folder).c_str(), flags | O_NOFOLLOW);
        const int fd = ::openat(parent.fd, folder.name.c_str(), flags | O_NOFOLLOW);
        const int error = errno;
        if (parent.unopened.fetch_sub(1) == 1)
            release(parent.fd);
        errno = error;
        return fd;
    }

    void release(int fd) const
    {
        ::close(fd);
        m_heldBudget.fetch_add(1);
    }

    void list(Folder& folder, Lane& lane, std::vector<Folder*>& found)
    {
        const bool isRoot = folder.parent == nullptr;
        const int fd = open(folder);
        if (fd < 0) {
            const int error = errno;
            if (isRoot)
                throw WalkError{osErrorText("Directory listing failed", m_rootBytes, error)};
            // Replaced by a link or removed since it was listed: nothing to skip.
            if (error != ENOENT && error != ELOOP && error != ENOTDIR)
                skipFolder(pathOf(folder), error);
            return;
        }
        struct Closer
        {
            int fd;
            ~Closer()
            {
                if (fd >= 0)
                    ::close(fd);
            }
        } closer{fd};
        std::string path;
        for (;;) {
            if (m_cancel && m_cancel->load(std::memory_order_relaxed))
                throw WalkError{QStringLiteral("Scan cancelled")};
            const ssize_t bytes = ::getdents64(fd, lane.buffer.get(), kListingBuffer);
            if (bytes < 0) {
                const int error = errno;
                if (isRoot)
                    throw WalkError{osErrorText("Directory listing failed", m_rootBytes, error)};
                skipFolder(pathOf(folder), error);
                break;
            }
            if (bytes == 0)
                break;
            for (ssize_t offset = 0; offset < bytes;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(lane.buffer.get() + offset);
                offset += entry->d_reclen;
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
                    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                        continue; // vanished meanwhile
                    haveStat = true;
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
                }
                if (type == DT_DIR) {
                    Folder* child = lane.newFolder();
                    child->parent = &folder;
                    child->name.assign(name, nameLength);
                    child->relative.reserve(folder.relative.size() + nameLength + 1);
                    child->relative.append(folder.relative).append(name, nameLength).push_back('/');
                    folder.children.emplace_back(folder.files.size(), child);
                    found.push_back(child);
                    continue;
                }
                if (type != DT_REG)
                    continue;
                const QString* extension = wanted(name, nameLength);
                if (!extension)
                    continue;
                path = m_prefix;
                path += folder.relative;
                path.append(name, nameLength);
                if (!haveStat && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    const int error = errno;
                    if (error != ENOENT) {
                        m_unreadableFiles.fetch_add(1);
                        logLine(osErrorText("Left out a file whose metadata cannot be read", path, error));
                    }
                    continue;
                }
                if (S_ISREG(st.st_mode))
                    accept(folder, path, *extension, st);
            }
        }
        // The handle stays open for the sub-folders while few enough are held; the last
        // sub-folder to open itself closes it.
        if (!found.empty() && m_heldBudget.fetch_sub(1) > 0) {
            folder.fd = fd;
            folder.unopened.store(int(found.size()));
            closer.fd = -1;
        } else if (!found.empty()) {
            m_heldBudget.fetch_add(1);
        }
        if (!folder.files.isEmpty())
            reportAccepted(int(folder.files.size()));
    }

    void accept(Folder& folder, const std::string& pathBytes, const QString& extension, const struct stat& st)
    {
        const QByteArrayView bytes(pathBytes.data(), qsizetype(pathBytes.size()));
        const QString decoded = QString::fromLocal8Bit(bytes); // as QFile::decodeName, without a copy
        // A name that is not valid text cannot be named exactly by a path in the results (the
        // bad bytes turn into U+FFFD, and two such files into one path): it is left out, so
        // that a path shown is always the file acted on. Plain ASCII always comes back.
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
        if (!ascii && QFile::encodeName(decoded) != bytes) {
            m_unreadableFiles.fetch_add(1);
            logLine(
                QStringLiteral("Left out a file whose name is not valid UTF-8, path = '%1'").arg(decoded));
            return;
        }
        const qint64 modifiedUs = qint64(st.st_mtim.tv_sec) * 1000000 + qint64(st.st_mtim.tv_nsec / 1000);
        // Below an absolute root the path is the root's normal form, "/" and names that are
        // neither empty, "." nor "..": normal already, and under the root by construction. Its
        // name is the entry's, and its extension the requested one it matched.
        if (m_absoluteRoot) {
            folder.files.append(VideoFile{decoded, decoded.sliced(decoded.lastIndexOf(QLatin1Char('/')) + 1),
                                          extension, qint64(st.st_size), modifiedUs});
            return;
        }
        const QString path = normalizePath(decoded);
        if (!isUnderRoot(path, m_root))
            return;
        folder.files.append(makeVideoFile(path, qint64(st.st_size), modifiedUs));
    }

    // Progress goes out as every multiple of the interval is passed, in rising order, from
    // whichever thread passes it.
    void reportAccepted(int count)
    {
        std::lock_guard lock(m_progressMutex);
        m_accepted += count;
        while (m_accepted >= m_nextProgress) {
            m_sink(EnumerationProgress{m_nextProgress});
            m_nextProgress += kProgressInterval;
        }
    }

    // Depth-first: a folder's files up to each sub-folder, then that sub-folder, and so on.
    VideoFileList flatten(Folder& root)
    {
        VideoFileList out;
        out.reserve(m_accepted);
        struct Frame
        {
            Folder* folder;
            size_t child;
            qsizetype file;
        };
        std::vector<Frame> stack{{&root, 0, 0}};
        while (!stack.empty()) {
            Frame& frame = stack.back();
            Folder& folder = *frame.folder;
            const bool more = frame.child < folder.children.size();
            const qsizetype until = more ? folder.children[frame.child].first : folder.files.size();
            for (; frame.file < until; ++frame.file)
                out.append(std::move(folder.files[frame.file]));
            if (!more) {
                stack.pop_back();
                continue;
            }
            Folder* next = folder.children[frame.child++].second;
            stack.push_back({next, 0, 0});
        }
        return out;
    }

    QString m_root;
    std::string m_rootBytes;
    std::string m_prefix;
    const EnumerationSink& m_sink;
    const std::atomic_bool* m_cancel;
    const int m_threads;
    mutable std::atomic<int> m_heldBudget;
    const int m_niceness;
    std::unordered_map<std::string, QString> m_extensions; // encoded -> text, both lower case
    std::vector<std::pair<quint64, const QString*>> m_shortExtensions;
    size_t m_maxExtension = 0;
    bool m_absoluteRoot = false;
    std::atomic<int> m_skippedFolders{0};
    std::atomic<int> m_unreadableFiles{0};

    std::mutex m_mutex; // guards the three below
    std::condition_variable m_ready;
    std::vector<Folder*> m_pending;
    int m_active = 0;
    std::optional<QString> m_failure;

    std::mutex m_progressMutex;
    int m_accepted = 0;
    int m_nextProgress = kProgressInterval;
};

} // namespace

void runEnumerationWorker(const QString& rootIn, const QStringList& extensions, const EnumerationSink& sink,
                          const std::atomic_bool* cancel, const WalkLimits& limits)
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
        Walker walker(root, extensions, sink, cancel, limits);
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
