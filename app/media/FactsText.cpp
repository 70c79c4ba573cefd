/*
 * Turns numeric media facts into the short texts shown for a file and picks out where that file
 * leads its group. The small formatters each handle one kind of value, and those that can meet an
 * unknown value return an empty string for it. factPieces calls them in row order, leaves out what
 * is unknown and compares the file with the group through one shared lambda. Nothing here keeps
 * state or reads files.
 */
#include "media/FactsText.h"

#include "media/ContainerFacts.h"

#include <cmath>

namespace vizeru {

QString resolutionText(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    return QStringLiteral("%1\u00D7%2").arg(width).arg(height);
}

QString durationText(qint64 ms)
{
    // Adding 500 rounds to the nearest second: 723600 ms becomes 724 s and reads "12:04". A
    // negative length is shown as zero.
    const qint64 seconds = std::max<qint64>(0, (ms + 500) / 1000);
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString bitRateText(qint64 bitsPerSecond)
{
    if (bitsPerSecond <= 0)
        return {};
    if (bitsPerSecond >= 1'000'000)
        return QStringLiteral("%1 Mb/s").arg(QString::number(double(bitsPerSecond) / 1e6, 'f', 1));
    // Very low rates would round to 0, so 300 bits a second is shown as "1 kb/s".
    return QStringLiteral("%1 kb/s").arg(std::max<qint64>(1, std::llround(double(bitsPerSecond) / 1e3)));
}

QString frameRateText(double framesPerSecond)
{
    // The negated comparison also catches NaN, which compares false with everything.
    if (!(framesPerSecond > 0))
        return {};
    // Whole rates as whole numbers, NTSC-like ones with two decimals.
    const double rounded = std::round(framesPerSecond);
    // 24.999 is 0.001 from 25 and reads "25 fps"; 29.97 is 0.03 from 30 and keeps its decimals.
    if (std::abs(framesPerSecond - rounded) < 0.005)
        return QStringLiteral("%1 fps").arg(qint64(rounded));
    return QStringLiteral("%1 fps").arg(QString::number(framesPerSecond, 'f', 2));
}

QString audioText(const MediaFacts& facts)
{
    if (!facts.audioTrack)
        return {};
    // A sound track with neither codec name nor channel count leaves this text empty, and
    // factPieces then adds no sound piece.
    QString text = facts.audioCodec.isEmpty() ? QString() : codecDisplayName(facts.audioCodec);
    if (facts.audioChannels > 0)
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) +
                QStringLiteral("%1 ch").arg(facts.audioChannels);
    return text;
}

QList<FactPiece> factPieces(const MediaFacts& facts, qint64 size,
                            const QList<std::pair<MediaFacts, qint64>>& group)
{
    // The best of a kind is only worth pointing at when the members differ in it.
    auto best = [&group](auto value, auto mine) {
        // Starting from the file's own value makes the result the same whether or not the group
        // contains the file itself.
        bool differs = false;
        auto top = mine;
        for (const auto& [f, s] : group) {
            const auto v = value(f, s);
            differs = differs || v != mine;
            top = std::max(top, v);
        }
        // Ties share the mark: with two 1080p files and one 720p file, both larger ones are best.
        // An unknown value is 0 and is never marked.
        return differs && mine == top && mine > decltype(mine){};
    };
    QList<FactPiece> pieces;
    // Widening before the multiplication matters: 65535 × 65535 does not fit in a 32-bit int.
    auto pixels = [](const MediaFacts& f, qint64) { return qint64(f.width) * f.height; };
    // Copies differ by a frame or two in length: whole seconds tell a longer one.
    auto length = [](const MediaFacts& f, qint64) { return (f.durationMs.value_or(0) + 500) / 1000; };
    auto rate = [](const MediaFacts& f, qint64 s) { return overallBitRate(s, f.durationMs); };
    // Hundredths match the two decimals shown, so 29.97 and 29.97003 both become 2997 and count as
    // equal.
    auto fps = [](const MediaFacts& f, qint64) { return std::llround(f.frameRate * 100); };
    if (facts.hasPicture())
        pieces.append({FactKind::resolution, resolutionText(facts.width, facts.height),
                       best(pixels, pixels(facts, size))});
    if (facts.durationMs)
        pieces.append(
            {FactKind::duration, durationText(*facts.durationMs), best(length, length(facts, size))});
    if (!facts.videoCodec.isEmpty())
        pieces.append({FactKind::codec, codecDisplayName(facts.videoCodec), false});
    if (const qint64 bps = overallBitRate(size, facts.durationMs); bps > 0)
        pieces.append({FactKind::bitRate, bitRateText(bps), best(rate, rate(facts, size))});
    if (facts.frameRate > 0)
        pieces.append({FactKind::frameRate, frameRateText(facts.frameRate), best(fps, fps(facts, size))});
    if (const QString sound = audioText(facts); !sound.isEmpty())
        pieces.append({FactKind::audio, sound, false});
    return pieces;
}

} // namespace vizeru
