#include "platform/MethodCodec.h"

#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vizeru;

namespace {

MethodValue sampleMap()
{
    return MethodValue(MethodValue::Map{
        {MethodValue("path"), MethodValue(QStringLiteral("/v/a b/视频.mp4"))},
        {MethodValue(qint64(7)),
         MethodValue(MethodValue::List{MethodValue(true), MethodValue(), MethodValue(2.5)})},
    });
}

} // namespace

TEST(MethodCodec, ValuesRoundTrip)
{
    const MethodValue values[] = {
        MethodValue(),
        MethodValue(true),
        MethodValue(false),
        MethodValue(qint64(0)),
        MethodValue(std::numeric_limits<qint64>::min()),
        MethodValue(std::numeric_limits<qint64>::max()),
        MethodValue(-0.0),
        MethodValue(1e308),
        MethodValue(QString()),
        MethodValue(QString(300, QLatin1Char('x'))), // size needs two length bytes
        MethodValue(MethodValue::List{}),
        sampleMap(),
        MethodValue(MethodValue::List{sampleMap(), sampleMap()}),
    };
    for (const MethodValue& v : values) {
        const auto back = MethodCodec::decodeValue(MethodCodec::encodeValue(v));
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == v);
    }
    const auto nan = MethodCodec::decodeValue(MethodCodec::encodeValue(MethodValue(std::nan(""))));
    ASSERT_TRUE(nan && nan->asDouble());
    EXPECT_TRUE(std::isnan(*nan->asDouble()));
    EXPECT_FALSE(MethodValue(qint64(1)) == MethodValue(1.0)) << "an int is not a double";
}

TEST(MethodCodec, CallsAndRepliesRoundTrip)
{
    const auto call =
        MethodCodec::decodeCall(MethodCodec::encodeCall({QStringLiteral("trashItem"), sampleMap()}));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->method, QStringLiteral("trashItem"));
    EXPECT_TRUE(call->arguments == sampleMap());

    const MethodReply replies[] = {
        MethodSuccess{MethodValue(true)},
        MethodSuccess{MethodValue()},
        MethodError{QStringLiteral("INVALID_ARGS"), QStringLiteral("Missing 'path' argument"), MethodValue()},
        MethodError{QStringLiteral("E"), QString(), sampleMap()},
        MethodNotImplemented{},
    };
    for (const MethodReply& r : replies) {
        const auto back = MethodCodec::decodeReply(MethodCodec::encodeReply(r));
        ASSERT_TRUE(back);
        ASSERT_EQ(back->index(), r.index());
        if (auto* s = std::get_if<MethodSuccess>(&r)) {
            EXPECT_TRUE(std::get<MethodSuccess>(*back).value == s->value);
        }
        if (auto* e = std::get_if<MethodError>(&r)) {
            const auto& got = std::get<MethodError>(*back);
            EXPECT_EQ(got.code, e->code);
            EXPECT_EQ(got.message, e->message);
            EXPECT_TRUE(got.details == e->details);
        }
    }
}

