/*
 * Turns video hashes into matched pairs by running an outside query program and checking what it
 * reports. queryMatches keeps the usable hashes and calls queryOnce until a round succeeds,
 * dropping the hashes a failed round names. Within a round, batches of needles go out as list
 * files, the output is parsed back to known paths, and pairs pass a duration gate. Only after the
 * last batch are the pairs checked against their frame sequences and then limited per video. The
 * hashes are addressed by position, so their list must not change during a round.
 */
#include "perception/VisualQuery.h"

#include "common/AtomicFile.h"
#include "common/VizeruError.h"
#include "perception/VisualTools.h"

#include "FrameSequence.h"
#include "SequenceMatch.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace vizeru {

QString thresholdText(double value)
{
    // NaN has to be caught first: it fails the size comparison below and would otherwise reach the
    // general formatting.
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::fabs(value) >= 1e21) {
        char buffer[64];
        // to_chars writes no terminating zero, so the length comes from the end pointer it
        // returns. Without a format argument it picks the shortest text that reads back as the
        // same double.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        return QString::fromLatin1(buffer, int(end - buffer));
    }
    return QString::number(value, 'f', 6);
}

bool durationsCompatible(const std::optional<qint64>& aMs, const std::optional<qint64>& bMs,
                         double tolerancePct, double toleranceSec)
{
    if (!aMs || !bMs || *aMs <= 0 || *bMs <= 0)
        return true;
    const double a = double(*aMs) / 1000.0;
    const double b = double(*bMs) / 1000.0;
    // Taking the share of the longer video makes the test symmetric. With 0.2 and 5 s, 100 s and
    // 122 s pass because 22 is within 24.4; 10 s and 14 s pass through the 5 s floor, as 20% would
    // allow only 2.8.
    return std::fabs(a - b) <= std::max(toleranceSec, tolerancePct * std::max(a, b));
}

namespace {

std::optional<qint64> durationOf(const TmkPdqfHashResult& h)
{
    // No metadata and no duration give the same empty result, which durationsCompatible lets
    // through.
    return h.metadata ? h.metadata->durationMs : std::nullopt;
}

// A score is a real number: toDouble also takes "nan" and "inf", which would leave the order of
// a video's matches undefined.
std::optional<double> number(const QString& token)
{
    bool ok = false;
    const double v = token.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

QString unquoted(const QString& s)
{
    // Both ends must carry the same mark, and one layer at most is removed. The length test keeps
    // a lone quote character from counting as both its own start and end.
    for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')})
        if (s.size() >= 2 && s.front() == quote && s.back() == quote)
            return s.mid(1, s.size() - 2);
    return s;
}

} // namespace

QList<TmkPdqfHashResult> haystackFor(const QList<TmkPdqfHashResult>& needles,
                                     const QList<TmkPdqfHashResult>& hashes, double tolerancePct,
                                     double toleranceSec)
{
    // Comparing sizes is enough only because needles is a slice of hashes; a needle list from
    // elsewhere could have the same size by chance.
    if (needles.size() == hashes.size())
        return hashes;
    QList<TmkPdqfHashResult> out;
    for (const TmkPdqfHashResult& candidate : hashes) {
        const auto d = durationOf(candidate);
        // Candidates that suit a single needle are let in for the whole batch, so the result still
        // holds pairs that are too far apart. queryOnce therefore tests each reported pair again.
        const bool any = std::any_of(needles.begin(), needles.end(), [&](const TmkPdqfHashResult& n) {
            return durationsCompatible(durationOf(n), d, tolerancePct, toleranceSec);
        });
        if (any)
            out.append(candidate);
    }
    return out;
}

// Lines that do not fit the pattern are skipped without an error, so other text a program prints
// between its results does no harm. The paths returned are the values of known, not the text of
// the line, so callers can look them up directly.
QList<QueryLine> parseQueryOutput(const QString& text, const QHash<QString, QString>& known)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QList<QueryLine> out;
    for (const QString& raw : text.split(lineBreak)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QStringList tokens = line.split(blanks, Qt::SkipEmptyParts);
        if (tokens.size() < 3)
            continue;
        const auto x = number(tokens[0]);
        if (!x)
            continue;
        QueryLine parsed;
        qsizetype firstPath = 1;
        // A single score stands for both. A second number is looked for only from four tokens up,
        // because with three the last two are needed as paths.
        parsed.c1 = parsed.c2 = *x;
        if (tokens.size() >= 4) {
            if (const auto y = number(tokens[1])) {
                parsed.c2 = *y;
                firstPath = 2;
            }
        }
        const QStringList paths = tokens.mid(firstPath);
        if (paths.size() < 2)
            continue;
        // Paths may hold spaces, so each split point is tried until both halves are known. For
        // "0.91 0.88 /v/a b.tmk /v/c.tmk" the path tokens are "/v/a", "b.tmk" and "/v/c.tmk"; the
        // split after the first fails, and the split after the second gives "/v/a b.tmk" and
        // "/v/c.tmk".
        for (qsizetype j = 1; j < paths.size(); ++j) {
            const QString left = absoluteNormalPath(unquoted(paths.mid(0, j).join(QLatin1Char(' '))));
            const QString right = absoluteNormalPath(unquoted(paths.mid(j).join(QLatin1Char(' '))));
            const auto a = known.constFind(left);
            const auto b = known.constFind(right);
            if (a != known.constEnd() && b != known.constEnd()) {
                parsed.first = *a;
                parsed.second = *b;
                out.append(parsed);
                break;
            }
        }
    }
    return out;
}

