#include "detection/DetectionOrchestrator.h"

#include "cache/AnalysisCache.h"
#include "common/ThreadMailbox.h"
#include "common/ThreadPriority.h"
#include "common/VizeruError.h"
#include "detection/KeepRules.h"
#include "detection/NotDuplicates.h"
#include "detection/WorkGate.h"
#include "media/MediaFacts.h"
#include "scan/ScanController.h"

#include <QPointer>
#include <QSet>
#include <future>

namespace vizeru {

namespace {

using FactsByPath = QHash<QString, MediaFacts>;

// The facts of the files, read by a few threads at once: each file costs a few small reads and a
// cache entry written, mostly waiting on the disk (the prober, for files whose headers say too
// little, is a child process).
FactsByPath readFacts(MediaFactsStore& media, const VideoFileList& files, int threads,
                      const std::atomic_bool& abandon)
{
    std::vector<MediaFacts> found(size_t(files.size()));
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype i = next++; i < files.size() && !abandon.load(); i = next++)
            found[size_t(i)] = media.factsOf(files[i]);
    };
    std::vector<std::thread> pool;
    const int extra = int(std::min<qsizetype>(threads, files.size())) - 1;
    for (int t = 0; t < extra; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    FactsByPath facts;
    for (qsizetype i = 0; i < files.size(); ++i)
        facts.insert(files[i].path, found[size_t(i)]);
    return facts;
}

// What the page shows once the engine has ended, as the run's thread sees it.
struct ShownResult
{
    SharedGroups groups;     // which result was shown
    DuplicateGroupList list; // its groups as they were then (shares their data)
    SharedSelection selection;
};

// After the engine: the facts of every file of its groups, groups of reference copies alone
// and groups a person dismissed dropped, and the marks the keep rules give (for a method that
// marks copies). The engine has published its groups by now; the facts and marks are worked out
// here, on the run's thread, from a copy of the shown list: over a group of 50,000 files they
// took the window's thread hundreds of milliseconds. The page only swaps the result in, unless
// its groups changed meanwhile (a deletion, a new keep rule), when the result is made again
// there from what it shows. The decisions are read on the GUI thread, where they change.
void settleGroups(const EngineRun& run, const std::shared_ptr<PageLink>& page, ThreadMailbox& mailbox,
                  MediaFactsStore* media, const NotDuplicateStore* dismissals, bool marksCopies)
{
    auto promise = std::make_shared<std::promise<std::optional<ShownResult>>>();
    std::future<std::optional<ShownResult>> answer = promise->get_future();
    mailbox.post([page, promise] {
        DetectionState* s = page->state;
        promise->set_value(s ? std::optional(ShownResult{s->groups, *s->groups, s->deletionSelection})
                             : std::nullopt);
    });
    // The owner may be joining this thread while its event loop waits: give up then.
    while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (run.abandonFlag().load())
            return;
    std::optional<ShownResult> shown = answer.get();
    if (!shown || shown->list.isEmpty())
        return;
    VideoFileList files;
    {
        QSet<QString> listed;
        for (const DuplicateGroup& g : std::as_const(shown->list))
            for (const VideoFile& f : g.files)
                if (!listed.contains(f.path)) {
                    listed.insert(f.path);
                    files.append(f);
                }
    }
    auto facts = std::make_shared<const FactsByPath>(
        media ? readFacts(*media, files, std::max(4, run.processorCount()), run.abandonFlag())
              : FactsByPath());
    if (run.abandonFlag().load())
        return;
    const KeepPolicy policy = KeepPolicy::of(run.settings());
    // A new list (files deleted meanwhile stay gone): the page rebuilds its rows with the facts,
    // and the result memory files this one.
    auto withFacts = [facts, policy](const DuplicateGroupList& from) {
        auto groups = std::make_shared<DuplicateGroupList>();
        for (DuplicateGroup g : from) {
            for (const VideoFile& f : std::as_const(g.files))
                // A file nobody could read (not a video after all) has no facts to show.
                if (const auto it = facts->constFind(f.path);
                    it != facts->constEnd() && (it->durationMs || it->videoTrack || it->audioTrack))
                    g.facts.insert(f.path, *it);
            if (policy.hasWork(g))
                groups->append(std::move(g));
        }
        return groups;
    };
    SharedGroups ready = withFacts(shown->list);
    auto readyMarks = std::make_shared<PathSet>(marksCopies ? policy.marks(*ready) : PathSet());
    if (run.abandonFlag().load())
        return;
    run.update([shown = std::move(*shown), ready = std::move(ready), readyMarks, withFacts, policy,
                marksCopies, dismissals](DetectionState& s) {
        if (s.groups != shown.groups)
            return; // another result is shown by now
        // Changed in place since the copy was taken (the keep rules drop groups in place).
        const bool unchanged =
            s.groups->constData() == shown.list.constData() && s.groups->size() == shown.list.size();
        SharedGroups groups = unchanged ? ready : withFacts(*s.groups);
        if (dismissals) {
            const qsizetype before = groups->size();
            auto kept = std::make_shared<DuplicateGroupList>();
            for (const DuplicateGroup& g : std::as_const(*groups))
                if (!dismissals->covers(g))
                    kept->append(g);
            s.dismissedCount += before - kept->size();
            if (kept->size() != before)
                groups = std::move(kept);
        }
        const bool marksStillFit = unchanged && groups == ready;
        auto selection = std::make_shared<PathSet>();
        if (marksCopies && s.deletionSelection == shown.selection)
            *selection = marksStillFit ? *readyMarks : policy.marks(*groups);
        else
            for (const QString& path : std::as_const(*s.deletionSelection))
                if (!policy.isReference(path))
                    selection->insert(path);
        s.groups = std::move(groups);
        s.deletionSelection = std::move(selection);
    });
}

} // namespace

