#pragma once

#include "common/VizeruError.h"
#include "detection/EngineRun.h"
#include "detection/WorkGate.h"
#include "scan/VideoFile.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace vizeru {

// What analysing one file gave: a result (a definitive one; it may still say "no audio"), or
// why the file could not be examined.
template <class Result> struct FileAnalysis
{
    std::optional<Result> result;
    QString failure; // when there is no result
    bool fromCache = false;
};

template <class Result> struct AnalysedFiles
{
    // By position in the list given; empty where the file failed or a stop came first.
    std::vector<std::optional<Result>> results;
    QList<UnexaminedFile> unexamined; // in list order
    qint64 analysed = 0;
};

// The per-file step every analysing method shares. Runs analyse(file) for each file of the
// list through the gate, then each(analysis) on the same worker (for progress). Results keep
// the list's order whatever order the files finish in. An exception from analyse is that
// file's failure, never the run's; a stop leaves the files not yet started neither analysed
// nor failed, and a file cut short by the owner's shutdown counts as neither.
template <class Result, class Analyse, class Each>
AnalysedFiles<Result> analyseFiles(const EngineRun& run, WorkGate& gate, const VideoFileList& files,
                                   Analyse&& analyse, Each&& each)
{
    const std::size_t n = std::size_t(files.size());
    AnalysedFiles<Result> out;
    out.results.resize(n);
    std::vector<std::optional<QString>> failures(n);
    runGatedTasks(gate, n, [&](std::size_t i) {
        if (run.stopRequested())
            return;
        FileAnalysis<Result> a;
        try {
            a = analyse(files[qsizetype(i)]);
        } catch (const std::exception& e) {
            a = {};
            a.failure = exceptionText(e);
        } catch (...) {
            a = {};
            a.failure = unknownErrorText();
        }
        if (run.abandonFlag().load())
            return;
        each(std::as_const(a));
        if (a.result)
            out.results[i] = std::move(a.result);
        else
            failures[i] = a.failure.isEmpty() ? unknownErrorText() : a.failure;
    });
    for (std::size_t i = 0; i < n; ++i) {
        if (out.results[i])
            ++out.analysed;
        else if (failures[i])
            out.unexamined.append({files[qsizetype(i)].path, *failures[i]});
    }
    return out;
}

// Adds the files to the page's unexamined ones: counted, and listed with their reasons.
void recordUnexamined(const EngineRun& run, const QList<UnexaminedFile>& files);

// A run that was given files and could analyse none of them has failed: throws, naming how
// many and the first reason. Otherwise does nothing.
void requireSomeAnalysed(const EngineRun& run, qint64 analysed, const QList<UnexaminedFile>& unexamined);

} // namespace vizeru
