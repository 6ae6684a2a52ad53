// The log: readers, the bound, located messages and their repeat filter.

#include "base/rtl/core/log.h"

#include "base/rtl/core/clock.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// A context of the test's own whose clock runs only when told.
PropContext* s_clockContext;

void StartTestClock() {
    s_clockContext = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(s_clockContext);
    TimeSetContextClock((uint32_t)TIME_FILETIME_2001, (uint32_t)(TIME_FILETIME_2001 >> 32), 1000);
    TimeUseContextClock();
}

void StopTestClock() {
    TimeUseSystemClock();
    PropContextSet(nullptr);
    PropContextDestroy(s_clockContext);
}

void AdvanceTestClock(uint32_t ms) {
    TimeAdvance(ms);
}

struct Line {
    int severity;
    std::u16string text;
    bool operator==(const Line& other) const = default;
};

std::u16string U16(const char text[]) {
    return std::u16string(text, text + strlen(text));
}

Line L(int severity, const char text[]) {
    return {severity, U16(text)};
}

// Reads until the reader has nothing new; the null read ends with severity 4.
std::vector<Line> ReadAll(LogQueueReader* reader) {
    std::vector<Line> lines;
    for (;;) {
        int severity = -1;
        const char16_t* text = LogQueueRead(reader, &severity);
        if (!text) {
            EXPECT_EQ(LOG_SEVERITY_NONE, severity);
            return lines;
        }
        lines.push_back({severity, text});
    }
}

// What the crash report would print: the kept messages, oldest first.
std::vector<Line> Kept() {
    std::vector<Line> lines;
    LogQueueVisit(
        [](void* param, unsigned severity, const char16_t text[]) {
            static_cast<std::vector<Line>*>(param)->push_back({(int)severity, text});
        },
        &lines);
    return lines;
}

TEST(Log, MessagesBeforeTheFirstReaderAreLost) {
    LogPrint(0, u"before");
    LogQueueReader* const reader = LogQueueOpen(0);
    LogPrint(2, u"after %d", 5);
    LogPrintA(3, "narrow %s", "\xC3\xA9");
    EXPECT_EQ((std::vector<Line>{L(2, "after 5"), {3, u"narrow \u00E9"}}), ReadAll(reader));
    LogQueueClose(reader);

    // With the last reader closed the sink is gone again.
    LogPrint(0, u"unheard");
    LogQueueReader* const later = LogQueueOpen(LOG_QUEUE_OLDEST);
    EXPECT_TRUE(ReadAll(later).empty());
    LogQueueClose(later);
}

TEST(Log, ReaderFromTheOldestSeesEverythingKeptThenWhatFollows) {
    LogQueueReader* const app = LogQueueOpen(0);
    LogPrint(0, u"a");
    LogPrint(1, u"b");
    LogQueueReader* const reader = LogQueueOpen(LOG_QUEUE_OLDEST);
    EXPECT_EQ((std::vector<Line>{L(0, "a"), L(1, "b")}), ReadAll(reader));
    // A null read leaves the reader where it stands.
    LogPrint(2, u"c");
    EXPECT_EQ((std::vector<Line>{L(2, "c")}), ReadAll(reader));
    EXPECT_EQ((std::vector<Line>{L(0, "a"), L(1, "b"), L(2, "c")}), ReadAll(app));
    LogQueueClose(reader);
    LogQueueClose(app);
}

TEST(Log, ReadTextStaysValidUntilTheNextRead) {
    LogQueueReader* const reader = LogQueueOpen(0);
    LogQueueReader* const other = LogQueueOpen(0);
    LogPrint(0, u"first");
    int severity;
    const char16_t* const text = LogQueueRead(reader, &severity);
    // The other reader consumes the message too, so the queue frees it.
    EXPECT_EQ(1u, ReadAll(other).size());
    EXPECT_TRUE(Kept().empty());
    EXPECT_EQ(u"first", std::u16string(text));
    LogQueueClose(other);
    LogQueueClose(reader);
}

TEST(Log, ReadersAtDifferentPositionsKeepWhatTheFirstHasNotRead) {
    LogQueueReader* const first = LogQueueOpen(0);
    LogPrint(0, u"m1");
    LogPrint(0, u"m2");
    LogQueueReader* const second = LogQueueOpen(0);
    LogPrint(0, u"m3");
    EXPECT_EQ((std::vector<Line>{L(0, "m1"), L(0, "m2"), L(0, "m3")}), Kept());

    // Reading one message frees it: both readers are past it.
    int severity;
    ASSERT_NE(nullptr, LogQueueRead(first, &severity));
    EXPECT_EQ((std::vector<Line>{L(0, "m2"), L(0, "m3")}), Kept());

    // Closing the reader nearer the head frees what lies before the other.
    LogQueueClose(first);
    EXPECT_EQ((std::vector<Line>{L(0, "m3")}), Kept());
    EXPECT_EQ((std::vector<Line>{L(0, "m3")}), ReadAll(second));
    EXPECT_TRUE(Kept().empty());
    LogQueueClose(second);
}

