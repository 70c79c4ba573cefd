#include "detection/HashMatchEngine.h"

#include "detection/FileSha256.h"
#include "detection/ProgressCounter.h"
#include "detection/SizeMatchEngine.h"
#include "detection/WorkGate.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace vizeru {

namespace {

enum class Step : char
{
    waiting,  // not yet examined (or skipped after a stop)
    needEdge, // no cached digest, large enough for the edge comparison
    needWhole,
    settled // digest known, or known not to be needed or obtainable; counted
};

struct Candidate
{
    const VideoFile* file;
    qsizetype bucket;
};

// Runs one phase of tasks; a failure is kept for the end of the run so that the other
// candidates still finish, as they would if every task ran to its end.
void runPhase(WorkGate& gate, std::size_t count, const std::function<void(std::size_t)>& task,
              std::exception_ptr& failure)
{
    try {
        runGatedTasks(gate, count, task);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
}

} // namespace

void runHashMatch(const EngineRun& run, const VideoFileList& videos)
{
    // 1. Size pre-filter: candidates size after size, each size's files in input order.
    std::vector<Candidate> candidates;
    QList<QList<qsizetype>> buckets; // candidate positions per size
    for (const QList<qsizetype>& bucket : sizeBuckets(videos)) {
        if (bucket.size() < 2)
            continue;
        QList<qsizetype> members;
        for (qsizetype i : bucket) {
            members.append(qsizetype(candidates.size()));
            candidates.push_back({&videos[i], buckets.size()});
        }
        buckets.append(std::move(members));
    }
    if (candidates.empty()) {
        const qint64 count = videos.size();
        run.update([count](DetectionState& s) {
            s.groups = std::make_shared<DuplicateGroupList>();
            s.processedCount = count;
        });
        return;
    }
    const qint64 total = qint64(candidates.size());
    run.update([total](DetectionState& s) {
        s.totalCount = total;
        s.processedCount = 0;
    });

    AnalysisCache& cache = run.cache();
    WorkGate gate(WorkGate::permitCount(run.processorCount(), 2));
    ProgressCounter processed(run, &DetectionState::processedCount);
    std::vector<std::optional<QString>> digests(candidates.size());
    std::vector<std::optional<QByteArray>> edges(candidates.size());
    std::vector<Step> steps(candidates.size(), Step::waiting);
    std::exception_ptr failure;
    const std::atomic_bool* abandon = &run.abandonFlag();

    auto settle = [&](std::size_t i) {
        steps[i] = Step::settled;
        processed.add();
    };
    auto hashWhole = [&](std::size_t i) {
        const VideoFile& f = *candidates[i].file;
        digests[i] = computeFileSha256(f.path, abandon);
        // Counted even when the write fails: the file was processed, and the run fails anyway.
        try {
            if (digests[i] && !abandon->load())
                writeHashEntry(cache, f.path, f.size, f.modifiedMs(), *digests[i]);
        } catch (...) {
            settle(i);
            throw;
        }
        settle(i);
    };

    // 2. Cached digests; small files are hashed whole at once (their edges are the whole).
    runPhase(
        gate, candidates.size(),
        [&](std::size_t i) {
            if (run.stopRequested())
                return;
            const VideoFile& f = *candidates[i].file;
            digests[i] = readHashEntry(cache, f.path, f.size, f.modifiedMs());
            if (digests[i])
                settle(i);
            else if (f.size <= 2 * kEdgeBytes)
                hashWhole(i);
            else
                steps[i] = Step::needEdge;
        },
        failure);

    // 3. Edge digests of the uncached files, and of the cached files sharing their size.
    std::vector<std::size_t> edgeWork;
    for (const QList<qsizetype>& bucket : std::as_const(buckets)) {
        const bool anyUncached = std::any_of(bucket.begin(), bucket.end(),
                                             [&](qsizetype i) { return steps[i] == Step::needEdge; });
        if (!anyUncached)
            continue;
        for (qsizetype i : bucket)
            if (steps[i] == Step::needEdge || (steps[i] == Step::settled && digests[i]))
                edgeWork.push_back(std::size_t(i));
    }
    runPhase(
        gate, edgeWork.size(),
        [&](std::size_t k) {
            const std::size_t i = edgeWork[k];
            if (run.stopRequested())
                return;
            edges[i] = computeEdgeDigest(candidates[i].file->path, candidates[i].file->size);
            if (steps[i] == Step::needEdge && !edges[i])
                settle(i); // unreadable: no digest
        },
        failure);

    // 4. Uncached files whose edges match another file of their size are hashed whole; the
    // others are settled without a digest.
    std::vector<std::size_t> wholeWork;
    if (!run.stopRequested()) {
        for (const QList<qsizetype>& bucket : std::as_const(buckets)) {
            QHash<QByteArray, int> edgeCount;
            for (qsizetype i : bucket)
                if (edges[i])
                    ++edgeCount[*edges[i]];
            for (qsizetype i : bucket) {
                if (steps[i] != Step::needEdge || !edges[i])
                    continue;
                if (edgeCount.value(*edges[i]) > 1) {
                    steps[i] = Step::needWhole;
                    wholeWork.push_back(std::size_t(i));
                } else {
                    settle(std::size_t(i));
                }
            }
        }
    }
    // Largest first, so that the last file to finish is a small one and no thread idles
    // while another reads a big file alone. The groups do not depend on this order.
    std::stable_sort(wholeWork.begin(), wholeWork.end(), [&](std::size_t a, std::size_t b) {
        return candidates[a].file->size > candidates[b].file->size;
    });
    runPhase(
        gate, wholeWork.size(),
        [&](std::size_t k) {
            if (run.stopRequested())
                return;
            hashWhole(wholeWork[k]);
        },
        failure);

    processed.flush();
    if (failure)
        std::rethrow_exception(failure);
    if (run.stopRequested())
        return;

    // 5. Equal digests in candidate order become groups, largest first.
    QHash<QString, qsizetype> groupOfDigest;
    DuplicateGroupList byDigest;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!digests[i])
            continue;
        auto it = groupOfDigest.constFind(*digests[i]);
        if (it == groupOfDigest.constEnd()) {
            it = groupOfDigest.insert(*digests[i], byDigest.size());
            byDigest.append(DuplicateGroup{});
            byDigest.last().fileSize = candidates[i].file->size;
        }
        byDigest[*it].files.append(*candidates[i].file);
    }
    DuplicateGroupList groups;
    for (DuplicateGroup& g : byDigest)
        if (g.files.size() >= 2)
            groups.append(std::move(g));
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return a.fileSize > b.fileSize;
    });
    if (run.stopRequested())
        return;
    run.publish(std::move(groups));
}

} // namespace vizeru
