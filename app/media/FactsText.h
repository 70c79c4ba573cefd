#pragma once

#include "media/MediaFacts.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vizeru {

// The pieces of a file's facts as rows and reports write them, the same in both languages
// (numbers, units and codec names).
QString resolutionText(int width, int height); // "1920×1080"; empty when unknown
QString durationText(qint64 ms);               // "12:04", "1:02:03"
QString bitRateText(qint64 bitsPerSecond);     // "8.1 Mb/s", "850 kb/s"; empty for 0
QString frameRateText(double framesPerSecond); // "30 fps", "29.97 fps"; empty for 0
QString audioText(const MediaFacts& facts);    // "AAC 2 ch"; empty without sound

// One kind of fact a row compares across the members of a group.
enum class FactKind
{
    resolution,
    duration,
    codec,
    bitRate,
    frameRate,
    audio,
};

// A fact of one file: its text and whether it is the group's best of its kind.
struct FactPiece
{
    FactKind kind;
    QString text;
    bool best = false;
};

// The known facts of a file in row order (resolution, length, codec, bit rate, frame rate,
// sound); best marks those no other member beats (where some member differs).
QList<FactPiece> factPieces(const MediaFacts& facts, qint64 size,
                            const QList<std::pair<MediaFacts, qint64>>& group);

} // namespace vizeru
