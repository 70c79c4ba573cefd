#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vizeru::test {

// A private tools tree: the real prober, and a stand-in decoder script that writes one line
// per run (its arguments) to a log and then runs the real decoder. A gated tree holds every
// decoder run until openGate(), so a test can act while a run is in progress.
class DecoderTree final
{
public:
    explicit DecoderTree(bool gated = false);

    // The search bases a ToolLocator needs to find this tree only.
    QStringList bases() const { return {m_dir.path()}; }
    int decoderRuns() const;
    // The arguments of each run, one text per run.
    QStringList runArguments() const;
    // Runs that name the file among their inputs; with framesOnly, only those that make frames
    // (not those that only open the files to read their lengths).
    int runsNaming(const QString& path, bool framesOnly = false) const;
    static bool names(const QString& arguments, const QString& path);
    void openGate();

private:
    QTemporaryDir m_dir;
};

// A clip of the given length made with the real decoder: blue for its first half second, red
// from then on, so a frame from the start and one from later differ at a glance.
void makeColourClip(const QString& path, double seconds);

// Three seconds of silence in an MP4: a file the decoder opens that has no picture.
void makeSoundOnlyClip(const QString& path);

} // namespace vizeru::test
