#include "CliCommands.h"
#include "CliSupport.h"

#include "cache/AnalysisCache.h"
#include "common/AtomicFile.h"
#include "detection/DetectionOrchestrator.h"
#include "detection/DuplicateReport.h"
#include "detection/ExactEngines.h"
#include "scan/ScanController.h"
#include "semantic/ClipMatchEngine.h"
#include "semantic/ModelStore.h"
#include "semantic/SemanticModelState.h"
#include "settings/SettingsController.h"
#include "tools/ToolLocator.h"

#include <QEventLoop>

namespace vizeru::cli {

namespace {

const char* const kDetectUsage =
    "Usage: vizeru-cli detect DIR --method size|hash|audio|visual|semantic [--formats .mp4,.mkv] "
    "[--report FILE] [--json]\n";

std::optional<DuplicateMode> methodFromWord(const QString& word)
{
    static const QHash<QString, DuplicateMode> methods{
        {QStringLiteral("size"), DuplicateMode::sizeMatch},
        {QStringLiteral("hash"), DuplicateMode::hashMatch},
        {QStringLiteral("audio"), DuplicateMode::audioMatch},
        {QStringLiteral("visual"), DuplicateMode::videoTmkPdqf},
        {QStringLiteral("semantic"), DuplicateMode::clipMatch},
    };
    const auto it = methods.constFind(word);
    if (it == methods.constEnd())
        return std::nullopt;
    return *it;
}

template <typename Detail, typename ToJson>
void addDetails(Json& group, const std::optional<QHash<QString, Detail>>& details, const VideoFileList& files,
                ToJson toJson)
{
    Json out = Json::object();
    if (details)
        for (const VideoFile& f : files)
            if (const auto it = details->constFind(f.path); it != details->constEnd())
                out[f.path.toStdString()] = toJson(*it);
    group["details"] = std::move(out);
}

Json detectionJson(DuplicateMode mode, const DuplicateGroupList& groups,
                   std::optional<std::chrono::microseconds> elapsed)
{
    Json list = Json::array();
    for (const DuplicateGroup& g : groups) {
        Json group = Json::object();
        group["file_size"] = g.fileSize;
        Json files = Json::array();
        for (const VideoFile& f : g.files)
            files.push_back(f.path.toStdString());
        group["files"] = std::move(files);
        switch (mode) {
        case DuplicateMode::audioMatch:
            addDetails(group, g.audioMatches, g.files, [](const AudioMatchDetail& d) {
                return Json{{"similarity_percent", d.similarityPercent},
                            {"low_information", d.lowInformation}};
            });
            break;
        case DuplicateMode::videoTmkPdqf:
            addDetails(group, g.visualMatches, g.files, [](const VisualMatchDetail& d) {
                return Json{{"c1", d.c1}, {"c2", d.c2}};
            });
            break;
        case DuplicateMode::clipMatch:
            addDetails(group, g.semanticMatches, g.files, [](const SemanticMatchDetail& d) {
                return Json{{"similarity", d.similarity}};
            });
            break;
        case DuplicateMode::sizeMatch:
        case DuplicateMode::hashMatch:
            break;
        }
        list.push_back(std::move(group));
    }
    Json out = Json::object();
    out["mode"] = duplicateModeName(mode).toStdString();
    out["elapsed_us"] = elapsed ? Json(qint64(elapsed->count())) : Json(nullptr);
    out["potential_savings"] = potentialSavings(groups);
    out["groups"] = std::move(list);
    return out;
}

} // namespace

int runDetect(const QStringList& words, SettingsStorage& storage)
{
    const Arguments args =
        parseArguments(words, {QStringLiteral("method"), QStringLiteral("formats"), QStringLiteral("report")},
                       {QStringLiteral("json")});
    QString problem = args.error;
    if (problem.isEmpty() && args.positional.size() != 1)
        problem = QStringLiteral("detect needs exactly one directory");
    const std::optional<QString> methodWord = args.value(QStringLiteral("method"));
    if (problem.isEmpty() && !methodWord)
        problem = QStringLiteral("detect needs --method");
    const std::optional<DuplicateMode> mode = methodWord ? methodFromWord(*methodWord) : std::nullopt;
    if (problem.isEmpty() && !mode)
        problem = QStringLiteral("Unknown method: %1").arg(*methodWord);
    if (!problem.isEmpty()) {
        printErr(problem + QLatin1Char('\n') + QString::fromUtf8(kDetectUsage));
        return kBadArguments;
    }

    const DuplicateMode method = *mode;

    SettingsController settings(storage);
    if (!settings.load()) {
        printErr(QStringLiteral("Error: the stored settings could not be loaded\n"));
        return kFailed;
    }
    AnalysisCache cache(&storage);
    ScanController scan;
    // The same composition as the window's: the orchestrator knows engines only by mode.
    DetectionOrchestrator orchestrator(
        scan, [&settings] { return settings.settings(); }, cache);
    registerExactEngines(orchestrator);
    ToolLocator tools;
    const SemanticServices semantic = makeSemanticServices(cache, tools);
    registerSemanticEngine(orchestrator, semantic);
    if (!orchestrator.hasEngine(method)) {
        printErr(QStringLiteral("%1: not available yet\n").arg(duplicateModeLabel(method, true)));
        return kFailed;
    }

    const QStringList formats = args.value(QStringLiteral("formats"))
                                    ? parseFormats(*args.value(QStringLiteral("formats")))
                                    : settings.settings().effectiveFormats();
    if (formats.isEmpty()) {
        printErr(QStringLiteral("No formats selected.\n"));
        return kFailed;
    }

    const bool showProgress = stderrIsTerminal();
    scan.setDirectory(args.positional.first());
    std::optional<QString> scanError;
    {
        QEventLoop loop;
        scan.scan(formats, [&](std::optional<QString> failure) {
            scanError = failure;
            loop.quit();
        });
        loop.exec();
    }
    if (scanError) {
        printErr(QStringLiteral("Error scanning: ") + *scanError + QLatin1Char('\n'));
        return kFailed;
    }

    DetectionState state;
    state.mode = method;
    QObject::connect(&state, &DetectionState::messageShown,
                     [](const QString& text, int) { printErr(text + QLatin1Char('\n')); });
    if (showProgress)
        QObject::connect(&state, &DetectionState::changed, [&state] {
            if (state.isDetecting && state.totalCount > 0)
                printErr(
                    QStringLiteral("\rDetecting... %1/%2").arg(state.processedCount).arg(state.totalCount));
        });
    DetectionOutcome outcome;
    {
        QEventLoop loop;
        orchestrator.startDetection(state, false, [&](const DetectionOutcome& result) {
            outcome = result;
            loop.quit();
        });
        loop.exec();
    }
    if (showProgress)
        printErr(QStringLiteral("\r\033[K"));
    if (outcome.error)
        return kFailed;

    const DuplicateGroupList& groups = *state.groups;
    const std::optional<QString> reportPath = args.value(QStringLiteral("report"));
    const bool json = args.flag(QStringLiteral("json"));
    if (reportPath || !json) {
        DuplicateReportInput report;
        report.mode = method;
        report.groups = groups;
        report.elapsed = state.elapsed;
        report.settings = settings.settings();
        if (method == DuplicateMode::clipMatch) {
            const QString id = selectedModelId(report.settings.clip_package_id);
            for (const InstalledModelPackage& p : semantic.store->listInstalledPackages())
                if (p.id == id)
                    report.installedPackage = InstalledPackageLine{
                        modelLabel(id, nullptr, &p, report.settings.isEnglish()), p.version};
        }
        const QString text = duplicateReportText(report);
        if (reportPath) {
            if (auto error = writeFileAtomically(*reportPath, text.toUtf8())) {
                printErr(QStringLiteral("Error saving: ") + *error + QLatin1Char('\n'));
                return kFailed;
            }
        } else {
            printOut(text);
        }
    }
    if (json) {
        const std::string text =
            detectionJson(method, groups, state.elapsed).dump(-1, ' ', false, Json::error_handler_t::replace);
        printOut(QString::fromStdString(text) + QLatin1Char('\n'));
    }
    return kOk;
}

} // namespace vizeru::cli
