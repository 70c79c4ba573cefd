#pragma once

#include "detection/DuplicateGroup.h"
#include "detection/DuplicateMode.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace vizeru {

// What a file's content is known by, whatever its name: a rename keeps the size and the
// modification time, and a hash group adds the SHA-256 of the bytes. Two identities are the same
// content when size and time agree and, where both know a digest, the digests agree; a file
// written to since gets a new time and so is a new content.
struct ContentIdentity
{
    qint64 size = 0;
    qint64 modifiedMs = 0;
    QString sha256; // lower-case hex; empty when unknown

    bool sameContentAs(const ContentIdentity& other) const;
};

ContentIdentity contentIdentity(const VideoFile& file, const QString& sha256 = {});

// A person's word that the files of a group are not copies of one another: every two of them
// stay apart in every later run, whichever method finds them.
struct NotDuplicateDecision
{
    struct Member
    {
        QString path; // where it was when the decision was made (shown, not matched)
        ContentIdentity identity;
    };
    QList<Member> members;
    DuplicateMode mode = DuplicateMode::sizeMatch; // the method whose group it was
    qint64 decidedMs = 0;                          // milliseconds since the Unix epoch
};

// The remembered decisions, kept in not_duplicates.json beside the settings (never removed by
// Clear Cache). Written whole and atomically after every change; read once, bounded, without
// blocking on whatever stands at that path. A file that cannot be used counts as no decisions
// and is kept as "<name>.damaged" at the next save rather than overwritten. GUI (or CLI main)
// thread only.
class NotDuplicateStore
{
public:
    static constexpr int kVersion = 1;
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    NotDuplicateStore() = default;
    // Reads the file at path (a missing file is no decision).
    explicit NotDuplicateStore(const QString& path) { open(path); }
    void open(const QString& path);
    QString filePath() const { return m_path; }
    // The file beside settings.json; empty when that is not known.
    static QString pathBeside(const QString& settingsFile);

    const QList<NotDuplicateDecision>& decisions() const { return m_decisions; }
    bool isEmpty() const { return m_decisions.isEmpty(); }

    // Remembers the group's files as no copies of one another (a group of fewer than two files
    // says nothing). The error text when the file could not be written (the decision holds for
    // this session all the same).
    std::optional<QString> dismiss(const DuplicateGroup& group, DuplicateMode mode, qint64 nowMs);
    std::optional<QString> forget(qsizetype index);
    std::optional<QString> forgetAll();

    // Whether every two files of the group were said to be no copies (in one decision or
    // several): such a group is not shown.
    bool covers(const DuplicateGroup& group) const;
    // The groups left after those covered; dropped counts the others.
    DuplicateGroupList withoutDismissed(const DuplicateGroupList& groups, qsizetype* dropped = nullptr) const;

    // The file's text for the decisions, and the decisions a text holds (nothing when it is not
    // one of ours: bad JSON, too deep, another version, a member of the wrong type).
    static QByteArray encode(const QList<NotDuplicateDecision>& decisions);
    static std::optional<QList<NotDuplicateDecision>> decode(const QByteArray& text);

private:
    std::optional<QString> save();
    void reindex();

    QString m_path;
    QList<NotDuplicateDecision> m_decisions;
    // (size, time) → (decision, member) pairs with that size and time.
    QHash<QPair<qint64, qint64>, QList<QPair<int, int>>> m_index;
    bool m_damaged = false; // the file read at open could not be used
};

} // namespace vizeru
