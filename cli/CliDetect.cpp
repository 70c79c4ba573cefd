#include "CliCommands.h"
#include "CliSupport.h"

#include "audio/AudioFingerprinter.h"
#include "audio/AudioMatchEngine.h"
#include "cache/AnalysisCache.h"
#include "common/AtomicFile.h"
#include "detection/DetectionOrchestrator.h"
#include "detection/DuplicateReport.h"
#include "detection/ExactEngines.h"
#include "perception/VisualEngine.h"
#include "perception/VisualTools.h"
#include "scan/ScanController.h"
#include "semantic/ClipMatchEngine.h"
#include "semantic/ModelStore.h"
#include "semantic/SemanticModelState.h"
#include "settings/SettingsController.h"
#include "tools/ToolLocator.h"

#include <memory>

namespace vizeru::cli {

namespace {

const char* const kDetectUsage =
    "Usage: vizeru-cli detect DIR --method size|hash|audio|visual|semantic [--formats .mp4,.mkv] "
    "[--report FILE] [--json]\n"
    "  audio: [--audio-mode full|fast120] [--chunk-seconds N] [--overlap on|off] [--threshold PERCENT]\n"
    "         [--size-tolerance PERCENT|off]\n"
    "  visual: [--c1 X] [--c2 Y] [--faiss on|off|auto] [--duration-tolerance P%/Ss] [--max-matches N]\n";

// The audio options given on the command line; each replaces the stored setting for this run.
struct AudioOverrides
{
    std::optional<AudioFingerprintMode> mode;
    std::optional<int> chunkSeconds;
    std::optional<bool> overlap;
    std::optional<double> threshold;
    std::optional<double> sizeTolerance; // a number turns the pre-filter on
    bool sizeFilterOff = false;

    void applyTo(AppSettings& s) const
    {
        if (mode)
            s.audio_fingerprint_mode = *mode;
        if (chunkSeconds)
            s.audio_chunk_seconds = *chunkSeconds;
        if (overlap)
            s.audio_overlap = *overlap;
        if (threshold)
            s.audio_threshold = *threshold;
        if (sizeTolerance) {
            s.audio_size_filter_enabled = true;
            s.audio_size_tolerance = *sizeTolerance;
        }
        if (sizeFilterOff)
            s.audio_size_filter_enabled = false;
    }
};

// Reads the audio options; the text of the first bad one, or nothing.
std::optional<QString> parseAudioOverrides(const Arguments& args, AudioOverrides& out)
{
    auto number = [](const QString& text, double low, double high) -> std::optional<double> {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok || !(v >= low && v <= high))
            return std::nullopt;
        return v;
    };
    if (const auto v = args.value(QStringLiteral("audio-mode"))) {
        if (*v == QLatin1String("full") || *v == QLatin1String("chunked"))
            out.mode = AudioFingerprintMode::chunked;
        else if (*v == QLatin1String("fast120"))
            out.mode = AudioFingerprintMode::fast120;
        else
            return QStringLiteral("--audio-mode takes full or fast120");
    }
    if (const auto v = args.value(QStringLiteral("chunk-seconds"))) {
        bool ok = false;
        const int n = v->trimmed().toInt(&ok);
        if (!ok || n < 1 || n > 3600)
            return QStringLiteral("--chunk-seconds takes a whole number of seconds from 1 to 3600");
        out.chunkSeconds = n;
    }
    if (const auto v = args.value(QStringLiteral("overlap"))) {
        if (*v == QLatin1String("on") || *v == QLatin1String("true"))
            out.overlap = true;
        else if (*v == QLatin1String("off") || *v == QLatin1String("false"))
            out.overlap = false;
        else
            return QStringLiteral("--overlap takes on or off");
    }
    if (const auto v = args.value(QStringLiteral("threshold"))) {
        out.threshold = number(*v, 0, 100);
        if (!out.threshold)
            return QStringLiteral("--threshold takes a percentage from 0 to 100");
    }
    if (const auto v = args.value(QStringLiteral("size-tolerance"))) {
        if (*v == QLatin1String("off")) {
            out.sizeFilterOff = true;
        } else {
            out.sizeTolerance = number(*v, 0, 100000);
            if (!out.sizeTolerance)
                return QStringLiteral("--size-tolerance takes a percentage (0 or more) or off");
        }
    }
    return std::nullopt;
}

const QStringList kVisualOptions{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("faiss"),
                                 QStringLiteral("duration-tolerance"), QStringLiteral("max-matches")};

std::optional<double> numberIn(const QString& text, double low, double high)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !(v >= low && v <= high))
        return std::nullopt;
    return v;
}

