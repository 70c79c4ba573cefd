/*
 * Runs a duplicate search from the command line, from the words given to the report or JSON
 * printed. The registered methods supply the usage text, the accepted options and the engines, so
 * this code names no method itself. Options are checked first and applied to a copy of the
 * settings; then a folder scan and the detection run one after the other, each started inside
 * waitFor and ended by its callback. The detection fills a DetectionState, from which both the
 * report and the JSON are made. Bad words give kBadArguments, while a scan, detection or report
 * file that fails gives kFailed.
 */
#include "CliCommands.h"
#include "CliSupport.h"

#include "cache/AnalysisCache.h"
#include "common/AtomicFile.h"
#include "detection/DetectionOrchestrator.h"
#include "detection/DuplicateReport.h"
#include "detection/KeepRules.h"
#include "detection/NotDuplicates.h"
#include "media/MediaFacts.h"
#include "methods/RegisterMethods.h"
#include "scan/Paths.h"
#include "scan/ScanController.h"
#include "settings/SettingsController.h"
#include "tools/ToolLocator.h"

#include <QDateTime>
#include <algorithm>
#include <memory>

namespace vizeru::cli {

namespace {

// Built from the registry, so a newly registered method shows up without a change here. A method
// with options a and b, for instance, gets the line "  word: [a] [b]"; one without options is
// named only in the --method list.
QString detectUsage(const MethodRegistry& methods)
{
    QStringList words;
    for (const DetectionMethod& m : methods.methods())
        words.append(m.cliWord);
    QString usage = QStringLiteral("Usage: vizeru-cli detect DIR --method %1 [--formats .mp4,.mkv] "
                                   "[--report FILE] [--json] [--keep RULE[,RULE...]] [--prefer DIR]... "
                                   "[--reference DIR]...\n")
                        .arg(words.join(QLatin1Char('|')));
    for (const DetectionMethod& m : methods.methods()) {
        if (m.options.isEmpty())
            continue;
        QStringList options;
        for (const MethodOption& o : m.options)
            options.append(QLatin1Char('[') + o.usage + QLatin1Char(']'));
        usage += QStringLiteral("  %1: %2\n").arg(m.cliWord, options.join(QLatin1Char(' ')));
    }
    return usage;
}

// Builds the part of the JSON that describes what was found; addKeepDecisions later adds what is
// kept and marked. A missing elapsed time becomes null, so the key is there in each case.
// unexamined_files is the count passed in, not the length of the list beside it.
Json detectionJson(const DetectionMethod& method, const DuplicateGroupList& groups,
                   std::optional<std::chrono::microseconds> elapsed, qint64 unexamined,
                   const QList<UnexaminedFile>& unexaminedList, const QStringList& notComparable)
{
    Json list = Json::array();
    for (const DuplicateGroup& g : groups) {
        Json group = Json::object();
        group["file_size"] = g.fileSize;
        Json files = Json::array();
        for (const VideoFile& f : g.files)
            files.push_back(f.path.toStdString());
        group["files"] = std::move(files);
        // The details key exists only for methods that have match details, and within it only
        // files with a detail have an entry. A reader has to expect both to be absent.
        if (method.hasMatchDetails) {
            Json details = Json::object();
            for (const VideoFile& f : g.files)
                if (const MatchDetailPtr detail = g.details.value(f.path))
                    details[f.path.toStdString()] = detail->toJson();
            group["details"] = std::move(details);
        }
        list.push_back(std::move(group));
    }
    Json out = Json::object();
    out["mode"] = duplicateModeName(method.mode).toStdString();
    out["elapsed_us"] = elapsed ? Json(qint64(elapsed->count())) : Json(nullptr);
    out["potential_savings"] = potentialSavings(groups);
    out["groups"] = std::move(list);
    out["unexamined_files"] = unexamined;
    Json why = Json::array();
    for (const UnexaminedFile& f : unexaminedList)
        why.push_back({{"path", f.path.toStdString()}, {"reason", f.reason.toStdString()}});
    out["unexamined"] = std::move(why);
    out["not_comparable_files"] = notComparable.size();
    // These files share one reason, the method's own wording, unlike the unexamined files, which
    // each carry their own.
    Json listed = Json::array();
    for (const QString& path : notComparable)
        listed.push_back({{"path", path.toStdString()}, {"reason", method.notComparableWording}});
    out["not_comparable"] = std::move(listed);
    return out;
}

// What the run decided for each group: the facts of its files, the files kept and the files
// marked for deletion.
void addKeepDecisions(Json& out, const DuplicateGroupList& groups, const PathSet& marked,
                      const KeepPolicy& policy)
{
    // Expects detectionJson to have filled this array from the same groups in the same order, as
    // entry i is matched to group i by position alone. The second bound keeps the loop inside the
    // array.
    Json& list = out["groups"];
    for (qsizetype i = 0; i < groups.size() && i < qsizetype(list.size()); ++i) {
        const DuplicateGroup& g = groups[i];
        Json facts = Json::object();
        Json keep = Json::array();
        Json marks = Json::array();
        for (const VideoFile& f : g.files) {
            const std::string path = f.path.toStdString();
            // A file whose facts were not gathered gets no entry in facts, but it is still listed
            // under keep or marked below.
            if (const auto it = g.facts.constFind(f.path); it != g.facts.constEnd()) {
                const MediaFacts& m = *it;
                // Unknown values are written as null, here and for the numbers below, so that a
                // reader does not take an empty text or a 0 for a measured value.
                auto textOrNull = [](const QString& t) {
                    return t.isEmpty() ? Json(nullptr) : Json(t.toStdString());
                };
                // Worked out from the size of the whole file and its duration, not read from the
                // video track. A result that is not positive is written as null.
                const qint64 bps = overallBitRate(f.size, m.durationMs);
                facts[path] = {
                    {"duration_ms", m.durationMs ? Json(*m.durationMs) : Json(nullptr)},
                    {"width", m.width > 0 ? Json(m.width) : Json(nullptr)},
                    {"height", m.height > 0 ? Json(m.height) : Json(nullptr)},
                    {"frame_rate", m.frameRate > 0 ? Json(m.frameRate) : Json(nullptr)},
                    {"video_codec", textOrNull(m.videoCodec)},
                    {"bit_rate", bps > 0 ? Json(bps) : Json(nullptr)},
                    {"audio_codec", m.audioTrack ? textOrNull(m.audioCodec) : Json(nullptr)},
                    {"audio_channels",
                     m.audioTrack && m.audioChannels > 0 ? Json(m.audioChannels) : Json(nullptr)},
                    {"modified", QDateTime::fromMSecsSinceEpoch(f.modifiedMs(), Qt::UTC)
                                     .toString(Qt::ISODateWithMs)
                                     .toStdString()},
                };
            }
            // Each file goes into exactly one of the two lists, so together they hold the whole
            // group. In a group with nothing marked, all files are under keep.
            if (marked.contains(f.path))
                marks.push_back(path);
            else
                keep.push_back(path);
        }
        list[size_t(i)]["facts"] = std::move(facts);
        list[size_t(i)]["keep"] = std::move(keep);
        list[size_t(i)]["marked"] = std::move(marks);
    }
    // Set to an array before anything is added, so that a policy without rules gives [] and not a
    // missing key. The same holds for reference_folders.
    out["keep_rules"] = Json::array();
    for (const QString& name : policy.ruleNames())
        out["keep_rules"].push_back(name.toStdString());
    out["reference_folders"] = Json::array();
    for (const QString& folder : policy.referenceFolders)
        out["reference_folders"].push_back(folder.toStdString());
}

// --keep, --prefer and --reference change this run's settings only. The text of a bad value,
// or empty.
QString applyKeepOptions(const Arguments& args, AppSettings& settings)
{
    // Without --keep the stored rules stay. The whole list is parsed before the old rules are
    // cleared, so a bad name leaves keep_rules as it was.
    if (const std::optional<QString> keep = args.value(QStringLiteral("keep"))) {
        QList<KeepRule> rules;
        if (const QString bad = parseKeepRules(*keep, rules); !bad.isEmpty())
            return QStringLiteral("Unknown keep rule: %1").arg(bad);
        settings.keep_rules.clear();
        for (KeepRule r : rules)
            settings.keep_rules.append(keepRuleName(r));
    }
    // Works for both folder options. Folders given replace the stored list instead of adding to
    // it, and an option that is not given leaves the list alone. Paths are made absolute, so a
    // relative one counts from the working directory.
    auto folders = [&args](const char* name, QStringList& into) {
        const QStringList given = args.allValues(QLatin1String(name));
        if (given.isEmpty())
            return QString();
        into.clear();
        for (const QString& dir : given) {
            // Earlier folders are already in the list when a blank one is met. That does no harm
            // because the caller stops on the returned text and drops the run's settings.
            if (dir.trimmed().isEmpty())
                return QStringLiteral("--%1 needs a folder").arg(QLatin1String(name));
            addToOrderedSet(into, absoluteNormalizedPath(dir.trimmed()));
        }
        return QString();
    };
    if (QString bad = folders("prefer", settings.keep_preferred_folders); !bad.isEmpty())
        return bad;
    return folders("reference", settings.reference_folders);
}

} // namespace

// Registering the methods is the only way to learn their words and options, so a cache, a tool
// locator and a registry are made just for this text. The cache gets no settings storage, and no
// engine is started.
QString detectHelpText()
{
    AnalysisCache cache;
    ToolLocator tools;
    MethodServices services{cache, tools};
    MethodRegistry methods;
    registerMethods(methods, services);
    QStringList words;
    for (const DetectionMethod& m : methods.methods())
        words.append(m.cliWord);
    QString help =
        QStringLiteral(
            "  detect DIR --method %1 [--formats .mp4,.mkv]\n"
            "             [--report FILE] [--json] [METHOD OPTIONS]\n"
            "        Scan DIR, then group duplicate files with the method. --report writes the\n"
            "        duplicate report to FILE; --json prints one JSON object; without either the\n"
            "        report is printed. Formats as for scan.\n"
            "        --keep RULE[,RULE...]  which file of each group is kept, the first rule that\n"
            "                               tells two apart deciding; the others are marked:\n"
            "                               quality (resolution,bitrate,longest,largest: the\n"
            "                               default), resolution, bitrate, longest, largest,\n"
            "                               smallest, oldest, newest, preferred, shortest-path\n"
            "        --prefer DIR           a preferred folder for the rule preferred (repeatable)\n"
            "        --reference DIR        files below DIR are never marked; groups of them\n"
            "                               alone are left out (repeatable)\n"
            "        These and a method's options replace the stored settings for this run only\n"
            "        (the stored ones are never changed):\n")
            .arg(words.join(QLatin1Char('|')));
    for (const DetectionMethod& m : methods.methods()) {
        if (m.options.isEmpty())
            continue;
        help += QStringLiteral("        %1:\n").arg(methodLabel(m, true));
        // Pads the usage to 30 columns so that the help texts line up. A longer usage is not cut;
        // it pushes its help text to the right.
        for (const MethodOption& o : m.options)
            help += QStringLiteral("          %1  %2\n").arg(o.usage.leftJustified(30), o.help);
    }
    return help;
}

// The locals are declared in the order they depend on each other and are destroyed in reverse: the
// orchestrator goes before the scan, the media store, the tools and the cache it works with. Keep
// that order when adding a new one.
int runDetect(const QStringList& words, SettingsStorage& storage)
{
    AnalysisCache cache(&storage);
    // Before the orchestrator: its engine threads use it until they are joined.
    ToolLocator tools;
    MediaFactsStore media(cache, tools);
    MethodServices services{cache, tools, &media};
    MethodRegistry methods;
    registerMethods(methods, services);

    QStringList valueOptions{QStringLiteral("method"), QStringLiteral("formats"),
                             QStringLiteral("report"), QStringLiteral("keep"),
                             QStringLiteral("prefer"), QStringLiteral("reference")};
    // The parser must know which options take a value before it reads the words, and the method is
    // not known until then. So the options of all methods are collected, a name shared by several
    // just once.
    for (const DetectionMethod& m : methods.methods())
        for (const MethodOption& o : m.options)
            if (!valueOptions.contains(o.name))
                valueOptions.append(o.name);
    const Arguments args = parseArguments(words, valueOptions, {QStringLiteral("json")});
    // Holds the first problem found. Each later check runs only while it is empty, so the user
    // sees one message and the checks may rely on the earlier ones.
    QString problem = args.error;
    if (problem.isEmpty() && args.positional.size() != 1)
        problem = QStringLiteral("detect needs exactly one directory");
    const std::optional<QString> methodWord = args.value(QStringLiteral("method"));
    if (problem.isEmpty() && !methodWord)
        problem = QStringLiteral("detect needs --method");
    // Null when --method is missing or its word is unknown. In both cases problem is set as well,
    // so code that runs only with an empty problem may use the pointer.
    const DetectionMethod* method = methodWord ? methods.findByCliWord(*methodWord) : nullptr;
    if (problem.isEmpty() && !method)
        problem = QStringLiteral("Unknown method: %1").arg(*methodWord);
    // A method's options are refused with any other method: ignored, they would mislead (the
    // report would show the stored value, not the one asked for).
    auto ownOption = [&](const QString& name) {
        return std::any_of(method->options.begin(), method->options.end(),
                           [&](const MethodOption& o) { return o.name == name; });
    };
    // An option that two methods share is accepted with either of them, since ownOption finds it
    // in the chosen method's list. Only one that the chosen method lacks is refused, and the
    // message names a method that has it.
    if (problem.isEmpty())
        for (const DetectionMethod& m : methods.methods())
            if (&m != method)
                for (const MethodOption& o : m.options)
                    if (problem.isEmpty() && args.value(o.name) && !ownOption(o.name))
                        problem = QStringLiteral("--%1 applies to --method %2 only").arg(o.name, m.cliWord);

    SettingsController settings(storage);
    settings.load();
    // A copy: the options below change it and the orchestrator and the report read it, while the
    // controller keeps the stored values.
    AppSettings runSettings = settings.settings();
    const OptionLookup lookup = [&args](const QString& name) { return args.value(name); };
    // Runs for each method, not just the chosen one. Options foreign to the chosen method were
    // refused above, so the others can find only values for names they share with it.
    for (const DetectionMethod& m : methods.methods())
        if (problem.isEmpty() && m.applyOptions)
            problem = m.applyOptions(lookup, runSettings);
    if (problem.isEmpty())
        problem = applyKeepOptions(args, runSettings);
    if (!problem.isEmpty()) {
        printErr(problem + QLatin1Char('\n') + detectUsage(methods));
        return kBadArguments;
    }
    // From here on method is not null, as a missing or unknown one has returned above.
    const DuplicateMode mode = method->mode;

    ScanController scan;
    scan.setListingNiceness(0); // nothing here waits on an event loop
    // Groups dismissed in the window stay out of the command line's results as well.
    const NotDuplicateStore dismissals(NotDuplicateStore::pathBeside(storage.filePath()));
    // The same composition as the window's: the orchestrator knows engines only by mode.
    // Options given here change this run only; the stored settings stay as they are.
    DetectionOrchestrator orchestrator(
        scan, [&runSettings] { return runSettings; }, cache);
    orchestrator.useMethods(methods);
    orchestrator.useMediaFacts(&media);
    orchestrator.useNotDuplicates(&dismissals);
    // A method can be registered, and so appear in the help, without an engine to run it. The
    // words were correct, hence kFailed and not kBadArguments.
    if (!method->engine) {
        printErr(QStringLiteral("%1: not available yet\n").arg(methodLabel(*method, true)));
        return kFailed;
    }

    // An explicit --formats wins; otherwise the default is worked out from the storage and the
    // stored settings, not from the copy made for this run.
    const QStringList formats = args.value(QStringLiteral("formats"))
                                    ? parseFormats(*args.value(QStringLiteral("formats")))
                                    : defaultFormats(storage, settings.settings());
    if (formats.isEmpty()) {
        printErr(QStringLiteral("No formats selected.\n"));
        return kFailed;
    }

    // Progress rewrites one line with control codes, which would only litter a log file or a pipe.
    const bool showProgress = stderrIsTerminal();
    scan.setDirectory(args.positional.first());
    // Shared with the callback for the case that the wait is stopped before the scan has ended; a
    // local captured by reference would be gone by then.
    auto scanError = std::make_shared<std::optional<QString>>();
    if (!waitFor([&](std::function<void()> finish) {
            scan.scan(formats, [scanError, finish](std::optional<QString> failure) {
                *scanError = failure;
                finish();
            });
        }))
        return stopExitCode();
    if (*scanError) {
        printErr(QStringLiteral("Error scanning: ") + **scanError + QLatin1Char('\n'));
        return kFailed;
    }

    DetectionState state;
    state.mode = mode;
    // A run that cannot do its work (a failed tool check, a method turned off, no model package)
    // tells so in a page message and publishes nothing: on the command line that is a failed run,
    // not an empty result.
    bool engineNotice = false;
    // Connected before the detection starts, so that no early message is missed. The flag is
    // needed because such a run can end without an error in its outcome.
    QObject::connect(&state, &DetectionState::messageShown, [&engineNotice](const QString& text, int) {
        engineNotice = true;
        printErr(text + QLatin1Char('\n'));
    });
    // A notice is printed but leaves engineNotice alone, so unlike a message it does not turn the
    // run into a failed one.
    QObject::connect(&state, &DetectionState::noticeShown, [](DetectionNotice notice) {
        printErr(detectionNoticeText(notice) + QLatin1Char('\n'));
    });
    if (showProgress)
        QObject::connect(&state, &DetectionState::changed, [&state, method] {
            // Skips changes outside a running detection and those before the total is known, which
            // would show something like 0/0.
            if (!state.isDetecting || state.totalCount <= 0)
                return;
            QString line =
                QStringLiteral("\rDetecting... %1/%2").arg(state.processedCount).arg(state.totalCount);
            if (method->cliProgress)
                line += method->cliProgress(state);
            // The carriage return goes back to the start of the line and the closing code erases
            // what is left of the previous text, so a shorter line leaves no remains behind.
            printErr(line + QStringLiteral("\033[K"));
        });
    auto outcome = std::make_shared<DetectionOutcome>();
    if (!waitFor([&](std::function<void()> finish) {
            orchestrator.startDetection(state, false, [outcome, finish](const DetectionOutcome& result) {
                *outcome = result;
                finish();
            });
        }))
        return stopExitCode();
    // Wipes the last progress line, so that the output or an error message begins on an empty
    // line.
    if (showProgress)
        printErr(QStringLiteral("\r\033[K"));
    // Checked before any output is made, so a failed run neither prints a result nor replaces an
    // existing report file.
    if (outcome->error || engineNotice)
        return kFailed;

    const DuplicateGroupList& groups = *state.groups;
    const std::optional<QString> reportPath = args.value(QStringLiteral("report"));
    const bool json = args.flag(QStringLiteral("json"));
    // With no option the report is printed; --report alone writes it to the file; --json alone
    // prints only JSON; both together write the file and print JSON. Standard output therefore
    // never mixes the two forms.
    if (reportPath || !json) {
        // Takes the run's settings, not the stored ones, so that the report shows the values this
        // search used.
        DuplicateReportInput report = duplicateReportInput(*method, runSettings);
        report.groups = groups;
        report.elapsed = state.elapsed;
        report.unexaminedFiles = state.unexaminedCount;
        report.unexamined = state.unexamined;
        report.notComparable = state.notComparable;
        report.marked = *state.deletionSelection;
        report.referenceFolders = runSettings.reference_folders;
        const QString text = duplicateReportText(report);
        if (reportPath) {
            // A report that cannot be saved ends the command here, before any JSON is printed.
            if (auto error = writeFileAtomically(*reportPath, text.toUtf8())) {
                printErr(QStringLiteral("Error saving: ") + *error + QLatin1Char('\n'));
                return kFailed;
            }
        } else {
            printOut(text);
        }
    }
    if (json) {
        Json out = detectionJson(*method, groups, state.elapsed, state.unexaminedCount, state.unexamined,
                                 state.notComparable);
        // Has to follow detectionJson, because it adds its keys to the group objects made there.
        addKeepDecisions(out, groups, *state.deletionSelection, KeepPolicy::of(runSettings));
        out["dismissed_groups"] = state.dismissedCount;
        // The -1 puts the object on one line. The replace handler writes a substitute character
        // for bytes that are not valid UTF-8, where the default would throw.
        const std::string text = out.dump(-1, ' ', false, Json::error_handler_t::replace);
        printOut(QString::fromStdString(text) + QLatin1Char('\n'));
    }
    // Finding no duplicates counts as success too; a script has to look at the groups to tell the
    // difference.
    return kOk;
}

} // namespace vizeru::cli
