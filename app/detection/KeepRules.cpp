/*
 * Chooses which copy of each duplicate group stays and which are marked. Rule words from the
 * settings or a comma-separated text become an ordered list without repeats, and a policy applies
 * that list to pairs of files, the first rule that tells them apart deciding. The winner of a
 * group is found by such pairwise comparisons, and the marks follow from the winners. Files in
 * reference folders take no part: they are neither chosen as the kept file nor marked.
 */
#include "detection/KeepRules.h"

#include "scan/Paths.h"

#include <QtGlobal>

namespace vizeru {

namespace {

// Ties a rule to its texts: keepRuleFromText accepts both name and cliWord, so neither may repeat
// a word that belongs to another rule.
struct RuleNames
{
    KeepRule rule;
    const char* name;
    const char* cliWord;
    const char* label;
};

// The labels are translated in the context "vizeru::KeepRuleText".
constexpr RuleNames kRules[] = {
    {KeepRule::highestResolution, "highestResolution", "resolution",
     QT_TRANSLATE_NOOP("vizeru::KeepRuleText", "Highest resolution")},
    {KeepRule::highestBitRate, "highestBitRate", "bitrate",
     QT_TRANSLATE_NOOP("vizeru::KeepRuleText", "Highest bit rate")},
    {KeepRule::longest, "longest", "longest", QT_TRANSLATE_NOOP("vizeru::KeepRuleText", "Longest")},
    {KeepRule::largest, "largest", "largest", QT_TRANSLATE_NOOP("vizeru::KeepRuleText", "Largest")},
    {KeepRule::smallest, "smallest", "smallest", QT_TRANSLATE_NOOP("vizeru::KeepRuleText", "Smallest")},
    {KeepRule::oldest, "oldest", "oldest", QT_TRANSLATE_NOOP("vizeru::KeepRuleText", "Oldest")},
    {KeepRule::newest, "newest", "newest", QT_TRANSLATE_NOOP("vizeru::KeepRuleText", "Newest")},
    {KeepRule::preferredFolder, "preferredFolder", "preferred",
     QT_TRANSLATE_NOOP("vizeru::KeepRuleText", "In a preferred folder")},
    {KeepRule::shortestPath, "shortestPath", "shortest-path",
     QT_TRANSLATE_NOOP("vizeru::KeepRuleText", "Shortest path")},
};

// A rule without a row falls back to the first row and would carry the texts of highestResolution,
// so a new enumerator needs its own row.
const RuleNames& namesOf(KeepRule rule)
{
    for (const RuleNames& r : kRules)
        if (r.rule == rule)
            return r;
    return kRules[0];
}

// Higher is better; ties and two unknowns give 0, a known value beats an unknown (0) one.
int preferHigher(qint64 a, qint64 b)
{
    return a == b ? 0 : (a > b ? -1 : 1);
}

// Uses the same signs as preferHigher but gives zero no special place: 0 beats every positive
// value here.
int preferLower(qint64 a, qint64 b)
{
    return a == b ? 0 : (a < b ? -1 : 1);
}

bool inAnyFolder(const QString& path, const QStringList& folders)
{
    for (const QString& folder : folders)
        if (isInFolder(path, folder))
            return true;
    return false;
}

} // namespace

QString keepRuleName(KeepRule rule)
{
    return QString::fromLatin1(namesOf(rule).name);
}

QString keepRuleCliWord(KeepRule rule)
{
    return QString::fromLatin1(namesOf(rule).cliWord);
}

const char* keepRuleLabel(KeepRule rule)
{
    return namesOf(rule).label;
}

std::optional<KeepRule> keepRuleFromText(const QString& text)
{
    // Surrounding blanks are dropped, but case counts: " largest " is found, "Largest" is not.
    const QString t = text.trimmed();
    for (const RuleNames& r : kRules)
        if (t == QLatin1String(r.name) || t == QLatin1String(r.cliWord))
            return r.rule;
    return std::nullopt;
}

QList<KeepRule> bestQualityRules()
{
    // The order matters, since compare consults a later rule only when the earlier ones tie.
    return {KeepRule::highestResolution, KeepRule::highestBitRate, KeepRule::longest, KeepRule::largest};
}

QString parseKeepRules(const QString& commaSeparated, QList<KeepRule>& rules)
{
    rules.clear();
    for (const QString& piece : commaSeparated.split(QLatin1Char(','))) {
        // "quality" is expanded in place and adds only what is not yet listed: "largest,quality"
        // gives largest, highestResolution, highestBitRate, longest.
        const QString word = piece.trimmed();
        if (word == QLatin1String("quality")) {
            for (KeepRule r : bestQualityRules())
                if (!rules.contains(r))
                    rules.append(r);
            continue;
        }
        const std::optional<KeepRule> rule = keepRuleFromText(word);
        // Rules read before the unknown word stay in the list, so the caller must check the result
        // first. An empty piece, as in "largest,,newest", has no word to report, so the whole text
        // is returned.
        if (!rule)
            return word.isEmpty() ? commaSeparated : word;
        if (!rules.contains(*rule))
            rules.append(*rule);
    }
    return {};
}

bool isInFolder(const QString& path, const QString& folder)
{
    // A blank folder entry contains no file, whatever the path is.
    if (folder.trimmed().isEmpty())
        return false;
    return isUnderRoot(absoluteNormalizedPath(path), absoluteNormalizedPath(folder.trimmed()));
}

KeepPolicy KeepPolicy::of(const AppSettings& settings)
{
    KeepPolicy policy;
    // A repeated name keeps its first position, and so its precedence.
    for (const QString& name : settings.keep_rules)
        if (const std::optional<KeepRule> rule = keepRuleFromText(name);
            rule && !policy.rules.contains(*rule))
            policy.rules.append(*rule);
    // Checked after the loop so that a list holding only unknown names also gets the default.
    if (policy.rules.isEmpty())
        policy.rules = bestQualityRules();
    policy.preferredFolders = settings.keep_preferred_folders;
    policy.referenceFolders = settings.reference_folders;
    return policy;
}

QStringList KeepPolicy::ruleNames() const
{
    QStringList names;
    for (KeepRule r : rules)
        names.append(keepRuleName(r));
    return names;
}

bool KeepPolicy::isReference(const QString& path) const
{
    return inAnyFolder(path, referenceFolders);
}

int KeepPolicy::compare(const DuplicateGroup& group, const VideoFile& a, const VideoFile& b) const
{
    const MediaFacts fa = group.facts.value(a.path);
    const MediaFacts fb = group.facts.value(b.path);
    for (KeepRule rule : rules) {
        // Zero means this rule cannot decide and the next one is asked: two 1920 x 1080 files tie
        // on resolution, then bit rate is compared.
        int order = 0;
        switch (rule) {
        case KeepRule::highestResolution:
            // Widened before multiplying, so the pixel count is computed in 64 bits.
            order = preferHigher(qint64(fa.width) * fa.height, qint64(fb.width) * fb.height);
            break;
        case KeepRule::highestBitRate:
            order =
                preferHigher(overallBitRate(a.size, fa.durationMs), overallBitRate(b.size, fb.durationMs));
            break;
        case KeepRule::longest:
            // An unknown duration counts as 0 and loses to any positive one.
            order = preferHigher(fa.durationMs.value_or(0), fb.durationMs.value_or(0));
            break;
        case KeepRule::largest:
            order = preferHigher(a.size, b.size);
            break;
        case KeepRule::smallest:
            order = preferLower(a.size, b.size);
            break;
        case KeepRule::oldest:
            order = preferLower(a.modifiedUs, b.modifiedUs);
            break;
        case KeepRule::newest:
            order = preferHigher(a.modifiedUs, b.modifiedUs);
            break;
        case KeepRule::preferredFolder:
            // The bools become 1 and 0: a inside and b outside gives preferHigher(1, 0), which is
            // -1, so a wins.
            order =
                preferHigher(inAnyFolder(a.path, preferredFolders), inAnyFolder(b.path, preferredFolders));
            break;
        case KeepRule::shortestPath:
            order = preferLower(a.path.size(), b.path.size());
            break;
        }
        if (order != 0)
            return order;
    }
    return 0;
}

qsizetype KeepPolicy::keptIndex(const DuplicateGroup& group) const
{
    qsizetype best = -1;
    for (qsizetype i = 0; i < group.files.size(); ++i) {
        if (isReference(group.files[i].path))
            continue;
        // Strictly below zero, so a tie leaves the earlier file in place: with the rule largest
        // and sizes 5, 9, 9 the result is index 1.
        if (best < 0 || compare(group, group.files[i], group.files[best]) < 0)
            best = i;
    }
    return best;
}

PathSet KeepPolicy::marks(const DuplicateGroupList& groups) const
{
    PathSet marked;
    for (const DuplicateGroup& group : groups) {
        // With -1 no index equals kept, but then every member is a reference copy and nothing is
        // marked.
        const qsizetype kept = keptIndex(group);
        for (qsizetype i = 0; i < group.files.size(); ++i)
            if (i != kept && !isReference(group.files[i].path))
                marked.insert(group.files[i].path);
    }
    // A file listed in two groups (a repeated path) is kept when either group keeps it.
    for (const DuplicateGroup& group : groups)
        if (const qsizetype kept = keptIndex(group); kept >= 0)
            marked.remove(group.files[kept].path);
    return marked;
}

bool KeepPolicy::hasWork(const DuplicateGroup& group) const
{
    // keptIndex also gives -1 for a group without files, so such a group has no work either.
    return keptIndex(group) >= 0;
}

} // namespace vizeru
