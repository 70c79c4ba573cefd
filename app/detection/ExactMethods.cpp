/*
 * Builds the descriptors of the size and hash methods, a new value with a new engine on each call.
 * The texts are stored untranslated: QT_TRANSLATE_NOOP only marks them for collection, and whoever
 * shows them has to translate them in the same context. Fields not set here keep the defaults of
 * DetectionMethod.
 */
#include "detection/ExactMethods.h"

#include "detection/HashMatchEngine.h"
#include "detection/SizeMatchEngine.h"

#include <QtGlobal>

namespace vizeru {

DetectionMethod sizeMethod()
{
    DetectionMethod m;
    m.mode = DuplicateMode::sizeMatch;
    // This word differs from the mode's name, which duplicateModeName gives as "sizeMatch"; the
    // two cannot stand in for each other.
    m.cliWord = QStringLiteral("size");
    m.label = QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Size Match");
    m.tagLine = QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Same size, may differ in content");
    // Each string is a translation entry of its own, looked up by its exact source text. Changing
    // even one character here detaches the existing translations of that line.
    m.description = {
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Fastest detection method - compares file sizes only."),
        "",
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "How it works:"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Groups files by exact byte size"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• No file content is read"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Instant results"),
        "",
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Best for:"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Quick initial scan to find potential duplicates"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Identifying exact copies (same encoder settings)"),
        "",
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Limitations:"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Different files can have the same size"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Re-encoded videos will have different sizes"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Use Hash Match to verify actual duplicates"),
    };
    m.engine = std::make_shared<SizeMatchEngine>();
    // Equal size says nothing certain about content: two unrelated files of 1000 bytes each land
    // in the same group. Hence no marking of copies here, and the hash method is named as the
    // check.
    m.marksCopies = false;
    m.checkedBy = DuplicateMode::hashMatch;
    // A translation has to keep both placeholders, and this text has a different context from the
    // ones above.
    m.activity = QT_TRANSLATE_NOOP("vizeru::DetectionProgressText", "Comparing sizes %1 of %2");
    return m;
}

DetectionMethod hashMethod()
{
    DetectionMethod m;
    m.mode = DuplicateMode::hashMatch;
    m.cliWord = QStringLiteral("hash");
    m.label = QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Hash Match");
    m.tagLine = QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Byte-for-byte identical");
    m.description = {
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Cryptographic verification using SHA-256 hash."),
        "",
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "How it works:"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• First filters by file size (optimization)"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Computes SHA-256 hash of entire file content"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Files with identical hashes are guaranteed duplicates"),
        "",
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Best for:"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Finding exact byte-for-byte copies"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Verifying file integrity"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• 100% accuracy for identical files"),
        "",
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "Limitations:"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Slower than Size Match (reads entire file)"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Cannot detect re-encoded duplicates"),
        QT_TRANSLATE_NOOP("vizeru::DuplicateMode", "• Any modification creates different hash"),
    };
    m.engine = std::make_shared<HashMatchEngine>();
    // Unlike sizeMethod, this method leaves marksCopies and checkedBy alone, so a change to their
    // defaults in the descriptor changes how the hash method behaves.
    m.activity = QT_TRANSLATE_NOOP("vizeru::DetectionProgressText", "Hashing files %1 of %2");
    return m;
}

} // namespace vizeru