TEST(MethodCodec, RejectsDamagedAndHostileBytes)
{
    const QByteArray good = MethodCodec::encodeCall({QStringLiteral("trashItem"), sampleMap()});
    for (qsizetype cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(MethodCodec::decodeCall(good.left(cut))) << "truncated at " << cut;
    EXPECT_FALSE(MethodCodec::decodeCall(good + '\0')) << "trailing bytes";
    EXPECT_FALSE(MethodCodec::decodeValue(QByteArray(1, char(99)))) << "unknown tag";
    // A list claiming 2^62 elements must fail fast, not allocate.
    EXPECT_FALSE(MethodCodec::decodeValue(QByteArray::fromHex("0c80808080808080804000")));
    // Nesting beyond any real message is refused instead of exhausting the stack.
    EXPECT_FALSE(MethodCodec::decodeValue(QByteArray(100000, char(12)) + QByteArray(1, char(1))));
    EXPECT_FALSE(MethodCodec::decodeReply(QByteArray::fromHex("02"))) << "unknown envelope";
    EXPECT_FALSE(MethodCodec::decodeCall(MethodCodec::encodeValue(MethodValue(qint64(1))) + QByteArray(1, 0)))
        << "a method name must be text";
}

namespace {

// How many bytes the one value starting at pos takes, or -1 when no value starts there. Only
// for bytes below 0x80 (one-byte sizes, ASCII texts), where the wire form is simple enough to
// read without the codec.
qsizetype valueLength(const QByteArray& bytes, qsizetype pos, int depth = 0)
{
    if (pos >= bytes.size() || depth > 64)
        return -1;
    const int tag = quint8(bytes[pos]);
    switch (tag) {
    case 0: // null, true, false
    case 1:
    case 2:
        return 1;
    case 4: // int, double: eight bytes
    case 6:
        return pos + 9 <= bytes.size() ? 9 : -1;
    case 7: // text: size, then the bytes
        if (pos + 1 >= bytes.size())
            return -1;
        return pos + 2 + quint8(bytes[pos + 1]) <= bytes.size() ? 2 + quint8(bytes[pos + 1]) : -1;
    case 12: // list: count, then the values; map: count, then key and value each
    case 13: {
        if (pos + 1 >= bytes.size())
            return -1;
        const int values = quint8(bytes[pos + 1]) * (tag == 13 ? 2 : 1);
        qsizetype at = pos + 2;
        for (int i = 0; i < values; ++i) {
            const qsizetype length = valueLength(bytes, at, depth + 1);
            if (length < 0)
                return -1;
            at += length;
        }
        return at - pos;
    }
    default:
        return -1;
    }
}

bool isValueAt(const QByteArray& bytes, qsizetype pos, qsizetype end)
{
    return valueLength(bytes, pos) == end - pos;
}

bool isTextAt(const QByteArray& bytes, qsizetype pos)
{
    return pos < bytes.size() && bytes[pos] == 7 && valueLength(bytes, pos) > 0;
}

} // namespace

TEST(MethodCodec, SeededRandomMessagesGetTheRightAnswer)
{
    // Bytes below 0x80 drawn mostly from the tags and small sizes, so that a fair share form
    // values. Over such bytes the encoding is canonical: whatever decodes encodes back to the
    // same bytes.
    QRandomGenerator rng(20261216);
    const char alphabet[] = {0, 1, 2, 4, 6, 7, 12, 13, 0, 1, 2, 3, 'a', 'z'};
    int values = 0;
    int calls = 0;
    int replies = 0;
    // Most inputs start the way a call or a reply does, so that those forms are reached too.
    const QByteArray starts[] = {QByteArray(), QByteArray("\x07\x01m", 3), QByteArray(1, 0),
                                 QByteArray("\x01\x07\x01"
                                            "E",
                                            4)};
    for (int i = 0; i < 20000; ++i) {
        QByteArray body(rng.bounded(1, 24), Qt::Uninitialized);
        for (char& b : body)
            b = rng.bounded(4) == 0 ? char(rng.bounded(0x80)) : alphabet[rng.bounded(int(sizeof alphabet))];
        const QByteArray bytes = starts[rng.bounded(4)] + body;
        SCOPED_TRACE(bytes.toHex().toStdString());

        const auto value = MethodCodec::decodeValue(bytes);
        ASSERT_EQ(value.has_value(), isValueAt(bytes, 0, bytes.size()));
        if (value) {
            ++values;
            ASSERT_EQ(MethodCodec::encodeValue(*value), bytes);
        }

        const qsizetype nameLength = valueLength(bytes, 0);
        const auto call = MethodCodec::decodeCall(bytes);
        ASSERT_EQ(call.has_value(), isTextAt(bytes, 0) && isValueAt(bytes, nameLength, bytes.size()));
        if (call) {
            ++calls;
            ASSERT_EQ(MethodCodec::encodeCall(*call), bytes);
        }

        // A success is 0 and a value; an error is 1, a text code, a message and details.
        bool replyExpected = false;
        if (bytes[0] == 0) {
            replyExpected = isValueAt(bytes, 1, bytes.size());
        } else if (bytes[0] == 1 && isTextAt(bytes, 1)) {
            const qsizetype message = 1 + valueLength(bytes, 1);
            const qsizetype messageLength = valueLength(bytes, message);
            replyExpected = messageLength > 0 && isValueAt(bytes, message + messageLength, bytes.size());
        }
        const auto reply = MethodCodec::decodeReply(bytes);
        ASSERT_EQ(reply.has_value(), replyExpected);
        if (reply) {
            ++replies;
            if (const auto* success = std::get_if<MethodSuccess>(&*reply)) {
                ASSERT_EQ(MethodCodec::encodeValue(success->value), bytes.mid(1));
            }
        }
    }
    // Both answers were given often enough to mean something.
    EXPECT_GT(values, 50);
    EXPECT_GT(calls, 50);
    EXPECT_GT(replies, 50);

    // Any byte at all, multi-byte sizes and foreign UTF-8 included: whatever decodes is a
    // value whose encoding decodes to itself.
    int decoded = 0;
    for (int i = 0; i < 5000; ++i) {
        QByteArray bytes(rng.bounded(1, 40), Qt::Uninitialized);
        for (char& b : bytes)
            b = rng.bounded(2) == 0 ? alphabet[rng.bounded(int(sizeof alphabet))] : char(rng.bounded(256));
        SCOPED_TRACE(bytes.toHex().toStdString());
        if (const auto value = MethodCodec::decodeValue(bytes)) {
            ++decoded;
            const QByteArray again = MethodCodec::encodeValue(*value);
            const auto back = MethodCodec::decodeValue(again);
            ASSERT_TRUE(back);
            ASSERT_EQ(MethodCodec::encodeValue(*back), again);
        }
        if (const auto call = MethodCodec::decodeCall(bytes)) {
            const QByteArray again = MethodCodec::encodeCall(*call);
            const auto back = MethodCodec::decodeCall(again);
            ASSERT_TRUE(back);
            ASSERT_EQ(MethodCodec::encodeCall(*back), again);
        }
        if (const auto reply = MethodCodec::decodeReply(bytes)) {
            const QByteArray again = MethodCodec::encodeReply(*reply);
            const auto back = MethodCodec::decodeReply(again);
            ASSERT_TRUE(back);
            ASSERT_EQ(MethodCodec::encodeReply(*back), again);
        }
    }
    EXPECT_GT(decoded, 20);
}