void DetectionEngine::initialiseProgress(DetectionState& state, const VideoFileList& videos,
                                         const AppSettings&) const
{
    state.totalCount = videos.size();
}

DetectionOrchestrator::DetectionOrchestrator(ScanController& scan, SettingsSource settings,
                                             AnalysisCache& cache, int processorCount, QObject* parent)
    : QObject(parent), m_scan(scan), m_settings(std::move(settings)), m_cache(cache),
      m_processorCount(processorCount > 0 ? processorCount : WorkGate::systemProcessorCount()),
      m_mailbox(new ThreadMailbox(this))
{}

DetectionOrchestrator::~DetectionOrchestrator()
{
    shutdown();
}

void DetectionOrchestrator::shutdown()
{
    m_shutDown = true;
    for (Run& run : m_runs) {
        run.control->stop.store(true);
        run.control->abandon.store(true);
    }
    // The mailbox is still alive here, so threads posting their last updates are safe.
    for (Run& run : m_runs)
        if (run.thread.joinable())
            run.thread.join();
}

void DetectionOrchestrator::registerEngine(DuplicateMode mode, std::shared_ptr<const DetectionEngine> engine)
{
    m_engines.insert(int(mode), std::move(engine));
}

void DetectionOrchestrator::useMethods(const MethodRegistry& methods)
{
    m_methods = &methods;
    for (const DetectionMethod& m : methods.methods())
        if (m.engine)
            registerEngine(m.mode, m.engine);
}

qint64 DetectionOrchestrator::droppedUpdates() const
{
    return m_droppedUpdates;
}

QString DetectionOrchestrator::currentResultKey(const DetectionState& state) const
{
    const DetectionMethod* method = m_methods ? m_methods->find(state.mode) : nullptr;
    const QString part =
        method && method->resultKeyPart ? method->resultKeyPart(m_settings(), std::nullopt) : QString();
    return resultKey(state.mode, part, m_scan.state().directory);
}

std::shared_ptr<RunControl> DetectionOrchestrator::beginRun(DetectionState& state, const QString& key)
{
    auto control = std::make_shared<RunControl>();
    state.attachRun(control);
    state.update([&key](DetectionState& s) {
        s.isDetecting = true;
        s.stopRequested = false;
        s.processedCount = s.totalCount = 0;
        s.phases.clear();
        s.cacheHits = s.newExtractions = 0;
        s.indexAvailable.reset();
        s.groups = std::make_shared<DuplicateGroupList>();
        s.deletionSelection = std::make_shared<PathSet>();
        s.elapsed.reset();
        s.unexaminedCount = 0;
        s.unexamined.clear();
        s.notComparable.clear();
        s.dismissedCount = 0;
        s.completedKeys.insert(key, true);
    });
    return control;
}

void DetectionOrchestrator::startDetectionOn(DetectionState& state, VideoFileList files, Done done)
{
    if (state.isDetecting || m_shutDown)
        return;
    const QString key = currentResultKey(state);
    auto control = beginRun(state, key);
    runEngine(&state, control, key, state.mode, std::move(files), std::move(done));
}

void DetectionOrchestrator::startDetection(DetectionState& state, bool rescan, Done done)
{
    if (state.isDetecting || m_shutDown)
        return;
    const QString key = currentResultKey(state);
    const DuplicateMode mode = state.mode;
    auto control = beginRun(state, key);

    const QPointer<DetectionState> page(&state);
    if (!rescan) {
        runEngine(&state, control, key, mode, m_scan.state().files, std::move(done));
        return;
    }
    auto showMessage = [page](const QString& text) {
        if (page)
            page->showMessage(text, 4000);
    };
    const QPointer<DetectionOrchestrator> self(this);
    m_scan.rescanFromSettings(
        m_settings(), showMessage,
        [self, page, control, key, mode, done = std::move(done)](std::optional<VideoFileList> files) mutable {
            if (!self)
                return;
            if (!files) {
                if (page)
                    page->update([](DetectionState& s) { s.isDetecting = false; });
                if (done)
                    done(DetectionOutcome{});
                return;
            }
            // A page closed during the rescan still gets its run, detached from the page.
            self->runEngine(page.data(), control, key, mode, std::move(*files), std::move(done));
        });
}

