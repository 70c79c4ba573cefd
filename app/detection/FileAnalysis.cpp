/*
 * Deals with files that an analysis could not examine: adds them to the page, or fails the run
 * when nothing was analysed.
 */
#include "detection/FileAnalysis.h"

#include "common/LocalText.h"

namespace vizeru {

void recordUnexamined(const EngineRun& run, const QList<UnexaminedFile>& files)
{
    if (files.isEmpty())
        return;
    // The list is captured by value because the edit runs later on another thread. Count and list
    // grow in one update.
    run.update([files](DetectionState& s) {
        s.unexaminedCount += files.size();
        s.unexamined.append(files);
    });
}

void requireSomeAnalysed(const EngineRun& run, qint64 analysed, const QList<UnexaminedFile>& unexamined)
{
    // Nothing analysed and nothing failed is no error: the list was empty or a stop came first.
    if (analysed > 0 || unexamined.isEmpty())
        return;
    // Not "no duplicates": nothing was compared at all.
    throw VizeruError(LocalText(run.settings().isEnglish())
                          .translate("vizeru::FileAnalysis", "None of the %1 files could be examined. %2")
                          .arg(unexamined.size())
                          .arg(unexamined.first().reason));
}

} // namespace vizeru
