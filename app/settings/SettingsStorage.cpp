#include "settings/SettingsStorage.h"

#include "common/AtomicFile.h"
#include "common/Log.h"
#include "settings/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vizeru {

void SettingsStorage::initialise(const QString& rootOverride)
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_map = Json::object();
    const QString root = rootOverride.isEmpty() ? applicationCacheRootPath() : rootOverride;
    try {
        if (!QDir().mkpath(root))
            throw std::runtime_error("Creation failed, path = '" + root.toStdString() + "'");
        m_filePath = root + QStringLiteral("/settings.json");
        QFile file(m_filePath);
        if (!file.exists())
            return;
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("Cannot open file, path = '" + m_filePath.toStdString() + "' (" +
                                     file.errorString().toStdString() + ")");
        const QByteArray text = file.readAll();
        if (text.isEmpty())
            return;
        try {
            Json parsed = Json::parse(text.constBegin(), text.constEnd());
            if (!parsed.is_object())
                throw std::runtime_error("settings.json does not hold a JSON object");
            m_map = std::move(parsed);
        } catch (...) {
            // The next save replaces the file; keep the damaged one so nothing is lost.
            const QString keep = m_filePath + QStringLiteral(".damaged");
            QFile::remove(keep);
            if (QFile::copy(m_filePath, keep))
                logLine(QStringLiteral("Damaged settings file kept as ") + keep);
            throw;
        }
    } catch (const std::exception& e) {
        m_map = Json::object();
        logLine(QStringLiteral("Error initializing SettingsStorage: ") + QString::fromUtf8(e.what()));
    }
}

std::optional<Json> SettingsStorage::get(const std::string& key) const
{
    const auto it = m_map.find(key);
    if (it == m_map.end())
        return std::nullopt;
    return *it;
}

void SettingsStorage::set(const std::string& key, Json value)
{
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
    const std::string text = map.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

bool SettingsStorage::save()
{
    if (m_filePath.isEmpty())
        return false;
    QString error;
    try {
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
    const QString path = m_filePath;
    trash(path, [path, done = std::move(done)](bool trashed) {
        if (trashed) {
            done(std::nullopt);
            return;
        }
        logLine(QStringLiteral("Trash failed, falling back to delete"));
        auto removeFile = [&path]() -> std::optional<QString> {
            QFile file(path);
            if (!file.exists() || file.remove())
                return std::nullopt;
            return QStringLiteral("Cannot delete file, path = '%1' (%2)").arg(path, file.errorString());
        };
        if (auto error = removeFile()) {
            logLine(QStringLiteral("Error moving to trash: ") + *error);
            done(removeFile());
            return;
        }
        done(std::nullopt);
    });
}

} // namespace vizeru
