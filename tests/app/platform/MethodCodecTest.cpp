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

    // Random bytes never crash the decoder.
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes(rng->bounded(1, 40), Qt::Uninitialized);
        for (char& b : bytes)
            b = char(rng->bounded(256));
        (void)MethodCodec::decodeCall(bytes);
        (void)MethodCodec::decodeReply(bytes);
    }
}