// Counts by pathA only, so a video can still turn up as pathB in more than n pairs. With n = 1 and
// the pairs A-B 0.9, A-C 0.8 and B-C 0.95, A keeps A-B, B keeps B-C, and A-C is dropped. An n of 0
// would keep nothing, which is why the caller skips the call in that case.
QList<VisualMatch> limitPerVideo(const QList<VisualMatch>& matches, int n)
{
    QHash<QString, qsizetype> groupOf;
    QList<QList<qsizetype>> groups;
    for (qsizetype i = 0; i < matches.size(); ++i) {
        auto it = groupOf.constFind(matches[i].pathA);
        if (it == groupOf.constEnd()) {
            it = groupOf.insert(matches[i].pathA, groups.size());
            groups.append(QList<qsizetype>());
        }
        groups[*it].append(i);
    }
    QSet<QString> kept;
    for (QList<qsizetype>& g : groups) {
        // Positions are sorted, not the matches, so the incoming order is still there for the
        // result. The stable sort lets the earlier pair win when scores are equal.
        std::stable_sort(g.begin(), g.end(),
                         [&](qsizetype a, qsizetype b) { return matches[a].c2 > matches[b].c2; });
        for (qsizetype k = 0; k < g.size() && k < n; ++k)
            kept.insert(pairKey(matches[g[k]].pathA, matches[g[k]].pathB));
    }
    QList<VisualMatch> out;
    for (const VisualMatch& m : matches)
        if (kept.contains(pairKey(m.pathA, m.pathB)))
            out.append(m);
    return out;
}

namespace {

QString listFile(const QString& folder, const char* prefix, qsizetype batchStart)
{
    return folder + QLatin1Char('/') + QLatin1String(prefix) +
           QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('_') +
           QString::number(batchStart) + QStringLiteral(".txt");
}

void writeList(const QString& file, const QList<TmkPdqfHashResult>& hashes)
{
    QByteArray content;
    for (const TmkPdqfHashResult& h : hashes)
        content += h.tmkPath.toUtf8() + '\n';
    if (auto error = writeFileAtomically(file, content))
        throw VizeruError(QStringLiteral("Could not write %1: %2").arg(file, *error));
}

bool isFaissProgram(const QString& program)
{
    // hashQueryPath may return the plain program even when FAISS was preferred, so the answer has
    // to come from the program path and not from the option.
    return program.toLower().contains(QLatin1String("hash-query-faiss"));
}

// Both list files go on every way out of a batch.
struct BatchFiles
{
    QString needles;
    QString haystack;
    ~BatchFiles()
    {
        // An empty name means that list was never started.
        if (!needles.isEmpty())
            QFile::remove(needles);
        if (!haystack.isEmpty())
            QFile::remove(haystack);
    }
};

} // namespace

namespace {

// Reads a hash's frame sequence once per run; a damaged one is deleted.
class SequenceCache
{
public:
    // Gives null when the sequence could not be read. The null is stored too, so a bad file is
    // tried only once. The pointer belongs to the cache and is valid for as long as the cache
    // lives.
    const tmk::FrameSequence* of(const TmkPdqfHashResult& h)
    {
        auto it = m_read.find(h.tmkPath);
        if (it == m_read.end()) {
            const QString path = sequencePathFor(h.tmkPath);
            std::shared_ptr<const tmk::FrameSequence> s;
            try {
                s = std::make_shared<const tmk::FrameSequence>(
                    tmk::readSequence(QFile::encodeName(path).toStdString()));
            } catch (const tmk::TmkError&) {
                QFile::remove(path); // the next run sees the hash incomplete and makes it again
            }
            it = m_read.insert(h.tmkPath, std::move(s));
        }
        return it->get();
    }

private:
    QHash<QString, std::shared_ptr<const tmk::FrameSequence>> m_read;
};

std::optional<PairAgreement> agreementOf(const tmk::FrameSequence& a, const tmk::FrameSequence& b,
                                         bool tryMirrored)
{
    tmk::SequenceMatchOptions o;
    o.tryMirrored = tryMirrored;
    // The speeds that would turn one length into the other: a copy played faster or slower,
    // within what the duration gate let through.
    const double ratio = a.size() > 0 ? double(b.size()) / double(a.size()) : 1.0;
    // The range always includes normal speed and stays within half and double. For 100 frames
    // against 80 the ratio is 0.8, giving 0.8 to 1.0; for 100 against 150 it gives 1.0 to 1.5. An
    // empty first sequence uses ratio 1, which avoids a division by zero.
    o.minSpeed = std::clamp(std::min(1.0, ratio), 0.5, 1.0);
    o.maxSpeed = std::clamp(std::max(1.0, ratio), 1.0, 2.0);
    const tmk::SequenceMatch m = tmk::matchSequences(a, b, o);
    if (!m.accepted)
        return std::nullopt;
    return PairAgreement{m.aFrom, m.aTo, m.bFrom, m.bTo, m.offset, m.mirrored};
}

} // namespace

