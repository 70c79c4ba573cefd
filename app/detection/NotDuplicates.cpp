/*
 * Remembers which groups of files a person has declared not to be copies, and filters later
 * detection results by them. open() loads the list through decode(); dismiss(), forget() and
 * forgetAll() change it, then rebuild the index and write the whole list back through save().
 * covers() looks files up in the index by size and modification time, and withoutDismissed()
 * applies it to a list of groups. The index holds positions in the decision list, so reindex() has
 * to run after a change to the list and before the next lookup.
 */
#include "detection/NotDuplicates.h"

#include "common/AtomicFile.h"
#include "common/BoundedFile.h"
#include "common/JsonDepth.h"
#include "common/Log.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace vizeru {

namespace {

using Json = nlohmann::ordered_json;

// Upper-case digits are refused, because contentIdentity() stores digests in lower case and
// sameContentAs() compares them as exact text.
bool isHexDigest(const QString& text)
{
    if (text.size() != 64)
        return false;
    for (QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// A damaged file is kept beside, under a name no save uses, before the first save replaces it.
void keepDamaged(const QString& path)
{
    QString keep = path + QStringLiteral(".damaged");
    // exists() follows a symbolic link and is false when its target is gone, so isSymLink() is
    // asked too; the rename would otherwise replace such a link. With ".damaged" and ".damaged-2"
    // taken, the name becomes ".damaged-3".
    for (int n = 2; QFileInfo(keep).exists() || QFileInfo(keep).isSymLink(); ++n)
        keep = path + QStringLiteral(".damaged-") + QString::number(n);
    // If the file has vanished by now (ENOENT) there is nothing to keep, so that failure is not
    // logged.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(keep).constData()) == 0)
        logLine(QStringLiteral("Damaged decisions file kept as ") + keep);
    else if (errno != ENOENT)
        logLine(QStringLiteral("Damaged decisions file could not be kept, path = '%1' (%2)")
                    .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

bool ContentIdentity::sameContentAs(const ContentIdentity& other) const
{
    // An unknown digest agrees with any other, so this relation is not transitive: with equal size
    // and time, digests x and y both match an empty one but not each other. It therefore cannot
    // serve as equality for a hash key, and the index uses size and time alone.
    return size == other.size && modifiedMs == other.modifiedMs &&
           (sha256.isEmpty() || other.sha256.isEmpty() || sha256 == other.sha256);
}

ContentIdentity contentIdentity(const VideoFile& file, const QString& sha256)
{
    return ContentIdentity{file.size, file.modifiedMs(), sha256.toLower()};
}

QString NotDuplicateStore::pathBeside(const QString& settingsFile)
{
    // An empty path is passed on as empty, which save() reports as an error, instead of resolving
    // to a file in the current directory.
    if (settingsFile.isEmpty())
        return {};
    return QFileInfo(settingsFile).dir().filePath(QStringLiteral("not_duplicates.json"));
}

void NotDuplicateStore::open(const QString& path)
{
    // The state of an earlier open is reset first, so a failed read leaves an empty list and not
    // the previous file's decisions.
    m_path = path;
    m_decisions.clear();
    m_damaged = false;
    if (!path.isEmpty()) {
        const BoundedRead read = readBoundedFile(path, kMaxFileBytes);
        if (read.ok()) {
            if (std::optional<QList<NotDuplicateDecision>> found = decode(read.content)) {
                m_decisions = std::move(*found);
            } else {
                m_damaged = true;
                logLine(QStringLiteral("Decisions file is damaged and is not used: ") + path);
            }
        } else if (read.status != BoundedRead::Status::missing) {
            // The same flag as for bad content: the next save moves the file aside before it
            // writes a new one.
            m_damaged = true;
            logLine(QStringLiteral("Decisions file cannot be read: %1 (%2)").arg(path, read.error));
        }
    }
    // Runs on the failure paths and for an empty path too, since the index may still hold
    // positions from an earlier list.
    reindex();
}

QByteArray NotDuplicateStore::encode(const QList<NotDuplicateDecision>& decisions)
{
    Json list = Json::array();
    for (const NotDuplicateDecision& d : decisions) {
        Json members = Json::array();
        for (const NotDuplicateDecision::Member& m : d.members) {
            Json member = {{"path", m.path.toStdString()},
                           {"size", m.identity.size},
                           {"modified_ms", m.identity.modifiedMs}};
            // The key is left out when no digest is known. An empty string would fail
            // isHexDigest(), and decode() would then refuse the whole file.
            if (!m.identity.sha256.isEmpty())
                member["sha256"] = m.identity.sha256.toStdString();
            members.push_back(std::move(member));
        }
        list.push_back({{"method", duplicateModeName(d.mode).toStdString()},
                        {"decided_ms", d.decidedMs},
                        {"files", std::move(members)}});
    }
    const Json doc = {{"version", kVersion}, {"decisions", std::move(list)}};
    // With the replace handler, dump() substitutes invalid UTF-8 instead of throwing.
    return QByteArray::fromStdString(doc.dump(2, ' ', false, Json::error_handler_t::replace)) + '\n';
}

// All or nothing: one malformed entry refuses the whole text, so a caller never gets part of a
// list and later saves it over the rest.
std::optional<QList<NotDuplicateDecision>> NotDuplicateStore::decode(const QByteArray& text)
{
    if (!jsonNestingWithin(text))
        return std::nullopt;
    // The last argument turns exceptions off. Bad JSON then gives a discarded value, which is not
    // an object and fails the next test.
    const Json doc = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (!doc.is_object())
        return std::nullopt;
    const auto version = doc.find("version");
    const auto list = doc.find("decisions");
    // Each type is tested before get(), which throws on a mismatch. A version written as 1 passes,
    // while 1.0 is a floating-point number and is refused.
    if (version == doc.end() || !version->is_number_integer() || version->get<qint64>() != kVersion ||
        list == doc.end() || !list->is_array())
        return std::nullopt;
    QList<NotDuplicateDecision> decisions;
    for (const Json& entry : *list) {
        if (!entry.is_object())
            return std::nullopt;
        const auto method = entry.find("method");
        const auto decided = entry.find("decided_ms");
        const auto files = entry.find("files");
        if (method == entry.end() || !method->is_string() || decided == entry.end() ||
            !decided->is_number_integer() || files == entry.end() || !files->is_array())
            return std::nullopt;
        const std::optional<DuplicateMode> mode =
            duplicateModeFromName(QString::fromStdString(method->get<std::string>()));
        if (!mode)
            return std::nullopt;
        NotDuplicateDecision d;
        d.mode = *mode;
        d.decidedMs = decided->get<qint64>();
        for (const Json& file : *files) {
            if (!file.is_object())
                return std::nullopt;
            const auto path = file.find("path");
            const auto size = file.find("size");
            const auto modified = file.find("modified_ms");
            const auto sha = file.find("sha256");
            if (path == file.end() || !path->is_string() || size == file.end() ||
                !size->is_number_integer() || modified == file.end() || !modified->is_number_integer())
                return std::nullopt;
            NotDuplicateDecision::Member m;
            m.path = QString::fromStdString(path->get<std::string>());
            m.identity.size = size->get<qint64>();
            m.identity.modifiedMs = modified->get<qint64>();
            // A missing digest is accepted and stays empty, matching what encode() writes; one
            // that is present must be well formed.
            if (sha != file.end()) {
                if (!sha->is_string())
                    return std::nullopt;
                m.identity.sha256 = QString::fromStdString(sha->get<std::string>());
                if (!isHexDigest(m.identity.sha256))
                    return std::nullopt;
            }
            d.members.append(std::move(m));
        }
        // A decision about fewer than two files says nothing and is not kept.
        if (d.members.size() >= 2)
            decisions.append(std::move(d));
    }
    return decisions;
}

std::optional<QString> NotDuplicateStore::save()
{
    if (m_path.isEmpty())
        return QStringLiteral("No folder for the decisions file");
    // The flag is cleared after one attempt, so a second save does not move aside the file that
    // the first has just written.
    if (m_damaged) {
        keepDamaged(m_path);
        m_damaged = false;
    }
    std::optional<QString> error = writeFileAtomically(m_path, encode(m_decisions));
    if (error)
        logLine(QStringLiteral("Error saving decisions: ") + *error);
    return error;
}

void NotDuplicateStore::reindex()
{
    m_index.clear();
    for (int d = 0; d < m_decisions.size(); ++d)
        for (int m = 0; m < m_decisions[d].members.size(); ++m) {
            // Several members can share a key. If member 1 of decision 0 and member 0 of decision
            // 2 agree in size and time, the entry holds (0,1) and (2,0).
            const ContentIdentity& id = m_decisions[d].members[m].identity;
            m_index[qMakePair(id.size, id.modifiedMs)].append(qMakePair(d, m));
        }
}

std::optional<QString> NotDuplicateStore::dismiss(const DuplicateGroup& group, DuplicateMode mode,
                                                  qint64 nowMs)
{
    // Returns the same empty value as a successful save, so the caller sees no error although
    // nothing was recorded.
    if (group.files.size() < 2)
        return std::nullopt;
    NotDuplicateDecision d;
    d.mode = mode;
    d.decidedMs = nowMs;
    // Every member gets the group's one digest, which is empty if the group has none; matching
    // then rests on size and time.
    for (const VideoFile& f : group.files)
        d.members.append({f.path, contentIdentity(f, group.contentDigest)});
    m_decisions.append(std::move(d));
    reindex();
    return save();
}

std::optional<QString> NotDuplicateStore::forget(qsizetype index)
{
    // The index is a position in decisions(). Removing 1 of three moves the former 2 down to 1, so
    // positions held by a caller are stale afterwards.
    if (index < 0 || index >= m_decisions.size())
        return std::nullopt;
    m_decisions.removeAt(index);
    reindex();
    return save();
}

std::optional<QString> NotDuplicateStore::forgetAll()
{
    // With no decisions the file is not written, so a damaged file also stays where it is.
    if (m_decisions.isEmpty())
        return std::nullopt;
    m_decisions.clear();
    reindex();
    return save();
}

bool NotDuplicateStore::covers(const DuplicateGroup& group) const
{
    if (m_decisions.isEmpty() || group.files.size() < 2)
        return false;
    // Per file, the (decision, member) places whose content it is.
    QList<QList<QPair<int, int>>> places;
    places.reserve(group.files.size());
    for (const VideoFile& f : group.files) {
        const ContentIdentity id = contentIdentity(f, group.contentDigest);
        QList<QPair<int, int>> found;
        // The index narrows the search by size and time; sameContentAs() then drops places whose
        // known digest differs.
        for (const QPair<int, int>& at : m_index.value(qMakePair(id.size, id.modifiedMs)))
            if (m_decisions[at.first].members[at.second].identity.sameContentAs(id))
                found.append(at);
        if (found.isEmpty())
            return false; // a file no decision knows: it may be a copy of any other
        places.append(std::move(found));
    }
    // Every two files must be two members of one decision.
    for (qsizetype i = 0; i < places.size(); ++i)
        for (qsizetype j = i + 1; j < places.size(); ++j) {
            // The pairs may come from different decisions: {A,B}, {B,C} and {A,C} together cover
            // the group A, B, C. Without {A,C} that pair fails and the group is shown.
            bool apart = false;
            for (const QPair<int, int>& a : places[i]) {
                for (const QPair<int, int>& b : places[j])
                    if (a.first == b.first && a.second != b.second) {
                        apart = true;
                        break;
                    }
                if (apart)
                    break;
            }
            if (!apart)
                return false;
        }
    return true;
}

DuplicateGroupList NotDuplicateStore::withoutDismissed(const DuplicateGroupList& groups,
                                                       qsizetype* dropped) const
{
    DuplicateGroupList kept;
    qsizetype count = 0;
    for (const DuplicateGroup& g : groups) {
        if (covers(g))
            ++count;
        else
            kept.append(g);
    }
    if (dropped)
        *dropped = count;
    return kept;
}

} // namespace vizeru
