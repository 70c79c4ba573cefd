#pragma once

#include "detection/DuplicateGroup.h"
#include "settings/AppSettings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vizeru {

// One way to tell which of two copies is worth keeping.
enum class KeepRule
{
    highestResolution,
    highestBitRate,
    longest,
    largest,
    smallest,
    oldest,
    newest,
    preferredFolder,
    shortestPath,
};

inline constexpr KeepRule kAllKeepRules[] = {
    KeepRule::highestResolution, KeepRule::highestBitRate, KeepRule::longest, KeepRule::largest,
    KeepRule::smallest,          KeepRule::oldest,         KeepRule::newest,  KeepRule::preferredFolder,
    KeepRule::shortestPath,
};

// The stored name ("highestResolution") and the command line's word ("resolution").
QString keepRuleName(KeepRule rule);
QString keepRuleCliWord(KeepRule rule);
// From a stored name or a command-line word.
std::optional<KeepRule> keepRuleFromText(const QString& text);
// The English source text of its name (context "vizeru::KeepRuleText").
const char* keepRuleLabel(KeepRule rule);

// Best quality: the sharper picture, then the higher bit rate, then the longer, then the larger.
QList<KeepRule> bestQualityRules();
// "quality" stands for the best-quality list. The text of the first unknown word, or empty.
QString parseKeepRules(const QString& commaSeparated, QList<KeepRule>& rules);

// What decides, for every group at once, which files stay and which are marked.
struct KeepPolicy
{
    QList<KeepRule> rules;
    QStringList preferredFolders;
    QStringList referenceFolders;

    // From the settings; unknown stored names are skipped, none at all means best quality.
    static KeepPolicy of(const AppSettings& settings);
    QStringList ruleNames() const;

    // Inside one of the reference folders (the folder itself or below it).
    bool isReference(const QString& path) const;
    // Compares two members: below zero when a is the better one to keep, above when b is,
    // zero when no rule tells them apart.
    int compare(const DuplicateGroup& group, const VideoFile& a, const VideoFile& b) const;
    // The member kept: the best of those outside the reference folders by the rules (the first
    // listed among equals); -1 when every member is a reference copy.
    qsizetype keptIndex(const DuplicateGroup& group) const;
    // Every member but the kept one and the reference copies, in every group.
    PathSet marks(const DuplicateGroupList& groups) const;
    // Groups with at least one file outside the reference folders (the others offer nothing to do).
    bool hasWork(const DuplicateGroup& group) const;
};

// Whether path is folder or lies below it (whole path segments, after normalising both).
bool isInFolder(const QString& path, const QString& folder);

} // namespace vizeru
