// Messages of the file-operations channel: method calls as the native side decodes them, and
// replies as the calling side decodes them. Anything decoded encodes to a canonical form that
// decodes to itself; a call reaches the Trash only as "trashItem" with a text path.

#include "FuzzSupport.h"
#include "platform/FileOperationsChannel.h"
#include "platform/MethodCodec.h"

using namespace vizeru;
using vizeru::fuzz::require;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);

    // Whatever decodes has one canonical encoding, which decodes to a value of the same encoding
    // (compared as bytes: a NaN is not equal to itself, its bytes are).
    if (const auto value = MethodCodec::decodeValue(bytes)) {
        const QByteArray canonical = MethodCodec::encodeValue(*value);
        const auto again = MethodCodec::decodeValue(canonical);
        require(again && MethodCodec::encodeValue(*again) == canonical);
    }
    if (const auto reply = MethodCodec::decodeReply(bytes)) {
        const QByteArray canonical = MethodCodec::encodeReply(*reply);
        const auto again = MethodCodec::decodeReply(canonical);
        require(again && MethodCodec::encodeReply(*again) == canonical);
    }
    const auto call = MethodCodec::decodeCall(bytes);
    if (!call)
        return 0;
    const QByteArray canonical = MethodCodec::encodeCall(*call);
    const auto again = MethodCodec::decodeCall(canonical);
    require(again && MethodCodec::encodeCall(*again) == canonical);

    // Served with a Trash that only records: the decoded path is what would be moved.
    std::optional<QString> trashed;
    const MethodReply reply = FileOperationsChannel::handle(*call, [&](const QString& path) {
        trashed = path;
        return false;
    });
    const MethodValue* path = call->arguments.find(QStringLiteral("path"));
    if (call->method != QLatin1String("trashItem")) {
        require(std::holds_alternative<MethodNotImplemented>(reply) && !trashed);
    } else if (const auto* success = std::get_if<MethodSuccess>(&reply)) {
        require(path && path->asText() && trashed == *path->asText());
        require(success->value == MethodValue(false));
    } else {
        require(std::holds_alternative<MethodError>(reply) && !trashed);
    }
    // Whatever the native side answers, the calling side can read.
    require(MethodCodec::decodeReply(MethodCodec::encodeReply(reply)).has_value());
    return 0;
}