// The visual options given on the command line replace the stored ones for this run only.
// Returns the problem with the first bad value.
QString applyVisualOptions(const Arguments& args, AppSettings& s)
{
    for (const auto& [name, field] : {std::pair{QStringLiteral("c1"), &AppSettings::tmk_c1_threshold},
                                      std::pair{QStringLiteral("c2"), &AppSettings::tmk_c2_threshold}}) {
        if (const auto text = args.value(name)) {
            const auto v = numberIn(*text, 0.0, 1.0);
            if (!v)
                return QStringLiteral("--%1 needs a number from 0 to 1").arg(name);
            s.*field = *v;
        }
    }
    if (const auto text = args.value(QStringLiteral("faiss"))) {
        if (*text == QLatin1String("on"))
            s.tmk_use_faiss_if_available = true;
        else if (*text == QLatin1String("off"))
            s.tmk_use_faiss_if_available = false;
        else if (*text != QLatin1String("auto"))
            return QStringLiteral("--faiss needs on, off or auto");
    }
    if (const auto text = args.value(QStringLiteral("duration-tolerance"))) {
        // "20%", "5s" or both as "20%/5s".
        const QStringList parts = text->split(QLatin1Char('/'));
        if (parts.size() > 2)
            return QStringLiteral("--duration-tolerance needs P%, Ss or P%/Ss");
        for (const QString& part : parts) {
            const QString p = part.trimmed();
            std::optional<double> v;
            if (p.endsWith(QLatin1Char('%')) && (v = numberIn(p.chopped(1), 0.0, 100.0)))
                s.tmk_duration_tolerance_pct = *v / 100.0;
            else if (p.endsWith(QLatin1Char('s')) && (v = numberIn(p.chopped(1), 0.0, 86400.0)))
                s.tmk_duration_tolerance_sec = *v;
            else
                return QStringLiteral("--duration-tolerance needs P%, Ss or P%/Ss");
        }
    }
    if (const auto text = args.value(QStringLiteral("max-matches"))) {
        bool ok = false;
        const int n = text->toInt(&ok);
        if (!ok || n < 0)
            return QStringLiteral("--max-matches needs a whole number, 0 for no limit");
        s.tmk_max_comparisons_per_needle = n;
    }
    return {};
}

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
                   std::optional<std::chrono::microseconds> elapsed, qint64 unexamined)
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
    out["unexamined_files"] = unexamined;
    return out;
}

} // namespace