void DetectionOrchestrator::runEngine(DetectionState* state, std::shared_ptr<RunControl> control,
                                      const QString& key, DuplicateMode mode, VideoFileList files, Done done)
{
    const QString directory = m_scan.state().directory.value_or(QString()).trimmed();
    if (!directory.isEmpty())
        files = finishingFilter(files, directory);
    if (files.isEmpty() || m_shutDown) {
        if (state)
            state->update([](DetectionState& s) { s.isDetecting = false; });
        if (done)
            done(DetectionOutcome{});
        return;
    }

    const std::shared_ptr<const DetectionEngine> engine = m_engines.value(int(mode));
    const AppSettings settings = m_settings();
    // Files the scan could not examine are missing from every method's results alike.
    const qint64 leftOutByScan = m_scan.state().unreadableFiles;
    if (state)
        state->update([&](DetectionState& s) {
            s.unexaminedCount = leftOutByScan;
            if (engine)
                engine->initialiseProgress(s, files, settings);
            else
                s.totalCount = files.size();
        });

    // A page that is already gone gets a link nobody points at: every update is dropped.
    std::shared_ptr<PageLink> page = state ? state->link() : std::make_shared<PageLink>();
    EngineRun run(settings, m_cache, m_processorCount, control, page, *m_mailbox, m_droppedUpdates);
    const std::optional<CacheFamily> family = engine ? engine->cacheFamily() : std::nullopt;

    m_runs.push_back(Run{control, {}});
    const auto slot = std::prev(m_runs.end());
    AnalysisCache* cache = &m_cache;
    // Read here, where the settings store lives; the run thread measures below it.
    const QString cacheRoot = family ? m_cache.wholeCacheRoot() : QString();
    ThreadMailbox* mailbox = m_mailbox;
    // done is copied, not moved: it is still needed here if the thread cannot be started.
    const DetectionMethod* method = m_methods ? m_methods->find(mode) : nullptr;
    const QString label = method ? methodLabel(*method, true) : duplicateModeName(mode);
    const bool marksCopies = method ? method->marksCopies : true;
    MediaFactsStore* media = m_media;
    const int niceness = m_runNiceness;
    const NotDuplicateStore* dismissals = m_dismissals;
    auto body = [this, slot, engine, label, run, files = std::move(files), family, cache, cacheRoot, mailbox,
                 page, key, done, marksCopies, media, niceness, dismissals]() mutable {
        lowerThisThreadPriority(niceness);
        DetectionOutcome outcome;
        outcome.engineRan = true;
        const auto started = std::chrono::steady_clock::now();
        try {
            if (!engine)
                throw VizeruError(QStringLiteral("%1 is not available yet").arg(label));
            engine->run(run, files);
            outcome.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - started);
            settleGroups(run, page, *mailbox, media, dismissals, marksCopies);
        } catch (const std::exception& e) {
            outcome.error = exceptionText(e);
        } catch (...) {
            outcome.error = unknownErrorText();
        }
        // Both walks can take seconds on a large cache: they stay on this thread.
        const qint64 familyBytes = family ? cache->familyByteTotal(*family) : 0;
        const qint64 wholeBytes = family ? AnalysisCache::treeSize(cacheRoot) : 0;
        // Everything the engine posted is ahead of this in the mailbox.
        mailbox->post([this, slot, page, key, family, familyBytes, wholeBytes, outcome = std::move(outcome),
                       done = std::move(done)] {
            finishRun(slot, page, key, family, familyBytes, wholeBytes, outcome, done);
        });
    };
    try {
        slot->thread = std::thread(std::move(body));
    } catch (const std::system_error& e) {
        m_runs.erase(slot);
        DetectionOutcome outcome;
        outcome.error = exceptionText(e);
        finishRun(m_runs.end(), page, key, family, 0, 0, outcome, done);
    }
}

void DetectionOrchestrator::finishRun(std::list<Run>::iterator run, const std::shared_ptr<PageLink>& page,
                                      const QString& key, std::optional<CacheFamily> family,
                                      qint64 familyBytes, qint64 wholeBytes, const DetectionOutcome& outcome,
                                      const Done& done)
{
    if (DetectionState* state = page->state) {
        if (outcome.error)
            state->showMessage(QStringLiteral("Error: ") + *outcome.error, 4000);
        state->update([&](DetectionState& s) {
            s.elapsed = outcome.elapsed;
            if (family) {
                s.cacheFigures.setFamily(*family, familyBytes);
                s.cacheFigures.whole = wholeBytes;
            }
            s.isDetecting = false;
            s.saveResults(key);
        });
    }
    if (family && outcome.engineRan)
        emit cacheMeasured(*family, familyBytes, wholeBytes);
    if (run != m_runs.end()) {
        // The thread has posted this as its last act; joining only waits for it to unwind.
        if (run->thread.joinable())
            run->thread.join();
        m_runs.erase(run);
    }
    if (done)
        done(outcome);
}

} // namespace vizeru
