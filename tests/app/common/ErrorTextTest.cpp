// What a person reads of a failure: the message, with no type word or library name before it.
#include "common/VizeruError.h"

#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <system_error>

using namespace vizeru;

// Each row throws a different exception, and all are caught as std::exception, so exceptionText
// has to choose the text from the base reference alone.
TEST(ErrorText, ShowsTheMessageAlone)
{
    struct Case
    {
        // Only labels the row in failure output; it is not compared with anything.
        const char* what;
        std::function<void()> fail;
        QString shown;
    };
    // The last two rows expect fixed replacement texts, since neither exception carries a message
    // fit to show.
    const Case cases[] = {
        {"our own error", [] { throw VizeruError(QStringLiteral("Directory does not exist")); },
         QStringLiteral("Directory does not exist")},
        {"a library error with a message", [] { throw std::runtime_error("disk full"); },
         QStringLiteral("disk full")},
        {"a message in another script", [] { throw VizeruError(QStringLiteral("目录不存在")); },
         QStringLiteral("目录不存在")},
        {"out of memory, whose own text is a type name", [] { throw std::bad_alloc(); },
         QStringLiteral("Not enough memory")},
        {"an error without a message", [] { throw std::runtime_error(""); }, QStringLiteral("Unknown error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.fail();
            // Reached only if the row's function returns normally; without it such a row would
            // pass unnoticed.
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& e) {
            EXPECT_EQ(exceptionText(e), c.shown);
            EXPECT_FALSE(exceptionText(e).contains(QStringLiteral("Exception")));
        }
    }
}