int runDetect(const QStringList& words, SettingsStorage& storage)
{
    const Arguments args = parseArguments(
        words,
        QStringList{QStringLiteral("method"), QStringLiteral("formats"), QStringLiteral("report"),
                    QStringLiteral("audio-mode"), QStringLiteral("chunk-seconds"), QStringLiteral("overlap"),
                    QStringLiteral("threshold"), QStringLiteral("size-tolerance")} +
            kVisualOptions,
        {QStringLiteral("json")});
    QString problem = args.error;
    AudioOverrides audio;
    if (problem.isEmpty())
        problem = parseAudioOverrides(args, audio).value_or(QString());
    if (problem.isEmpty() && args.positional.size() != 1)
        problem = QStringLiteral("detect needs exactly one directory");
    const std::optional<QString> methodWord = args.value(QStringLiteral("method"));
    if (problem.isEmpty() && !methodWord)
        problem = QStringLiteral("detect needs --method");
    const std::optional<DuplicateMode> mode = methodWord ? methodFromWord(*methodWord) : std::nullopt;
    if (problem.isEmpty() && !mode)
        problem = QStringLiteral("Unknown method: %1").arg(*methodWord);
    // Compared by word: GCC 12 wrongly warns that a read of the optional mode may be uninitialised.
    if (problem.isEmpty() && mode && *methodWord != QLatin1String("visual"))
        for (const QString& name : kVisualOptions)
            if (args.value(name))
                problem = QStringLiteral("--%1 applies to --method visual only").arg(name);
    if (!problem.isEmpty()) {
        printErr(problem + QLatin1Char('\n') + QString::fromUtf8(kDetectUsage));
        return kBadArguments;
    }

    const DuplicateMode method = *mode;

    SettingsController settings(storage);
    settings.load();
    AppSettings runSettings = settings.settings();
    audio.applyTo(runSettings);
    if (const QString bad = applyVisualOptions(args, runSettings); !bad.isEmpty()) {
        printErr(bad + QLatin1Char('\n') + QString::fromUtf8(kDetectUsage));
        return kBadArguments;
    }
    AnalysisCache cache(&storage);
    ScanController scan;
    // Before the orchestrator: its engine threads use it until they are joined.
    ToolLocator tools;
    auto fingerprinter = std::make_shared<AudioFingerprinter>(tools, cache);
    const SemanticServices semantic = makeSemanticServices(cache, tools);
    // The same composition as the window's: the orchestrator knows engines only by mode.
    // Options given here change this run only; the stored settings stay as they are.
    DetectionOrchestrator orchestrator(
        scan, [&runSettings] { return runSettings; }, cache);
    registerExactEngines(orchestrator);
    registerAudioEngine(orchestrator, fingerprinter);
    registerVisualEngine(orchestrator, locatorVisualTools(tools));
    registerSemanticEngine(orchestrator, semantic);
    if (!orchestrator.hasEngine(method)) {
        printErr(QStringLiteral("%1: not available yet\n").arg(duplicateModeLabel(method, true)));
        return kFailed;
    }

    const QStringList formats = args.value(QStringLiteral("formats"))
                                    ? parseFormats(*args.value(QStringLiteral("formats")))
                                    : defaultFormats(storage, settings.settings());
    if (formats.isEmpty()) {
        printErr(QStringLiteral("No formats selected.\n"));
        return kFailed;
    }

    const bool showProgress = stderrIsTerminal();
    scan.setDirectory(args.positional.first());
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
    state.mode = method;
    // A run that cannot do its work (a failed tool check, a method turned off, no model package)
    // tells so in a page message and publishes nothing: on the command line that is a failed run,
    // not an empty result.
    bool engineNotice = false;
    QObject::connect(&state, &DetectionState::messageShown, [&engineNotice](const QString& text, int) {
        engineNotice = true;
        printErr(text + QLatin1Char('\n'));
    });
    QObject::connect(&state, &DetectionState::noticeShown, [](DetectionNotice notice) {
        printErr(detectionNoticeText(notice) + QLatin1Char('\n'));
    });
    if (showProgress)
        QObject::connect(&state, &DetectionState::changed, [&state] {
            if (!state.isDetecting || state.totalCount <= 0)
                return;
            QString line =
                QStringLiteral("\rDetecting... %1/%2").arg(state.processedCount).arg(state.totalCount);
            if (state.fingerprintsTotal > 0 || state.comparisonsTotal > 0)
                line += QStringLiteral(" (fingerprints %1/%2, %3 from cache; comparisons %4/%5)")
                            .arg(state.fingerprintsDone)
                            .arg(state.fingerprintsTotal)
                            .arg(state.cacheHits)
                            .arg(state.comparisonsDone)
                            .arg(state.comparisonsTotal);
            if (state.mode == DuplicateMode::videoTmkPdqf)
                line += !state.faissAvailable   ? QStringLiteral("  FAISS checking...")
                        : *state.faissAvailable ? QStringLiteral("  FAISS On")
                                                : QStringLiteral("  FAISS Off");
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
    if (showProgress)
        printErr(QStringLiteral("\r\033[K"));
    if (outcome->error || engineNotice)
        return kFailed;

    const DuplicateGroupList& groups = *state.groups;
    const std::optional<QString> reportPath = args.value(QStringLiteral("report"));
    const bool json = args.flag(QStringLiteral("json"));
    if (reportPath || !json) {
        DuplicateReportInput report;
        report.mode = method;
        report.groups = groups;
        report.elapsed = state.elapsed;
        report.unexaminedFiles = state.unexaminedCount;
        report.settings = runSettings;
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
        const std::string text = detectionJson(method, groups, state.elapsed, state.unexaminedCount)
                                     .dump(-1, ' ', false, Json::error_handler_t::replace);
        printOut(QString::fromStdString(text) + QLatin1Char('\n'));
    }
    return kOk;
}

} // namespace vizeru::cli
