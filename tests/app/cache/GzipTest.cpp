/*
 * Packs 100000 seeded bytes, checks that unpacking restores them, then feeds damaged, foreign and
 * oversized input that must be refused.
 */
#include "common/Gzip.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace vizeru;

TEST(Gzip, RoundTripsAndRejectsDamage)
{
    // Seeded, so that a failure shows again on the next run with the same bytes.
    QRandomGenerator rng(20261216);
    QByteArray data;
    for (int i = 0; i < 100000; ++i)
        data.append(char(rng.bounded(16)));
    const QByteArray packed = gzipCompress(data, 6);
    ASSERT_GE(packed.size(), 10);
    EXPECT_EQ(quint8(packed[0]), 0x1f);
    EXPECT_EQ(quint8(packed[1]), 0x8b);
    EXPECT_EQ(gzipDecompress(packed), data);
    // Empty content counts as success, not as a failed unpack.
    EXPECT_EQ(gzipDecompress(gzipCompress({})), QByteArray());

    // The gzip trailer ends with a four-byte length, so this cuts the trailer and leaves the
    // compressed body whole.
    EXPECT_FALSE(gzipDecompress(packed.left(packed.size() - 4))) << "truncated";
    EXPECT_FALSE(gzipDecompress(packed + "x")) << "trailing bytes";
    QByteArray flipped = packed;
    flipped[packed.size() / 2] = char(flipped[packed.size() / 2] ^ 0x55);
    EXPECT_FALSE(gzipDecompress(flipped)) << "corrupted body";
    EXPECT_FALSE(gzipDecompress("plain text"));
    // The stream accepted above unpacks to 100000 bytes, a hundred times this limit.
    EXPECT_FALSE(gzipDecompress(packed, 1000)) << "output over the limit";
}
