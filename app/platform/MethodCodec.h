#pragma once

#include "platform/MethodValue.h"

#include <QByteArray>
#include <optional>
#include <variant>

namespace vizeru {

struct MethodCall
{
    QString method;
    MethodValue arguments;
};

struct MethodSuccess
{
    MethodValue value;
};
struct MethodError
{
    QString code;
    QString message;
    MethodValue details;
};
struct MethodNotImplemented
{
};
using MethodReply = std::variant<MethodSuccess, MethodError, MethodNotImplemented>;

// The wire form: a type tag per value (little-endian numbers, UTF-8 texts, sizes as
// variable-length integers). A reply is an envelope: 0 + value for success, 1 + code,
// message, details for an error; the not-implemented reply is the empty message.
namespace MethodCodec {
QByteArray encodeValue(const MethodValue& value);
std::optional<MethodValue> decodeValue(const QByteArray& bytes);

QByteArray encodeCall(const MethodCall& call);
std::optional<MethodCall> decodeCall(const QByteArray& bytes);

QByteArray encodeReply(const MethodReply& reply);
// Nothing when the bytes are not a reply.
std::optional<MethodReply> decodeReply(const QByteArray& bytes);
} // namespace MethodCodec

} // namespace vizeru
