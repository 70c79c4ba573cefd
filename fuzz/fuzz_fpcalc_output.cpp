// The fingerprinter's JSON-lines output. Any text gives chunks in timestamp order; printed
// again as one JSON line each, they parse back to the same chunks.

#include "FuzzSupport.h"
#include "audio/AudioFingerprint.h"

#include <nlohmann/json.hpp>

using namespace vizeru;
using vizeru::fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString output = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QList<AudioChunk> chunks = parseFingerprintOutput(output);
    QString printed;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (i > 0)
            require(!(chunks[i].timestamp < chunks[i - 1].timestamp));
        nlohmann::json line = nlohmann::json::object();
        line["timestamp"] = chunks[i].timestamp;
        line["duration"] = chunks[i].duration;
        line["fingerprint"] = chunks[i].fingerprint;
        printed += QString::fromStdString(line.dump()) + QLatin1Char('\n');
    }
    require(parseFingerprintOutput(printed) == chunks);

    // The outcome of a run that printed this never claims chunks it did not parse.
    const AudioFingerprintResult outcome = extractionOutcome(AudioFingerprintParams{}, 0, output, {}, {});
    require((outcome.status == AudioFingerprintStatus::ok) == !chunks.isEmpty());
    require(outcome.chunks == (chunks.isEmpty() ? QList<AudioChunk>{} : chunks));
    return 0;
}
