#pragma once

#include <QString>
#include <QStringList>

namespace vizeru::test {

// Two unrelated sound tracks with changing pitch and rhythm, as ffmpeg lavfi sources of the
// given length; fingerprints of real music behave alike (few repeated values).
QString toneTrackA(int seconds);
QString toneTrackB(int seconds);

// A third unrelated track (changing pitch and rhythm), and silence, as lavfi sources.
QString shiftedTrack(int seconds);
QString silence(int seconds);

// Runs the real ffmpeg with the arguments (after "-v error -y"); fails the test on error.
void ffmpeg(const QStringList& arguments);

// A small video stream with the audio source muxed in (aac at the bitrate), or none.
void makeClip(const QString& path, const QString& audioSource, int seconds,
              const QString& audioBitrate = QStringLiteral("128k"));
// A clip of the given length whose sound is the sources one after the other.
void concatClip(const QString& path, const QStringList& audioSources, int seconds);
void makeSilentClip(const QString& path, int seconds);
void makeVideoOnlyClip(const QString& path, int seconds);

} // namespace vizeru::test
