// The log in the crash report: the Error Logs section of an assertion report
// holds the queued messages.

#include "base/rtl/core/log.h"
#include "base/rtl/logfile.h"

#include "base/os/core/err.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// The section's lines after its heading, up to its empty line.
std::string ErrorLogs(const std::string& report) {
    const std::string heading = "*--> Error Logs <--*\r\n";
    const size_t start = report.rfind(heading); // the last report
    if (start == std::string::npos)
        return "(no section)";
    const size_t end = report.find("\r\n\r\n", start);
    return report.substr(start + heading.size(), end - start - heading.size());
}

void LogThenAssert() {
    LogPrint(0, u"unheard");
    LogQueueOpen(0);
    LogPrint(2, u"same");
    LogPrint(2, u"same");
    LogPrintA(0, "caf\xC3\xA9 %d%%", 5);
    for (const char16_t* text : {u"a", u"same", u"b", u"c", u"d", u"e", u"same"})
        LogPrint(0, u"%s", text);
    ASSERT(1 + 1 == 3);
}

TEST(LogReportDeathTest, TheAssertionReportCarriesTheQueuedMessages) {
    EXPECT_DEATH(LogThenAssert(), "Assertion: 1 \\+ 1 == 3");
    // A text among the last four printed is skipped; four others later it
    // is printed again.
    EXPECT_EQ("(2) same\r\n(0) caf\xC3\xA9 5%\r\n(0) a\r\n(0) b\r\n(0) c\r\n(0) d\r\n(0) e\r\n(0) same",
              ErrorLogs(TestReadLog()));
}

void OverflowThenAssert() {
    LogQueueOpen(0);
    for (unsigned i = 0; i < LOG_QUEUE_MAX_MESSAGES + 3; ++i)
        LogPrint(1, u"line %u", i);
    FATAL("overflowed");
}

TEST(LogReportDeathTest, TheReportOpensWithTheCountOfDroppedLines) {
    EXPECT_DEATH(OverflowThenAssert(), "Assertion: overflowed");
    const std::string section = ErrorLogs(TestReadLog());
    EXPECT_EQ(0u, section.find("(1) (3 lines dropped)\r\n(1) line 3\r\n(1) line 4\r\n"))
        << section.substr(0, 200);
    EXPECT_NE(std::string::npos, section.find("(1) line 4098"));
}

// Another thread holds the log's lock and never lets go (as one that failed
// too would, waiting for this report): the report still gets the messages.
void AssertWhileTheLogIsHeld() {
    LogQueueOpen(0);
    LogPrint(1, u"before");
    static std::atomic<bool> s_holding{false};
    std::thread holder([] {
        LogQueueVisit(
            [](void*, unsigned, const char16_t[]) {
                s_holding = true;
                for (;;)
                    std::this_thread::sleep_for(std::chrono::hours(1));
            },
            nullptr);
    });
    holder.detach();
    while (!s_holding)
        std::this_thread::yield();
    FATAL("log held");
}

TEST(LogReportDeathTest, TheReportDoesNotWaitForeverForTheLogLock) {
    EXPECT_DEATH(AssertWhileTheLogIsHeld(), "Assertion: log held");
    EXPECT_EQ("(1) before", ErrorLogs(TestReadLog()));
}

} // namespace

// The run's reader, kept open and unread, goes to the log file at the end:
// every message it kept, one line each, in order, after what the file held.
TEST(LogFile, TheReaderOfTheRunIsAppendedToTheLogFile) {
    std::remove(TestLogPath().c_str());
    LogPrint(0, u"before the reader");
    LogQueueReader* const reader = LogQueueOpen(0);
    LogPrint(1, u"first %d", 1);
    LogPrintA(2, "caf\xC3\xA9");
    LogPrint(0, u"last");
    ASSERT_TRUE(LogQueueAppendToFile(reader));
    // The reader read everything: a second append adds nothing.
    ASSERT_TRUE(LogQueueAppendToFile(reader));
    LogPrint(3, u"later");
    ASSERT_TRUE(LogQueueAppendToFile(reader));
    LogQueueClose(reader);
    EXPECT_EQ("(1) first 1\r\n(2) caf\xC3\xA9\r\n(0) last\r\n(3) later\r\n", TestReadLog());
}
