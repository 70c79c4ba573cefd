/*
 * Keeps the settings as one in-memory JSON map and mirrors it to settings.json. initialise() must
 * come first: it fixes the file path and fills the map through decode(), and until then save() has
 * nowhere to write. Setters change the map and then call save(), which encodes the whole map and
 * replaces the file in one step. A file that cannot be used is moved aside at load, so starting
 * over with an empty map does not cost the user the old content.
 */
#include "settings/SettingsStorage.h"

#include "common/AtomicFile.h"
#include "common/BoundedFile.h"
#include "common/Log.h"
#include "settings/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace vizeru {

namespace {

// settings.json is a few KB; anything near this is not a settings file.
constexpr qint64 kMaxSettingsBytes = 4 * 1024 * 1024;

// Deeper documents are refused: encoding one recurses once per level.
constexpr int kMaxSettingsDepth = 256;

class TooDeep : public std::runtime_error
{
public:
    TooDeep()
        : std::runtime_error("settings.json nests deeper than " + std::to_string(kMaxSettingsDepth) +
                             " levels")
    {}
};

// Moves whatever stands at the settings path aside under a dated name, so the next save
// cannot overwrite what the user had.
void keepDamaged(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString keep = path + QLatin1Char('.') + stamp + QStringLiteral(".damaged");
    // The stamp has a resolution of one second, so a second file in that second gets "-2", then
    // "-3". rename() would silently replace an existing target. exists() follows links and is
    // false for a dangling one, hence the extra isSymLink().
    for (int n = 2; QFileInfo(keep).exists() || QFileInfo(keep).isSymLink(); ++n)
        keep = path + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n) +
               QStringLiteral(".damaged");
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(keep).constData()) == 0)
        logLine(QStringLiteral("Damaged settings file kept as ") + keep);
    else
        logLine(QStringLiteral("Damaged settings file could not be kept, path = '%1' (%2)")
                    .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

// The outermost container is level 1 and scalars do not count: with maxDepth 2, [[1]] passes and
// [[[1]]] does not. The pending pointers point into value, which must stay unchanged during the
// walk.
bool SettingsStorage::nestsTooDeep(const Json& value, int maxDepth)
{
    // Iterative, so the check itself cannot run out of stack.
    std::vector<std::pair<const Json*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured())
            continue;
        if (depth > maxDepth)
            return true;
        for (const Json& child : *node)
            pending.emplace_back(&child, depth + 1);
    }
    return false;
}

void SettingsStorage::initialise(const QString& rootOverride)
{
    if (m_initialised)
        return;
    // Set before the work, so a failed start is not tried again by a later call.
    m_initialised = true;
    m_map = Json::object();
    const QString root = rootOverride.isEmpty() ? applicationCacheRootPath() : rootOverride;
    try {
        if (!QDir().mkpath(root))
            throw std::runtime_error("Creation failed, path = '" + root.toStdString() + "'");
        // Assigned only after the folder exists; an empty path is what tells save() and clear()
        // that there is no file to touch.
        m_filePath = root + QStringLiteral("/settings.json");
        // Opened without blocking and read up to a limit: a FIFO, a device or a folder in
        // its place must not hang or flood the start.
        const BoundedRead read = readBoundedFile(m_filePath, kMaxSettingsBytes);
        if (read.status == BoundedRead::Status::missing)
            return;
        try {
            if (!read.ok())
                throw std::runtime_error(read.error.toStdString());
            // An empty file counts as no settings, not as a damaged file, and stays in place.
            if (read.content.isEmpty())
                return;
            m_map = decode(read.content);
        } catch (...) {
            // Only failures after the path is known get here; a failed mkpath goes straight to the
            // outer catch, which logs both kinds.
            keepDamaged(m_filePath);
            throw;
        }
    } catch (const std::exception& e) {
        m_map = Json::object();
        logLine(QStringLiteral("Error initializing SettingsStorage: ") + QString::fromUtf8(e.what()));
    }
}

Json SettingsStorage::decode(const QByteArray& text)
{
    // The parser counts the outermost container as depth 0. Throwing stops the parse at once,
    // while returning false would only drop the element and go on.
    Json parsed = Json::parse(text.constBegin(), text.constEnd(), [](int depth, Json::parse_event_t, Json&) {
        if (depth >= kMaxSettingsDepth)
            throw TooDeep();
        return true;
    });
    // Texts such as [1] or 3 are valid JSON too, but the keyed access in set() needs an object.
    if (!parsed.is_object())
        throw std::runtime_error("settings.json does not hold a JSON object");
    return parsed;
}

// A key stored as JSON null comes back as a null value; nullopt means the key is absent.
std::optional<Json> SettingsStorage::get(const std::string& key) const
{
    const auto it = m_map.find(key);
    if (it == m_map.end())
        return std::nullopt;
    return *it;
}

void SettingsStorage::set(const std::string& key, Json value)
{
    // The map keeps the new value even if the save fails, so the next successful save writes it
    // too.
    m_map[key] = std::move(value);
    save();
}

void SettingsStorage::setMany(const std::vector<std::pair<std::string, Json>>& values)
{
    for (const auto& [key, value] : values)
        m_map[key] = value;
    save();
}

void SettingsStorage::setWindowSize(double width, double height)
{
    setMany({{"window_width", width}, {"window_height", height}});
}

QByteArray SettingsStorage::encode(const Json& map)
{
    // Invalid UTF-8 in a string becomes the replacement character; the default handler would throw
    // and block the save of all settings.
    const std::string text = map.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

bool SettingsStorage::save()
{
    if (m_filePath.isEmpty())
        return false;
    QString error;
    try {
        // Checked before encode(), whose recursion could exhaust the stack; set() accepts values
        // of any depth.
        if (nestsTooDeep(m_map, kMaxSettingsDepth))
            throw TooDeep();
        if (auto failure = writeFileAtomically(m_filePath, encode(m_map)))
            error = *failure;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (error.isEmpty())
        return true;
    logLine(QStringLiteral("Error saving settings: ") + error);
    return false;
}

void SettingsStorage::clear(const TrashRequest& trash, std::function<void(std::optional<QString>)> done)
{
    m_map = Json::object();
    if (m_filePath.isEmpty() || !QFileInfo::exists(m_filePath)) {
        done(std::nullopt);
        return;
    }
    // The callback holds its own copy of the path and no pointer to this object, so it may run
    // after clear() has returned.
    const QString path = m_filePath;
    trash(path, [path, done = std::move(done)](bool trashed) {
        if (trashed) {
            done(std::nullopt);
            return;
        }
        logLine(QStringLiteral("Trash failed, falling back to delete"));
        auto removeFile = [&path]() -> std::optional<QString> {
            QFile file(path);
            // A file that is already gone counts as removed.
            if (!file.exists() || file.remove())
                return std::nullopt;
            return QStringLiteral("Cannot delete file, path = '%1' (%2)").arg(path, file.errorString());
        };
        if (auto error = removeFile()) {
            logLine(QStringLiteral("Error moving to trash: ") + *error);
            // The first failure is only logged; done gets the outcome of this second attempt,
            // which may be a success.
            done(removeFile());
            return;
        }
        done(std::nullopt);
    });
}

} // namespace vizeru
