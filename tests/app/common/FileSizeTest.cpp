#include "common/FileSize.h"

#include <gtest/gtest.h>

using vizeru::formatFileSize;

TEST(FormatFileSize, UnitsAndDecimals)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "0.0 B"},
        {1023, "1023.0 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"}, // rounding may show 1024 in the smaller unit
        {1048576, "1.00 MB"},
        {5242880, "5.00 MB"},
        {1099511627776, "1.00 TB"},
        {1099511627776LL * 2048, "2048.00 TB"}, // TB is the largest unit
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatFileSize(bytes).toStdString(), text) << bytes;
}
