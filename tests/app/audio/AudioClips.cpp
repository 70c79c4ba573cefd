/*
 * Makes small video clips for tests by running the real ffmpeg. The track functions only build
 * lavfi source strings; the clip functions pair such a string with a generated test picture and
 * end in ffmpeg(), which runs the command and checks its exit code. Sound and picture are
 * computed, so no media files have to be supplied.
 */
#include "AudioClips.h"

#include "tools/ToolRunner.h"

#include <gtest/gtest.h>

namespace vizeru::test {

// The second tone is switched by gt(): sin(2.1*t) is positive for about 1.5 s, then negative for
// as long. The third climbs in steps, floor(mod(t*2,5)) being 0 to 4, so 150, 200, 250, 300 and
// 350 Hz, two steps a second.
QString toneTrackA(int seconds)
{
    return QStringLiteral(
               "aevalsrc='0.4*sin(2*PI*(300+200*sin(0.7*t))*t)+0.3*sin(2*PI*(900+400*sin(1.3*t))*t)*"
               "gt(sin(2.1*t),0)+0.2*sin(2*PI*(150+50*floor(mod(t*2,5)))*t)':s=44100:d=%1")
        .arg(seconds);
}

QString toneTrackB(int seconds)
{
    return QStringLiteral(
               "aevalsrc='0.4*sin(2*PI*(500+250*sin(0.45*t))*t)+0.3*sin(2*PI*(1200+300*sin(0.9*t))*t)*"
               "gt(sin(1.7*t),0)+0.2*sin(2*PI*(220+70*floor(mod(t*3,4)))*t)':s=44100:d=%1")
        .arg(seconds);
}

QString shiftedTrack(int seconds)
{
    return QStringLiteral(
               "aevalsrc='0.4*sin(2*PI*(700+300*sin(0.33*t))*t)+0.3*sin(2*PI*(1500+500*sin(0.6*t))*t)*"
               "gt(sin(2.7*t),0)+0.2*sin(2*PI*(260+90*floor(mod(t*4,3)))*t)':s=44100:d=%1")
        .arg(seconds);
}

QString silence(int seconds)
{
    return QStringLiteral("anullsrc=r=44100:cl=mono:d=%1").arg(seconds);
}

void ffmpeg(const QStringList& arguments)
{
    const ToolRunResult r =
        runTool(QStringLiteral("ffmpeg"),
                QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments,
                std::chrono::seconds(300));
    // ASSERT_EQ leaves just this function, so a caller goes on after a failed command, with its
    // test already marked as failed.
    ASSERT_EQ(r.exitCode, 0) << r.stdErr.toStdString();
}

namespace {
QString video(int seconds)
{
    return QStringLiteral("testsrc=size=64x48:rate=5:duration=%1").arg(seconds);
}
} // namespace

void makeClip(const QString& path, const QString& audioSource, int seconds, const QString& audioBitrate)
{
    // -shortest ends the file with the shorter of picture and sound, so a source longer than the
    // clip is cut.
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), video(seconds),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), audioSource,
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"), QStringLiteral("aac"),
            QStringLiteral("-b:a"), audioBitrate, QStringLiteral("-shortest"), path});
}

void concatClip(const QString& path, const QStringList& audioSources, int seconds)
{
    // aevalsrc is mono at 44.1 kHz; anullsrc is made alike, so concat takes them as they are.
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), video(seconds)};
    QString inputs;
    for (qsizetype k = 0; k < audioSources.size(); ++k) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << audioSources[k];
        // Input 0 is the picture, so source k is input k + 1: two sources give
        // [1:a][2:a]concat=n=2:v=0:a=1[a].
        inputs += QStringLiteral("[%1:a]").arg(k + 1);
    }
    args << QStringLiteral("-filter_complex")
         << inputs + QStringLiteral("concat=n=%1:v=0:a=1[a]").arg(audioSources.size())
         << QStringLiteral("-map") << QStringLiteral("0:v") << QStringLiteral("-map") << QStringLiteral("[a]")
         << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-c:a")
         << QStringLiteral("aac") << path;
    ffmpeg(args);
}

void makeSilentClip(const QString& path, int seconds)
{
    // This anullsrc has no duration and would go on without end; -t cuts the output at the wanted
    // length.
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), video(seconds),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("anullsrc=r=44100:cl=mono"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-t"), QString::number(seconds),
            path});
}

void makeVideoOnlyClip(const QString& path, int seconds)
{
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), video(seconds),
            QStringLiteral("-an"), path});
}

} // namespace vizeru::test