TEST(Log, LongMessagesAreCut) {
    LogQueueReader* const reader = LogQueueOpen(0);
    const std::u16string wide(2000, u'w');
    LogPrint(0, u"%s", wide.c_str());
    const std::string narrow(2000, 'n');
    LogPrintA(0, "%s", narrow.c_str());
    const std::vector<Line> lines = ReadAll(reader);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(std::u16string(LOG_MESSAGE_CHARS - 1, u'w'), lines[0].text);
    EXPECT_EQ(std::u16string(LOG_MESSAGE_CHARS - 1, u'n'), lines[1].text);
    LogQueueClose(reader);
}

TEST(Log, VPrintFormatsItsArguments) {
    LogQueueReader* const reader = LogQueueOpen(0);
    auto print = [](const char16_t format[], ...) {
        va_list args;
        va_start(args, format);
        LogVPrint(2, format, args);
        va_end(args);
    };
    print(u"%s=%u", u"count", 7u);
    EXPECT_EQ((std::vector<Line>{L(2, "count=7")}), ReadAll(reader));
    LogQueueClose(reader);
}

// The bound drops the oldest messages; each reader that lay before them
// learns how many from a notice before the messages that follow the gap.
TEST(Log, TheBoundDropsTheOldestAndCountsThem) {
    constexpr unsigned EXTRA = 10;
    LogQueueReader* const app = LogQueueOpen(0);
    LogQueueReader* late = nullptr;
    for (unsigned i = 0; i < LOG_QUEUE_MAX_MESSAGES + EXTRA; ++i) {
        if (i == 2000)
            late = LogQueueOpen(0);
        LogPrint(0, u"m%u", i);
    }

    const std::vector<Line> kept = Kept();
    ASSERT_EQ(LOG_QUEUE_MAX_MESSAGES + 1, kept.size());
    EXPECT_EQ(L(LOG_SEVERITY_DROPPED, "(10 lines dropped)"), kept[0]);
    EXPECT_EQ(L(0, "m10"), kept[1]);

    // A reader from the oldest kept message starts after the gap.
    LogQueueReader* const oldest = LogQueueOpen(LOG_QUEUE_OLDEST);
    EXPECT_EQ(kept, ReadAll(oldest));
    LogQueueClose(oldest);

    const std::vector<Line> appLines = ReadAll(app);
    EXPECT_EQ(kept, appLines);

    // The messages dropped lay before the late reader: it lost nothing.
    const std::vector<Line> lateLines = ReadAll(late);
    ASSERT_EQ(LOG_QUEUE_MAX_MESSAGES + EXTRA - 2000, lateLines.size());
    EXPECT_EQ(L(0, "m2000"), lateLines[0]);

    // Once read past, the gap is history.
    LogQueueClose(late);
    EXPECT_TRUE(Kept().empty());
    LogPrint(0, u"fresh");
    EXPECT_EQ((std::vector<Line>{L(0, "fresh")}), Kept());
    LogQueueClose(app);
}

TEST(Log, AReaderCountsOnlyWhatItHadNotRead) {
    LogQueueReader* const reader = LogQueueOpen(0);
    LogPrint(0, u"held");
    int severity;
    const char16_t* const text = LogQueueRead(reader, &severity);
    LogQueueReader* const app = LogQueueOpen(LOG_QUEUE_OLDEST);
    for (unsigned i = 0; i < LOG_QUEUE_MAX_MESSAGES + 1; ++i)
        LogPrint(0, u"n%u", i);
    EXPECT_EQ(u"held", std::u16string(text));
    // The reader had read "held"; it lost only "n0".
    const std::vector<Line> lines = ReadAll(reader);
    ASSERT_EQ(LOG_QUEUE_MAX_MESSAGES + 1, lines.size());
    EXPECT_EQ(L(LOG_SEVERITY_DROPPED, "(1 lines dropped)"), lines[0]);
    EXPECT_EQ(L(0, "n1"), lines[1]);
    LogQueueClose(app);
    LogQueueClose(reader);
}

