#pragma once

#include "settings/SettingsStorage.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace vizeru {

enum class CacheFamily
{
    audioFingerprints,
    sha256,
    tmkPdqf,
    clipEmbeddings,
    // Small JPEG frames for the group cards; no analysis, but cached like one.
    thumbnails,
    // Each file's length and tracks (media/MediaFacts), shared by every method and page.
    mediaFacts
};

// The on-disk analysis cache below the application cache root: one small entry per video
// and kind of analysis. Thread-safe: engines read and write entries from worker threads.
class AnalysisCache
{
public:
    // rootOverride is for tests; otherwise the folder of settings.json (same rule).
    explicit AnalysisCache(SettingsStorage* settings = nullptr, const QString& rootOverride = {});
    AnalysisCache(const AnalysisCache&) = delete;
    AnalysisCache& operator=(const AnalysisCache&) = delete;

    // Created with missing parents on first use; throws VizeruError when it cannot be.
    QString cacheRoot();
    QString familyFolder(CacheFamily family);
    QString scratchFolder(CacheFamily family); // tmkPdqf, clipEmbeddings and thumbnails only

    static QString cacheKey(const QString& path, qint64 size, qint64 modifiedMs, const QString& versionTag);
    QString entryFile(CacheFamily family, const QString& key);

    // The file name of an entry of a family: key + ".json.gz", or + ".jpg" for thumbnails.
    static QString entrySuffix(CacheFamily family);
    // Largest decompressed entry of a family (thumbnails: the JPEG file); anything bigger is
    // not one of ours.
    static qint64 entrySizeLimit(CacheFamily family);

    // The decoded entry, or nothing when it is missing, damaged, foreign or stale (and a log
    // line unless it is just missing). Only a regular file is read, within the family's limit,
    // nested at most kMaxJsonDepth levels. versionKey is "algorithm_version" or
    // "params_version"; the audio family may accept entries without schema_version.
    static std::optional<Json> readEntry(CacheFamily family, const QString& file, const char* versionKey,
                                         const QString& expectedTag, qint64 size, qint64 modifiedMs,
                                         bool requireSchema = true);
    // Compact JSON, gzip level 6, written whole and atomically. Throws VizeruError on failure.
    static void writeEntry(const QString& file, const Json& entry);

    // A set stop flag ends a walk early; its figure is then meaningless.
    qint64 familyByteTotal(CacheFamily family, const std::atomic<bool>* stop = nullptr);
    // Removes the family's folders; links inside are removed as links, never followed.
    void clearFamily(CacheFamily family);
    // Every regular file below the root, links not followed (dangling ones are no error);
    // 0 (and a log line) when a folder cannot be listed or the root is not a folder.
    qint64 wholeCacheSize();
    // The same figure, or nothing (and a log line) on those errors.
    std::optional<qint64> measureWholeCache();
    // The root wholeCacheSize measures, or empty while the settings file is not known. Read
    // it on the thread that owns the settings store; treeSize may then run on any thread.
    QString wholeCacheRoot() const;
    static qint64 treeSize(const QString& root, const std::atomic<bool>* stop = nullptr);

    // Clears every family, then resets the settings store (map emptied, file to the Trash).
    void clearEverything(SettingsStorage& settings, const TrashRequest& trash,
                         std::function<void(std::optional<QString>)> done);

    // Temporary files of atomic writes that a killed run left behind (old enough that no live
    // run can still rename them), in every family folder and beside settings.json, and what a
    // killed visual run left in its scratch folder (after a day). Runs when the root is first
    // resolved and after clearing.
    static void removeStaleTemporaries(const QString& root);

private:
    static QStringList familySegments(CacheFamily family);
    static QStringList scratchSegments(CacheFamily family);
    static QList<QStringList> clearedSegments(CacheFamily family);
    QString ensureFolder(const QString& cacheKey, const QStringList& segments);

    SettingsStorage* m_settings;
    QString m_rootOverride;
    std::mutex m_mutex;
    QString m_root;
    QHash<QString, QString> m_folders; // remembered family and scratch folders
};

QString cacheFamilyName(CacheFamily family);

} // namespace vizeru
