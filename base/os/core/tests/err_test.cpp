#include <gtest/gtest.h>

#include "base/os/core/err.h"
#include "tests/support/testsupport.h"

#include <string>

using testing::ExitedWithCode;

namespace {

// This binary calls nothing of the platform layer but its assertions, and
// still every failed one is the crash reporter's: its report reaches the log.
TEST(ErrAssert, ThePlatformsReporterTakesEveryAssertion) {
    TestPrepareCrashChild();
    EXPECT_EXIT(ErrAssertFailed("count < limit", "game/x/thing.cpp", 321), ExitedWithCode(1),
                "Assertion: count < limit\r\ngame/x/thing.cpp\\(321\\)");
    const std::string log = TestReadLog();
    EXPECT_EQ(0u, log.find("*--> Crash <--*\r\nAssertion: count < limit\r\ngame/x/thing.cpp(321)\r\n"))
        << log.substr(0, 200);
}

// Before the reporter registers (an initialiser that runs ahead of it), a
// failed assertion still names its condition and ends the process as a
// reported one does, and writes no report.
TEST(ErrAssert, WithoutAReporterTheConditionStillReachesTheTerminal) {
    EXPECT_EXIT(
        {
            ErrSetAssertReport(nullptr);
            ErrAssertFailed("count < limit", "game/x/thing.cpp", 321);
        },
        ExitedWithCode(1), "^Assertion: count < limit\r\ngame/x/thing.cpp\\(321\\)\r\n$");
    EXPECT_EQ("", TestReadLog());
}

} // namespace