// Every message of several threads arrives once, in each thread's order,
// or is counted by a notice; a reader drains the queue meanwhile.
TEST(Log, ManyThreadsLogWhileOneReads) {
    constexpr unsigned THREADS = 4;
    constexpr unsigned MESSAGES = 3000; // together past the bound
    LogQueueReader* const reader = LogQueueOpen(0);

    std::vector<std::thread> writers;
    for (unsigned t = 0; t < THREADS; ++t) {
        writers.emplace_back([t] {
            for (unsigned i = 0; i < MESSAGES; ++i) {
                if (i % 2)
                    LogPrint(0, u"t%u m%u", t, i);
                else
                    LogPrintAt(2, __FILE__, __LINE__, u"t%u m%u", t, i);
            }
        });
    }

    std::vector<unsigned> next(THREADS, 0);
    unsigned received = 0;
    unsigned dropped = 0;
    auto drain = [&] {
        for (;;) {
            int severity;
            const char16_t* const text = LogQueueRead(reader, &severity);
            if (!text)
                return;
            char narrow[64];
            StrToUtf8(narrow, text, sizeof(narrow));
            unsigned t, i, count;
            if (sscanf(narrow, "(%u lines dropped)", &count) == 1) {
                dropped += count;
                continue;
            }
            ASSERT_EQ(2, sscanf(narrow, "t%u m%u", &t, &i)) << narrow;
            ASSERT_LT(t, THREADS);
            EXPECT_LE(next[t], i);
            next[t] = i + 1;
            ++received;
        }
    };
    std::atomic<bool> finished{false};
    std::thread draining([&] {
        while (!finished.load())
            drain();
    });
    for (std::thread& writer : writers)
        writer.join();
    finished.store(true);
    draining.join();
    drain();
    EXPECT_EQ(THREADS * MESSAGES, received + dropped);
    LogQueueClose(reader);
}

// Located messages: the clock is the context clock, advanced by hand.
class LogAt : public testing::Test {
protected:
    void SetUp() override {
        StartTestClock();
        m_reader = LogQueueOpen(0);
    }
    void TearDown() override {
        LogQueueClose(m_reader);
        StopTestClock();
    }
    std::vector<Line> Read() { return ReadAll(m_reader); }

    LogQueueReader* m_reader = nullptr;
};

TEST_F(LogAt, ARepeatFromTheSameLineWithinTenSecondsIsDropped) {
    const char* const file = __FILE__;
    auto at = [file](int line, const char16_t text[]) { LogPrintAt(0, file, line, u"%s", text); };
    at(10, u"same");
    AdvanceTestClock(LOG_REPEAT_MS - 1);
    at(10, u"same");
    EXPECT_EQ((std::vector<Line>{L(1, "same")}), Read());

    // Another text, another line or another file is no repeat.
    at(10, u"other");
    at(11, u"same");
    static const char s_otherFile[] = "base/rtl/other.cpp";
    LogPrintAt(0, s_otherFile, 10, u"same");
    EXPECT_EQ((std::vector<Line>{L(1, "other"), L(1, "same"), L(1, "same")}), Read());

    // Ten seconds after the first, the same text is news again; the repeat
    // that was dropped did not renew the entry.
    AdvanceTestClock(1);
    at(10, u"same");
    at(10, u"other");
    EXPECT_EQ((std::vector<Line>{L(1, "same")}), Read());
}

TEST_F(LogAt, LocatedMessagesArriveWithSeverityOneAndAsFormatted) {
    LogPrintAt(3, __FILE__, __LINE__, u"%s", u"50% %d done");
    LogPrintAtA(0, __FILE__, __LINE__, "%s", "100% %s");
    EXPECT_EQ((std::vector<Line>{L(1, "50% %d done"), L(1, "100% %s")}), Read());
}

TEST_F(LogAt, TheRepeatFilterSurvivesTheClockWrap) {
    AdvanceTestClock(0u - 5000u - TimeGetMs());
    LogPrintAt(0, __FILE__, 1, u"wrap");
    AdvanceTestClock(9999);
    LogPrintAt(0, __FILE__, 1, u"wrap");
    AdvanceTestClock(1);
    LogPrintAt(0, __FILE__, 1, u"wrap");
    EXPECT_EQ((std::vector<Line>{L(1, "wrap"), L(1, "wrap")}), Read());
}

TEST(LogDeathTest, BadArgumentsAreFatal) {
    EXPECT_DEATH(LogPrint(0, nullptr), "Assertion: format");
    EXPECT_DEATH(LogPrintA(0, nullptr), "Assertion: format");
    EXPECT_DEATH(LogPrint(4, u"x"), "Assertion: severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_DEATH(LogPrintA(-1, "x"), "Assertion: severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_DEATH(LogPrintAt(4, __FILE__, __LINE__, u"x"),
                 "Assertion: severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_DEATH(LogVPrint(0, u"x", nullptr), "Assertion: argListPtr");
    EXPECT_DEATH(LogQueueClose(nullptr), "Assertion: logQ");
}

} // namespace
