#pragma once

#include "audio/AudioFingerprint.h"
#include "detection/DuplicateGroup.h"
#include "detection/FileSha256.h"
#include "semantic/ClipEmbedding.h"
#include "settings/SettingsStorage.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace vizeru::test::crash {

// What the writer program writes: each kind through the application's own writer.
enum class Kind
{
    settings,  // SettingsStorage::setMany
    sha256,    // writeHashRecord
    audio,     // an audio entry through AnalysisCache::writeEntry
    clip,      // ClipEmbeddingCache::store
    report,    // a scan report through writeFileAtomically, as "Save Results" does
    decisions, // a "Not Duplicates" decision through NotDuplicateStore::dismiss
    tmk,       // hashVideo with the real hashing programs, over a hash file already there
};

const char* kindName(Kind kind);
std::optional<Kind> kindFromName(const QString& name);

// The files of one private home: its cache root, two equal videos and one other.
struct Layout
{
    explicit Layout(const QString& home);
    QString home;
    QString cacheRoot;
    QString videos;
    QString report;
    QString videoA() const { return videos + QStringLiteral("/a.mp4"); }
    QString videoB() const { return videos + QStringLiteral("/b.mp4"); }
    QString videoC() const { return videos + QStringLiteral("/c.mkv"); }
    // Two copies of one small clip the real decoder makes (two seconds, 96x64, quick to
    // hash); the tmk kind hashes the first.
    QString clips;
    QString clip() const { return clips + QStringLiteral("/one.mp4"); }
    QString otherClip() const { return clips + QStringLiteral("/two.mp4"); }
    void makeClips() const;
    // The file each kind writes.
    QString target(Kind kind) const;
};

// Two versions of each content: 0 is the one already stored, 1 the one being written. The
// second spans several 4 KiB pages where the kind allows it, so a write takes several steps.
Json settingsMap(int version);
HashRecord hashRecord(const QString& video, int version);
AudioFingerprintResult audioResult(int version);
ClipEmbeddingResult clipResult(int version);
ClipEmbeddingParams clipParams();
QByteArray reportText(int version);
// The groups of the decisions: version 0 holds the first, version 1 both (one more dismissal).
QList<DuplicateGroup> dismissedGroups();

// Writes one version of a kind below the layout with the application's writer. The tmk kind
// ignores the version: it hashes the clip again over the hash file already stored.
void writeVersion(Kind kind, const Layout& layout, int version);

} // namespace vizeru::test::crash
