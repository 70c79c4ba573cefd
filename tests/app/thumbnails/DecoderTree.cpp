/*
 * Sets up a temporary tools folder whose decoder is a shell script that logs its arguments and
 * then runs the real ffmpeg, so tests can count decoder runs and still get real frames. The log
 * file is the only record: the counting methods read it afresh on each call. The clip makers call
 * ffmpeg directly and so leave no line in it.
 */
#include "DecoderTree.h"

#include "TestEnv.h"
#include "tools/ToolLocator.h"
#include "tools/ToolRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <gtest/gtest.h>

namespace vizeru::test {

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; with a missing
// program the caller goes on with an empty path.
QString realProgram(const char* name)
{
    const QString path = QStandardPaths::findExecutable(QLatin1String(name));
    EXPECT_FALSE(path.isEmpty()) << name << " is not installed";
    return path;
}

} // namespace

DecoderTree::DecoderTree(bool gated)
{
    const QString folder = m_dir.path() + QStringLiteral("/tools/media/") + toolPlatformFolder() +
                           QLatin1Char('/') + hostArchitecture();
    QDir().mkpath(folder);
    EXPECT_TRUE(QFile::link(realProgram("ffprobe"), folder + QStringLiteral("/media-info")));
    // "$*" joins the arguments with spaces, so the log does not show where one ends, and an
    // argument containing a newline spreads over several entries.
    QByteArray script =
        "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(m_dir.path()) + "/runs.log'\n";
    // The wait comes after the log line, so a run that is being held already counts.
    if (gated)
        script += "while [ ! -e '" + QFile::encodeName(m_dir.path()) + "/gate' ]; do sleep 0.02; done\n";
    // exec puts ffmpeg in the shell's own process, so its exit status, and a signal sent to the
    // script, are ffmpeg's. "$@" keeps the arguments apart, as paths with spaces need.
    script += "exec '" + QFile::encodeName(realProgram("ffmpeg")) + "' \"$@\"\n";
    const QString decoder = folder + QStringLiteral("/media-proc");
    writeFile(decoder, script);
    QFile::setPermissions(decoder, QFile::permissions(decoder) | QFileDevice::ExeOwner);
}

QStringList DecoderTree::runArguments() const
{
    QFile log(m_dir.path() + QStringLiteral("/runs.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int DecoderTree::decoderRuns() const
{
    return int(runArguments().size());
}

// Matches whole paths only. For /v/a in "-i /v/a.mp4 -i /v/a" the first hit is followed by a dot
// and is skipped; the second ends the text and counts.
bool DecoderTree::names(const QString& arguments, const QString& path)
{
    const QString input = QStringLiteral("-i ") + path;
    for (qsizetype at = arguments.indexOf(input); at >= 0; at = arguments.indexOf(input, at + 1)) {
        const qsizetype end = at + input.size();
        if (end == arguments.size() || arguments.at(end) == QLatin1Char(' '))
            return true;
    }
    return false;
}

int DecoderTree::runsNaming(const QString& path, bool framesOnly) const
{
    const QStringList runs = runArguments();
    return int(std::count_if(runs.begin(), runs.end(), [&](const QString& run) {
        return names(run, path) && (!framesOnly || run.contains(QStringLiteral("-frames:v")));
    }));
}

void DecoderTree::openGate()
{
    writeFile(m_dir.path() + QStringLiteral("/gate"), "");
}

void makeColourClip(const QString& path, double seconds)
{
    const ToolRunResult run =
        runToolSync(realProgram("ffmpeg"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=blue:s=320x180:r=25:d=%1").arg(seconds), QStringLiteral("-vf"),
                     QStringLiteral("drawbox=x=0:y=0:w=iw:h=ih:color=red:t=fill:enable='gte(t,0.5)'"),
                     QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                     QStringLiteral("yuv420p"), path});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr.toStdString();
}

void makeSoundOnlyClip(const QString& path)
{
    const ToolRunResult run = runToolSync(
        realProgram("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("anullsrc=r=8000:cl=mono"),
         QStringLiteral("-t"), QStringLiteral("3"), QStringLiteral("-c:a"), QStringLiteral("aac"), path});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr.toStdString();
}

} // namespace vizeru::test
