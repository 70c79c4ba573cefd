#pragma once

#include "cache/AnalysisCache.h"
#include "detection/DetectionEngine.h"
#include "detection/DetectionProgress.h"
#include "detection/DuplicateGroup.h"
#include "detection/DuplicateMode.h"
#include "settings/AppSettings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace vizeru {

class MediaFactsStore;
class ToolLocator;

// What a method may build its engine and its own services from.
struct MethodServices
{
    AnalysisCache& cache;
    ToolLocator& tools;
    // Each file's length and tracks, found once for every method; none: each finds its own.
    MediaFactsStore* media = nullptr;
};

// An option of the command line's detect command that belongs to one method.
struct MethodOption
{
    QString name;  // without the leading "--"
    QString usage; // e.g. "--c1 X"
    QString help;  // one line of --help
};

// The value of a command-line option, or nothing when it was not given.
using OptionLookup = std::function<std::optional<QString>(const QString& name)>;

// An option's text as a number within [low, high] (surrounding blanks allowed), or nothing.
std::optional<double> optionNumber(const QString& text, double low, double high);

// One detection method as the generic code sees it: the page, the orchestrator, the report,
// the command line and the cache maintenance loop over these and never name a method.
struct DetectionMethod
{
    DuplicateMode mode = DuplicateMode::sizeMatch;
    QString cliWord; // the word after --method

    // English source texts; methodText() gives them in either language. The description's
    // lines are joined by line feeds, an empty entry making a blank line.
    const char* label = "";
    const char* tagLine = "";
    QList<const char*> description;

    std::shared_ptr<const DetectionEngine> engine;

    // How the report, the JSON and the summary name the files the method examined but could
    // not compare (DetectionState::notComparable), e.g. "not comparable by sound"; English
    // source text, translated in the context "vizeru::DuplicateMode".
    const char* notComparableWording = "not comparable";

    // Whether its groups carry per-file match details (the similarity methods).
    bool hasMatchDetails = false;
    // Whether a run proposes deleting every file of a group but the first. Equal size alone
    // cannot tell a copy from another video of the same length, so Size Match proposes none.
    bool marksCopies = true;
    // The method that compares the files of this one's groups more closely, offered under
    // them ("Check contents"), if any.
    std::optional<DuplicateMode> checkedBy;

    // The progress row. activity: the counted line ("Hashing files %1 of %2", marked with
    // QT_TRANSLATE_NOOP in the context "vizeru::DetectionProgressText"). progress: the row of
    // a method whose stages read otherwise, or nothing for the counted line.
    const char* activity = nullptr;
    std::function<std::optional<DetectionProgress>(const DetectionState&, std::optional<qint64> elapsedMs)>
        progress;
    // What the command line's progress line adds after "Detecting... n/m" (English).
    std::function<QString(const DetectionState&)> cliProgress;

    // The cache families of its per-file results (measured for its panel's cache line).
    QList<CacheFamily> cacheFamilies;

    // The report's parameter lines for the settings of a run (none for the exact methods).
    std::function<QStringList(const AppSettings&)> reportParameters;

    // A part of the result key after the method's name (semantic: the model package), given
    // the explicitly chosen package id if any; empty for none.
    std::function<QString(const AppSettings&, const std::optional<QString>& given)> resultKeyPart;

    // The command line: the method's own options (given with another --method, they are an
    // error) and how they change the run's settings (the text of the first bad value, or empty).
    QList<MethodOption> options;
    std::function<QString(const OptionLookup&, AppSettings&)> applyOptions;

    // Services the method built for itself and shares with its panel (std::any_cast by the
    // method's own code only).
    std::any services;
    // Ends the work of those services (cancels and joins their threads); the composition root
    // calls it in its ordered shutdown, after the engine runs have ended.
    std::function<void()> shutdown;
};

// A method's text in the chosen language: English as written, otherwise through the
// installed translation (context "vizeru::DuplicateMode").
QString methodText(const char* source, bool english);
QString methodLabel(const DetectionMethod& method, bool english);
QString methodTagLine(const DetectionMethod& method, bool english);
QString methodDescription(const DetectionMethod& method, bool english);

// The marks a run of the method starts with: every member after the first of every group, or
// none (marksCopies).
PathSet initialMarks(const DetectionMethod& method, const DuplicateGroupList& groups);

// The methods in the order the page offers them.
class MethodRegistry
{
public:
    void add(DetectionMethod method);
    const QList<DetectionMethod>& methods() const { return m_methods; }
    const DetectionMethod* find(DuplicateMode mode) const;
    const DetectionMethod* findByCliWord(const QString& word) const;
    // A family every method's runs use (the facts of the files), counted and cleared with theirs.
    void addSharedFamily(CacheFamily family);
    // Every cache family a method keeps its per-file results in, then the shared ones, each once.
    QList<CacheFamily> cacheFamilies() const;

private:
    QList<DetectionMethod> m_methods;
    QList<CacheFamily> m_shared;
};

} // namespace vizeru
