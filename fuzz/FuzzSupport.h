#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace vizeru::fuzz {

// Ends the run with a crash libFuzzer records, when a property of the reader does not hold.
inline void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Once per process: silences the diagnostic log (a line per rejected input would dominate the
// run) and gives the process its own scratch folder below TMPDIR.
void initialise();

// The process's scratch folder (absolute, exists after initialise()).
QString scratchFolder();

// Writes bytes to a file, replacing it; traps when that fails (a broken harness, not a finding).
void writeFile(const QString& path, const QByteArray& bytes);

// Cache entries are gzip-packed JSON. An input that starts with the gzip magic is taken as the
// packed file itself (damaged streams, bombs); any other input as the JSON text, packed here,
// so most runs reach the JSON checks instead of failing at the header.
QByteArray packedEntry(const QByteArray& input);

} // namespace vizeru::fuzz