std::optional<PairAgreement> verifyPair(const TmkPdqfHashResult& a, const TmkPdqfHashResult& b,
                                        bool tryMirrored, bool& unverified)
{
    SequenceCache sequences;
    // Both sequences are read before either is tested, so two damaged files are both deleted in
    // one call. An empty result has two meanings, and only unverified tells them apart.
    const tmk::FrameSequence* sa = sequences.of(a);
    const tmk::FrameSequence* sb = sequences.of(b);
    unverified = !sa || !sb;
    return unverified ? std::nullopt : agreementOf(*sa, *sb, tryMirrored);
}

namespace {

// A query program's failure, with the run's hash files its message names.
struct QueryFailure
{
    QString message;
    QList<qsizetype> named; // positions in the hashes
};

// One full pass over all batches. On a failed program run it fills failure and returns an empty
// list, so the caller must look at failure before trusting an empty result.
QList<VisualMatch> queryOnce(VisualTools& tools, AnalysisCache& cache, const QList<TmkPdqfHashResult>& hashes,
                             const VisualQueryOptions& options, const std::function<void(bool)>& onFaissState,
                             std::optional<bool>& lastFlag, std::optional<QueryFailure>& failure)
{
    // Two lookups work in sequence: known leads from the normalised path in the output to the
    // run's own form, and byTmk from that form to the position in hashes.
    QHash<QString, qsizetype> byTmk;
    QHash<QString, QString> known;
    for (qsizetype i = 0; i < hashes.size(); ++i) {
        byTmk.insert(hashes[i].tmkPath, i);
        known.insert(absoluteNormalPath(hashes[i].tmkPath), hashes[i].tmkPath);
    }
    const QStringList thresholds{QStringLiteral("--c1"), thresholdText(options.c1), QStringLiteral("--c2"),
                                 thresholdText(options.c2)};
    const QString scratch = tmkScratchFolder(cache);

    PairMap<VisualMatch> stored;
    // mid stops at the end of the list, so the last batch may be short: 450 hashes give batches of
    // 200, 200 and 50.
    for (qsizetype start = 0; start < hashes.size(); start += kQueryBatchSize) {
        const QList<TmkPdqfHashResult> needles = hashes.mid(start, kQueryBatchSize);
        const QList<TmkPdqfHashResult> haystack =
            haystackFor(needles, hashes, options.tolerancePct, options.toleranceSec);
        if (haystack.isEmpty())
            continue;
        // Each name is stored before its file is written, so the destructor also cleans up when
        // writing or running throws.
        BatchFiles files;
        files.needles = listFile(scratch, "needles_", start);
        writeList(files.needles, needles);
        files.haystack = listFile(scratch, "haystack_", start);
        writeList(files.haystack, haystack);

        const QStringList arguments = thresholds + QStringList{files.needles, files.haystack};
        QString program = tools.hashQueryPath(options.preferFaiss);
        bool faiss = isFaissProgram(program);
        ToolOutcome outcome = tools.run(program, arguments, options.timeLimit, options.cancel);
        // The FAISS program refuses sets that are too small for its index. The same lists then go
        // to the plain program, for this batch only; the next batch asks for the preferred program
        // again.
        if (faiss && outcome.exitCode != 0 &&
            outcome.err.toLower().contains(QLatin1String("below minimum size for faiss"))) {
            program = tools.hashQueryPath(false);
            outcome = tools.run(program, arguments, options.timeLimit, options.cancel);
            faiss = false;
        }
        // An unset lastFlag differs from both true and false, so the first batch always reports.
        // The flag belongs to queryMatches, so a new round does not repeat an unchanged state.
        if (lastFlag != faiss) {
            lastFlag = faiss;
            onFaissState(faiss);
        }
        if (outcome.exitCode != 0) {
            // Names are collected only for a positive exit code. A run ended by the time limit or
            // by cancel gives -1 and blames no file, so queryMatches throws instead of deleting
            // hashes.
            QueryFailure f{QStringLiteral("tmk-query failed (exit %1): %2")
                               .arg(outcome.exitCode)
                               .arg(outcome.err.trimmed()),
                           {}};
            // The programs name an unreadable file by its path as listed.
            for (qsizetype i = 0; i < hashes.size(); ++i)
                if (outcome.exitCode > 0 && outcome.err.contains(hashes[i].tmkPath))
                    f.named.append(i);
            failure = std::move(f);
            return {};
        }

        for (const QueryLine& line : parseQueryOutput(outcome.out, known)) {
            // Needles are part of the haystack as well, so a hash can be reported as matching
            // itself.
            if (line.first == line.second)
                continue;
            const auto a = byTmk.constFind(line.first);
            const auto b = byTmk.constFind(line.second);
            if (a == byTmk.constEnd() || b == byTmk.constEnd())
                continue;
            const TmkPdqfHashResult& ha = hashes[*a];
            const TmkPdqfHashResult& hb = hashes[*b];
            // The haystack fits the batch, not each needle. With needles of 10 s and 600 s, a 590
            // s video is let in for the second, and a match with the first has to be dropped here.
            if (!durationsCompatible(durationOf(ha), durationOf(hb), options.tolerancePct,
                                     options.toleranceSec))
                continue;
            const QString key = pairKey(ha.videoPath, hb.videoPath);
            // The same pair can be reported more than once, for instance by two batches. Only a
            // higher c2 replaces the stored match; a tie keeps the earlier one.
            if (const VisualMatch* earlier = stored.find(key); earlier && earlier->c2 >= line.c2)
                continue;
            stored.put(key, VisualMatch{ha.videoPath, hb.videoPath, line.c1, line.c2, std::nullopt});
        }
    }
    QList<VisualMatch> matches = stored.inOrder();
    if (options.verify) {
        // Only the sequences of candidate pairs are read, each once.
        QHash<QString, qsizetype> byVideo;
        for (qsizetype i = 0; i < hashes.size(); ++i)
            byVideo.insert(hashes[i].videoPath, i);
        SequenceCache sequences;
        QList<VisualMatch> verified;
        for (VisualMatch& m : matches) {
            // value() would answer 0 for an unknown path and so pick the wrong hash, but both
            // paths of a match were copied from entries of hashes.
            const tmk::FrameSequence* a = sequences.of(hashes[byVideo.value(m.pathA)]);
            const tmk::FrameSequence* b = sequences.of(hashes[byVideo.value(m.pathB)]);
            // Only a pair whose sequences were both read can be rejected. If one is unreadable,
            // the match stays with an empty agreement.
            if (a && b) {
                m.agreement = agreementOf(*a, *b, options.tryMirrored);
                if (!m.agreement)
                    continue;
            }
            verified.append(std::move(m));
        }
        matches = std::move(verified);
    }
    // The limit comes after the check, so rejected pairs do not use up a video's places.
    if (options.maxPerVideo > 0)
        matches = limitPerVideo(matches, options.maxPerVideo);
    return matches;
}

} // namespace

