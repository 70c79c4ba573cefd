/*
 * Runs the external prober on one video file and turns its output into a length or a set of facts.
 * Both entry points find the program through the ToolLocator, run it with a time limit and treat a
 * non-zero exit code, unusable output or a standard exception alike: an empty optional. The length
 * query reads plain text, while the facts query parses JSON through small helpers that turn a
 * missing or malformed field into zero or an empty string. One bad field therefore costs that
 * field and not the whole answer.
 */
#include "media/DurationProbe.h"

#include "media/MediaFacts.h"
#include "tools/ToolLocator.h"
#include "tools/ToolRunner.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

namespace vizeru {

using namespace std::chrono_literals;

std::optional<qint64> probeDurationMs(ToolLocator& tools, const QString& videoPath)
{
    try {
        const auto info = tools.mediaInfoPath();
        if (!info)
            return std::nullopt;
        // Only a number is read, so a stray byte in its messages costs nothing.
        const ToolRunResult r = runTool(
            *info,
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
             QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1:nokey=1"), videoPath},
            ToolRunOptions().limit(15s).lenient());
        if (r.exitCode != 0)
            return std::nullopt;
        bool ok = false;
        const double seconds = r.stdOut.trimmed().toDouble(&ok);
        // The conversion accepts words such as "inf" and "nan", so a successful parse is not
        // enough. Writing the test as !(seconds > 0) rejects zero and negative values.
        if (!ok || !std::isfinite(seconds) || !(seconds > 0))
            return std::nullopt;
        // For example, "12.3456" becomes 12345.6 and is returned as 12346 ms.
        return qint64(std::llround(seconds * 1000.0)); // halves away from zero
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

using ProbeJson = nlohmann::json;

// "30000/1001" → 29.97; 0 for "0/0" or anything else.
double rateOf(const ProbeJson& value)
{
    if (!value.is_string())
        return 0;
    const QString text = QString::fromStdString(value.get<std::string>());
    // Without a slash the index is -1, for which left() returns the whole text; the denominator is
    // then 1, so "25" reads as 25.
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    bool okNum = false, okDen = true;
    const double num = text.left(slash).toDouble(&okNum);
    const double den = slash < 0 ? 1.0 : text.mid(slash + 1).toDouble(&okDen);
    // This test comes before the division, so "0/0" ends here and no division by zero takes place.
    if (!okNum || !okDen || !(den > 0))
        return 0;
    const double rate = num / den;
    // Rates above 1000 count as unknown: "90000/1" gives 0, which lets the caller try another
    // field.
    return std::isfinite(rate) && rate > 0 && rate <= 1000 ? rate : 0;
}

int smallNumber(const ProbeJson& object, const char* key, int limit)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return 0;
    const qint64 v = it->get<qint64>();
    // The range is checked in 64 bits before narrowing to int. With a limit of 65535, a width of
    // 70000 becomes 0 (unknown) and is not cut down to the limit.
    return v > 0 && v <= limit ? int(v) : 0;
}

QString textOf(const ProbeJson& object, const char* key)
{
    const auto it = object.find(key);
    // The type is checked first because get<std::string>() throws on a number or null, which would
    // lose the whole result.
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

std::optional<MediaFacts> probeMediaFacts(ToolLocator& tools, const QString& videoPath)
{
    try {
        const auto info = tools.mediaInfoPath();
        if (!info)
            return std::nullopt;
        const ToolRunResult r = runTool(
            *info,
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("format=duration:stream=codec_type,codec_name,width,height,avg_frame_rate,"
                            "r_frame_rate,channels"),
             QStringLiteral("-of"), QStringLiteral("json"), videoPath},
            ToolRunOptions().limit(15s).lenient());
        if (r.exitCode != 0)
            return std::nullopt;
        const QByteArray text = r.stdOut.toUtf8();
        // With exceptions turned off, broken JSON yields a discarded value, which the object test
        // below rejects along with arrays and plain values.
        const ProbeJson doc = ProbeJson::parse(text.constBegin(), text.constEnd(), nullptr, false);
        if (!doc.is_object())
            return std::nullopt;
        MediaFacts facts;
        if (const auto format = doc.find("format"); format != doc.end() && format->is_object()) {
            bool ok = false;
            // The duration is expected as a quoted number. An absent one gives an empty string,
            // the conversion fails and the length stays unset while the streams are still read.
            const double seconds = textOf(*format, "duration").toDouble(&ok);
            if (ok && std::isfinite(seconds) && seconds > 0 && seconds < 366.0 * 24 * 3600)
                facts.durationMs = qint64(std::llround(seconds * 1000.0));
        }
        if (const auto streams = doc.find("streams"); streams != doc.end() && streams->is_array()) {
            for (const ProbeJson& stream : *streams) {
                if (!stream.is_object())
                    continue;
                const QString type = textOf(stream, "codec_type");
                // Only the first stream of each type counts; the track flag doubles as the
                // "already seen" mark, so later ones change nothing.
                if (type == QLatin1String("video") && !facts.videoTrack) {
                    facts.videoTrack = true;
                    facts.videoCodec = textOf(stream, "codec_name");
                    facts.width = smallNumber(stream, "width", 65535);
                    facts.height = smallNumber(stream, "height", 65535);
                    // A missing key yields a null value, which rateOf turns into 0. An average of
                    // "0/0" does the same, and then r_frame_rate is tried.
                    facts.frameRate = rateOf(stream.value("avg_frame_rate", ProbeJson()));
                    if (facts.frameRate == 0)
                        facts.frameRate = rateOf(stream.value("r_frame_rate", ProbeJson()));
                } else if (type == QLatin1String("audio") && !facts.audioTrack) {
                    facts.audioTrack = true;
                    facts.audioCodec = textOf(stream, "codec_name");
                    facts.audioChannels = smallNumber(stream, "channels", 255);
                }
            }
        }
        return facts;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace vizeru
