#include "detection/HashMatchEngine.h"

#include "common/Log.h"
#include "detection/FileAnalysis.h"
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
    waiting,   // not yet examined (or skipped after a stop)
    needSmall, // no cached digest, small enough to be hashed whole at once
    needEdge,  // no cached digest, large enough for the edge comparison
    needWhole,
    settled // digest known, or known not to be needed or obtainable; counted
};

// Cache records are a few hundred bytes each: on a cold disk reading them waits on latency, not
// on the processors or the disk's bandwidth, so many more are read at once than files hashed.
constexpr int kCacheLookupPermits = 16;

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
    std::vector<char> edgeFromCache(candidates.size(), 0); // char, not bool: written from many threads
    std::vector<Step> steps(candidates.size(), Step::waiting);
    std::exception_ptr failure;
    const std::atomic_bool* abandon = &run.abandonFlag();
    std::vector<char> unreadable(candidates.size(), 0); // char, not bool: written from many threads
    std::atomic_bool notCached{false};

    auto stampOf = [](const VideoFile& f) { return FileStamp{f.size, f.modifiedMs()}; };
    auto settle = [&](std::size_t i) {
        steps[i] = Step::settled;
        processed.add();
    };
    // The cache only saves work: a record that cannot be written costs a log line and the
    // page's notice, never the run.
    auto store = [&](std::size_t i, const HashRecord& record) {
        const VideoFile& f = *candidates[i].file;
        try {
            writeHashRecord(cache, f.path, f.size, f.modifiedMs(), record);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Result could not be cached: ") + QString::fromUtf8(e.what()));
            notCached.store(true);
        }
    };
    auto hashWhole = [&](std::size_t i) {
        const VideoFile& f = *candidates[i].file;
        // Nothing when the file no longer matches its listing or changed while it was read:
        // such a digest describes other content than the size and time it would be keyed by.
        digests[i] = computeFileSha256(f.path, abandon, stampOf(f));
        if (!abandon->load()) {
            if (digests[i])
                store(i, HashRecord{digests[i], edges[i]});
            else
                unreadable[i] = 1;
        }
        settle(i);
    };

    // 2. Cached records; then small files are hashed whole at once (their edges are the whole).
    WorkGate lookups(kCacheLookupPermits);
    runPhase(
        lookups, candidates.size(),
        [&](std::size_t i) {
            if (run.stopRequested())
                return;
            const VideoFile& f = *candidates[i].file;
            const std::optional<HashRecord> record = readHashRecord(cache, f.path, f.size, f.modifiedMs());
            if (record && record->digest) {
                digests[i] = record->digest;
                edges[i] = record->edge;
                settle(i);
            } else if (f.size <= 2 * kEdgeBytes) {
                steps[i] = Step::needSmall;
            } else {
                // An edge-only record is an earlier run's pre-check: nothing to read again.
                if (record && record->edge) {
                    edges[i] = record->edge;
                    edgeFromCache[i] = 1;
                }
                steps[i] = Step::needEdge;
            }
        },
        failure);
    std::vector<std::size_t> smallWork;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (steps[i] == Step::needSmall)
            smallWork.push_back(i);
    runPhase(
        gate, smallWork.size(),
        [&](std::size_t k) {
            if (!run.stopRequested())
                hashWhole(smallWork[k]);
        },
        failure);

    // 3. Edge digests still unknown, of the uncached files and of the cached files sharing
    // their size.
    std::vector<std::size_t> edgeWork;
    for (const QList<qsizetype>& bucket : std::as_const(buckets)) {
        const bool anyUncached = std::any_of(bucket.begin(), bucket.end(),
                                             [&](qsizetype i) { return steps[i] == Step::needEdge; });
        if (!anyUncached)
            continue;
        for (qsizetype i : bucket)
            if (!edges[i] && (steps[i] == Step::needEdge || (steps[i] == Step::settled && digests[i])))
                edgeWork.push_back(std::size_t(i));
    }
    runPhase(
        gate, edgeWork.size(),
        [&](std::size_t k) {
            const std::size_t i = edgeWork[k];
            if (run.stopRequested())
                return;
            const VideoFile& f = *candidates[i].file;
            edges[i] = computeEdgeDigest(f.path, f.size, stampOf(f));
            if (steps[i] == Step::needEdge && !edges[i]) {
                unreadable[i] = 1; // unreadable, or changed since it was listed: no digest
                settle(i);
            }
        },
        failure);

    // 4. Uncached files whose edges match another file of their size are hashed whole; the
    // others are settled without a digest, and that outcome is cached for the next run.
    std::vector<std::size_t> wholeWork;
    std::vector<std::size_t> edgeRecords;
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
                    if (!edgeFromCache[i])
                        edgeRecords.push_back(std::size_t(i));
                    settle(std::size_t(i));
                }
            }
        }
    }
    runPhase(
        gate, edgeRecords.size(),
        [&](std::size_t k) {
            if (!run.stopRequested())
                store(edgeRecords[k], HashRecord{std::nullopt, edges[edgeRecords[k]]});
        },
        failure);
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

    QList<UnexaminedFile> unexamined;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (unreadable[i])
            unexamined.append({candidates[i].file->path,
                               QStringLiteral("could not be read, or changed while it was read")});
    recordUnexamined(run, unexamined);
    if (notCached.load())
        run.showNotice(DetectionNotice::resultsNotCached);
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
            byDigest.last().contentDigest = *digests[i];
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