QList<VisualMatch> queryMatches(VisualTools& tools, AnalysisCache& cache, const QList<TmkPdqfHashResult>& all,
                                const VisualQueryOptions& options,
                                const std::function<void(bool)>& onFaissState)
{
    QList<TmkPdqfHashResult> hashes;
    for (const TmkPdqfHashResult& h : all)
        if (h.status == TmkPdqfHashStatus::ok)
            hashes.append(h);
    std::optional<bool> lastFlag;
    for (;;) {
        // Also ends the loop when dropping damaged hashes has left too few to form a pair.
        if (hashes.size() < 2)
            return {};
        tools.checkQueryTool(options.preferFaiss);
        std::optional<QueryFailure> failure;
        QList<VisualMatch> matches =
            queryOnce(tools, cache, hashes, options, onFaissState, lastFlag, failure);
        if (!failure)
            return matches;
        if (failure->named.isEmpty())
            throw VizeruError(failure->message);
        // Each round drops at least one file, so one bad file costs one more round.
        for (auto it = failure->named.crbegin(); it != failure->named.crend(); ++it) {
            // Goes from the highest position down, because removing an entry shifts those behind
            // it: with 2 and 5 named, taking 5 first leaves 2 valid. The hash is taken out by
            // value, so it can still be passed on after its files are forgotten.
            const TmkPdqfHashResult dropped = hashes.takeAt(*it);
            forgetTmkHash(dropped);
            if (options.onDamaged)
                options.onDamaged(dropped);
        }
    }
}

} // namespace vizeru
