/*
 * Builds the descriptor through which the rest of the program runs, describes and reports semantic
 * matching. The model library and the match engine are made over the same store and model state,
 * so both work from one set of installed packages and one set of holds. The callbacks in the
 * descriptor read settings or detection state at the moment they are called, and those that need
 * shared objects capture their own pointers, because the local variables end with the call.
 */
#include "semantic/SemanticMethod.h"

#include "detection/DetectionState.h"
#include "detection/DuplicateReport.h"
#include "semantic/ClipMatchEngine.h"
#include "semantic/ModelLibrary.h"
#include "semantic/SemanticModelState.h"

#include <QtGlobal>
#include <algorithm>

namespace vizeru {

namespace {

// The two percentages have different scales: the similarity threshold is stored as 0–100 and
// printed as it is, while the duration tolerance is a fraction and is multiplied by 100, so 0.2 is
// shown as 20%.
QStringList semanticReportLines(const SemanticModelState& models, const AppSettings& s)
{
    QStringList lines{
        QStringLiteral("Similarity threshold: ") + formatFixed(s.clip_similarity_threshold, 0) +
            QLatin1Char('%'),
        QStringLiteral("Sampled frames: ") + QString::number(s.clip_frame_count),
        QStringLiteral("Duration tolerance: ") + formatPlainDecimal(s.clip_duration_tolerance_sec) +
            QStringLiteral("s / ") + formatFixed(s.clip_duration_tolerance_pct * 100, 0) + QLatin1Char('%'),
        QStringLiteral("Max matches per video: ") + QString::number(s.clip_max_matches_per_video),
        QStringLiteral("Embedding timeout: ") + QString::number(s.clip_embedding_timeout_sec) +
            QLatin1Char('s'),
    };
    // Only a package the panel's list (or the run that read the disk) knows as installed.
    const QString id = selectedModelId(s.clip_package_id);
    // installed() returns a copy of the list, so this loop holds no lock and a concurrent
    // replacement of the list cannot disturb it. When the id is not in the list, the line is
    // simply left out.
    for (const InstalledModelPackage& p : models.installed())
        if (p.id == id) {
            lines.append(QStringLiteral("Installed package: ") + modelLabel(id, nullptr, &p, s.isEnglish()) +
                         QStringLiteral(" v") + p.version);
            break;
        }
    return lines;
}

using T = DetectionProgressText;

// Each video takes seconds, so while embedding the line counts frames, and the time taken
// keeps moving while a video is on its way.
std::optional<DetectionProgress> semanticProgress(const DetectionState& s, std::optional<qint64> elapsedMs)
{
    // No value is returned before a frame total is known or once the last frame is done; only the
    // stretch between has a frame line to show.
    const ProgressPhase frames = s.phaseAt(kFramePhase);
    if (frames.total <= 0 || frames.done >= frames.total)
        return std::nullopt;
    DetectionProgress p;
    // The casts avoid integer division: 3 of 12 frames gives 0.25, not 0.
    p.fraction = std::clamp(double(frames.done) / double(frames.total), 0.0, 1.0);
    p.firstLine = T::tr("Embedding frames %1 of %2").arg(frames.done).arg(frames.total);
    if (elapsedMs) {
        p.secondLineKind = DetectionProgress::SecondLine::note;
        p.secondLine = T::tr("%1 elapsed").arg(DetectionProgress::clockText(*elapsedMs));
    }
    return p;
}

} // namespace

DetectionMethod semanticMethod(MethodServices& services)
{
    DetectionMethod m;
    m.mode = DuplicateMode::clipMatch;
    m.cliWord = QStringLiteral("semantic");
    m.label = QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Visual Semantic Match (Experimental)");
    m.tagLine = QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Semantically similar videos");
    m.description = {
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode",
                          "Uses a downloadable local model for semantic visual matching."),
        "",
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "How it works:"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Samples frames from each video"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Generates semantic embeddings locally"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Compares cosine similarity between videos"),
        "",
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Best for:"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Re-edited videos with similar visual concepts"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Clips with different encodes, crops, or overlays"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Visual near-duplicates that remain semantically close"),
        "",
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Limitations:"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Requires a separately downloaded model package"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode",
                          "• May find duplicate files that other methods miss, but the false-positive risk "
                          "is very high, so verify manually before deleting"),
    };
    SemanticServices semantic = makeSemanticServices(services.cache, services.tools);
    semantic.library = std::make_shared<ModelLibrary>(semantic.store, semantic.models);
    // The lambda keeps its own pointer to the library, so the library is still there when shutdown
    // is called after this function has returned.
    m.shutdown = [library = semantic.library] { library->shutdown(); };
    m.engine = std::make_shared<ClipMatchEngine>(semantic.embedder, semantic.store, semantic.models);
    // Assigned after library is filled in above, so the descriptor's services include it.
    m.services = semantic;
    m.hasMatchDetails = true;
    m.activity = QT_TRANSLATE_NOOP("vizeru::DetectionProgressText", "Analysing videos %1 of %2");
    m.progress = semanticProgress;
    m.cacheFamilies = {CacheFamily::clipEmbeddings};
    m.reportParameters = [models = semantic.models](const AppSettings& s) {
        return semanticReportLines(*models, s);
    };
    // Results are kept per model package.
    m.resultKeyPart = [](const AppSettings& s, const std::optional<QString>& given) {
        // A given id wins over the settings, but a missing or blank one counts as not given. With
        // " x " the key part is "clip=x"; with nothing given and the default settings it is
        // "clip=clip-vit-base-patch32".
        QString id = given.value_or(QString()).trimmed();
        if (id.isEmpty())
            id = selectedModelId(s.clip_package_id);
        return QStringLiteral("clip=") + id;
    };
    return m;
}

} // namespace vizeru
