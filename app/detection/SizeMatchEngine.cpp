/*
 * Groups videos by exact file size and publishes the groups of two or more in a single update.
 * sizeBuckets() collects positions in one pass, and runSizeMatch() turns them into groups of files
 * and sorts those by size.
 */
#include "detection/SizeMatchEngine.h"

#include <algorithm>

namespace vizeru {

QList<QList<qsizetype>> sizeBuckets(const VideoFileList& videos)
{
    QHash<qint64, qsizetype> bucketOfSize;
    QList<QList<qsizetype>> buckets;
    for (qsizetype i = 0; i < videos.size(); ++i) {
        auto it = bucketOfSize.constFind(videos[i].size);
        if (it == bucketOfSize.constEnd()) {
            // The bucket count is read before the append, so it is the position the new bucket
            // will take. Sizes 5, 7, 5 give the buckets {0, 2} and {1}.
            it = bucketOfSize.insert(videos[i].size, buckets.size());
            buckets.append(QList<qsizetype>{});
        }
        buckets[*it].append(i);
    }
    return buckets;
}

void runSizeMatch(const EngineRun& run, const VideoFileList& videos)
{
    DuplicateGroupList groups;
    for (const QList<qsizetype>& bucket : sizeBuckets(videos)) {
        if (bucket.size() < 2)
            continue;
        DuplicateGroup group;
        group.fileSize = videos[bucket.first()].size;
        for (qsizetype i : bucket)
            group.files.append(videos[i]);
        groups.append(std::move(group));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return a.fileSize > b.fileSize;
    });
    // Equal size alone proves nothing: the method marks no file (its descriptor's marksCopies).
    auto selection = std::make_shared<PathSet>();
    // Held by pointer, so copying the update function does not copy the groups.
    auto shared = std::make_shared<DuplicateGroupList>(std::move(groups));
    const qint64 count = videos.size();
    run.update([shared, selection, count](DetectionState& s) {
        s.groups = shared;
        s.processedCount = count;
        s.deletionSelection = selection;
    });
}

} // namespace vizeru
