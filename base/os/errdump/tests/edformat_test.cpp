#include <gtest/gtest.h>

#include "base/os/errdump/edint.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The reporter's formatter against the C library's as the oracle.
template <typename... Args>
void ExpectLikeSnprintf(const char format[], Args... args) {
    char expected[512];
    char actual[512];
    snprintf(expected, sizeof(expected), format, args...);
    const size_t length = IErrFormat(actual, sizeof(actual), format, args...);
    EXPECT_STREQ(expected, actual) << "format " << format;
    EXPECT_EQ(strlen(expected), length) << "format " << format;
}

// A page that exists but cannot be read.
struct ProtectedPage {
    ProtectedPage() {
        address = static_cast<char*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    }
    ~ProtectedPage() { munmap(address, 4096); }
    char* address;
};

} // namespace

TEST(ErrFormat, MatchesTheCLibrary) {
    ExpectLikeSnprintf("%s: %s", "Assertion", "a < b");
    ExpectLikeSnprintf("%s(%d)", "base/os/x.cpp", 42);
    ExpectLikeSnprintf("%s: %08x %s", "Exception", 0xC0000005u, "");
    ExpectLikeSnprintf("[%+3d][%+3d][%+3d][%+3d]", -32, -16, 0, 48);
    ExpectLikeSnprintf("[% d][% d][%+d]", 5, -5, 0);
    ExpectLikeSnprintf("%#x %#x %#X %#o %#o", 0u, 1u, 0xABCu, 8u, 0u);
    ExpectLikeSnprintf("%016lx %04lx %08lx", 0x12345678abcdefUL, 0x33UL, 0xFFFFFFFFFFUL);
    ExpectLikeSnprintf("%p %p", (void*)0x7ffd1234, (void*)nullptr);
    ExpectLikeSnprintf("[%.*s:%d:%d:%d]", 12, "GenuineIntelExtra", 6, 85, 7);
    ExpectLikeSnprintf("[%5s][%-5s][%.2s][%*d][%-*d]", "ab", "ab", "abc", 4, 7, 4, 7);
    ExpectLikeSnprintf("[%05d][%-05d][%5.3d][%.0d][%x]", -42, 42, 7, 0, 0u);
    ExpectLikeSnprintf("%d %d %u %lld %llu", INT32_MIN, INT32_MAX, UINT32_MAX, (long long)INT64_MIN,
                       (unsigned long long)UINT64_MAX);
    ExpectLikeSnprintf("%hhd %hhu %hd %hu %zu", -1, 255, -2, 65535, (size_t)99);
    ExpectLikeSnprintf("%c%c %3c|%-3c| 100%%", 'o', 'k', 'x', 'y');
    ExpectLikeSnprintf("When: %d/%d/%d %02d:%02d:%02d", 12, 14, 2026, 8, 5, 9);
}

TEST(ErrFormat, CutsAndTerminates) {
    char small[8];
    memset(small, 'x', sizeof(small));
    EXPECT_EQ(7u, IErrFormat(small, sizeof(small), "%s and %d", "long text", 12345));
    EXPECT_STREQ("long te", small);

    char one[1] = {'x'};
    EXPECT_EQ(0u, IErrFormat(one, sizeof(one), "%s", "text"));
    EXPECT_EQ(0, one[0]);

    // Padding is cut as well: nothing past the buffer.
    char padded[6] = {};
    char guard = 'g';
    EXPECT_EQ(5u, IErrFormat(padded, sizeof(padded), "%100d", 1));
    EXPECT_STREQ("     ", padded);
    EXPECT_EQ('g', guard);
}

TEST(ErrFormat, UnreadableTextIsEmptyNotAFault) {
    ProtectedPage page;
    ASSERT_NE(MAP_FAILED, (void*)page.address);
    char text[64];
    const char* unreadable = page.address;
    EXPECT_EQ(4u, IErrFormat(text, sizeof(text), "[%s][%s]", unreadable, reinterpret_cast<const char*>(16)));
    EXPECT_STREQ("[][]", text);
}

TEST(ErrMemRead, ReadsWhatIsThereAndRefusesTheRest) {
    const char source[] = "readable";
    char copy[sizeof(source)] = {};
    EXPECT_TRUE(IErrMemRead(copy, reinterpret_cast<uintptr_t>(source), sizeof(source)));
    EXPECT_STREQ(source, copy);

    ProtectedPage page;
    EXPECT_FALSE(IErrMemRead(copy, reinterpret_cast<uintptr_t>(page.address), 1));
    EXPECT_FALSE(IErrMemRead(copy, 0, 1));
    EXPECT_FALSE(IErrMemRead(copy, UINTPTR_MAX - 2, 8)); // wraps around
    EXPECT_TRUE(IErrMemRead(copy, 0, 0));
}

TEST(ErrMemRead, TextLengthStopsAtTheFirstUnreadableByte) {
    // A text running into a page that cannot be read ends there.
    char* pages =
        static_cast<char*>(mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, (void*)pages);
    memset(pages, 'a', 4096);
    ASSERT_EQ(0, mprotect(pages + 4096, 4096, PROT_NONE));
    EXPECT_EQ(10u, IErrStrLen(pages + 4086, 1000));
    EXPECT_EQ(5u, IErrStrLen(pages + 4086, 5));
    EXPECT_EQ(0u, IErrStrLen(nullptr, 5));
    munmap(pages, 8192);
}

TEST(ErrGuard, TurnsAFaultIntoAResult) {
    int runs = 0;
    EXPECT_TRUE(IErrGuardRun([](void* param) { ++*static_cast<int*>(param); }, &runs));
    EXPECT_EQ(1, runs);
    EXPECT_FALSE(IErrGuardRun([](void*) { *static_cast<volatile int*>(nullptr) = 1; }, nullptr));
    // The guard is gone afterwards and still works a second time.
    EXPECT_FALSE(IErrGuardRun([](void*) { *static_cast<volatile int*>(nullptr) = 2; }, nullptr));
}

TEST(ErrTime, CivilDatesMatchTheCLibrary) {
    const int64_t cases[] = {0,          951782400 /* 2000-02-29 */,  978307200 /* 2001-01-01 */,
                             1798761599, 4107542400 /* 2100-03-01 */, -86400,
                             1709164800 /* 2024-02-29 */};
    for (const int64_t seconds : cases) {
        const time_t value = (time_t)seconds;
        tm expected;
        gmtime_r(&value, &expected);
        int month, day, year, hour, minute, second;
        IErrCivilTime(seconds, &month, &day, &year, &hour, &minute, &second);
        EXPECT_EQ(expected.tm_mon + 1, month) << seconds;
        EXPECT_EQ(expected.tm_mday, day) << seconds;
        EXPECT_EQ(expected.tm_year + 1900, year) << seconds;
        EXPECT_EQ(expected.tm_hour, hour) << seconds;
        EXPECT_EQ(expected.tm_min, minute) << seconds;
        EXPECT_EQ(expected.tm_sec, second) << seconds;
    }
}
