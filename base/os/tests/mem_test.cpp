#include <gtest/gtest.h>

#include "base/os/core/mem.h"
#include "base/os/core/memlarge.h"
#include "base/os/core/memseam.h"
#include "base/os/core/osleakcheck.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <pthread.h>
#include <sys/resource.h>

using testing::ExitedWithCode;

namespace {

// Death tests re-execute the binary, and its sanitizer reads its options at
// start: what is set here reaches the child. Under a small address-space
// limit the sanitizer's allocator must answer null like the C library's,
// instead of ending the child with a report of its own.
void PrepareOutOfMemoryChild() {
    const char* const current = getenv("ASAN_OPTIONS");
    std::string options = current ? current : "";
    options += ":allocator_may_return_null=1";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
}

// Leaves the child a little address space beyond what it has mapped.
void LimitAddressSpace() {
    MemStatus status;
    MemGetStatus(&status);
    const uint64_t used = (uint64_t)(status.totalVirtualMb - status.availVirtualMb) << 20;
    const rlimit limit = {used + (64u << 20), used + (64u << 20)};
    setrlimit(RLIMIT_AS, &limit);
}

bool AllZero(const void* block, size_t bytes) {
    const unsigned char* const bytePtr = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < bytes; ++i) {
        if (bytePtr[i])
            return false;
    }
    return true;
}

// The flags of the mapping that holds address, from /proc/self/smaps.
std::string MappingFlags(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const uintptr_t at = (uintptr_t)address;
    bool inside = false;
    std::string line;
    while (std::getline(smaps, line)) {
        unsigned long long begin = 0, end = 0;
        if (sscanf(line.c_str(), "%llx-%llx ", &begin, &end) == 2) {
            inside = begin <= at && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return "";
}

} // namespace

TEST(MemHash, StartValueAndSpread) {
    EXPECT_EQ(0x325D1EAEu, HashBytes(nullptr, 0));
    EXPECT_EQ(0x325D1EAEu, HashBytes("x", 0));
    const uint32_t ab = HashBytes("ab", 2);
    EXPECT_EQ(ab, HashBytes("ab", 2));
    EXPECT_NE(ab, HashBytes("ba", 2));
    EXPECT_NE(HashBytes("a", 1), HashBytes("b", 1));
    EXPECT_NE(HashBytes("\0", 1), HashBytes("\0\0", 2));
}

TEST(MemAlloc, SizesAndZeroFill) {
    void* empty = MemAlloc(0, 0, __FILE__, __LINE__);
    ASSERT_NE(nullptr, empty);
    EXPECT_GE(MemSize(empty), 1u);
    MemFree(empty);
    MemFree(nullptr);

    for (size_t bytes : {1u, 24u, 4096u, 1u << 20, 3u << 20}) {
        // Dirty the heap first so a zeroed block is the flag's doing.
        void* dirty = MemAlloc(bytes, 0, __FILE__, __LINE__);
        memset(dirty, 0xA5, bytes);
        MemFree(dirty);
        void* zeroed = MemAlloc(bytes, MEM_FLAG_ZERO, __FILE__, __LINE__);
        EXPECT_GE(MemSize(zeroed), bytes);
        EXPECT_TRUE(AllZero(zeroed, bytes)) << bytes;
        MemFree(zeroed);
    }

    const char text[] = "duplicate me";
    char* copy = static_cast<char*>(MemDup(text, sizeof(text), 0, __FILE__, __LINE__));
    EXPECT_STREQ(text, copy);
    MemFree(copy);
}

TEST(MemRealloc, NullBlockAllocatesWithTheFlags) {
    void* zeroed = MemRealloc(nullptr, 300, MEM_FLAG_ZERO, __FILE__, __LINE__);
    EXPECT_TRUE(AllZero(zeroed, 300));
    char* grown = static_cast<char*>(MemRealloc(zeroed, 5000, MEM_FLAG_ZERO, __FILE__, __LINE__));
    ASSERT_NE(nullptr, grown);
    EXPECT_TRUE(AllZero(grown, 300));
    EXPECT_GE(MemSize(grown), 5000u);
    MemFree(grown);
}

TEST(MemRealloc, InPlaceRefusalKeepsTheBlock) {
    char* block = static_cast<char*>(MemAlloc(40, 0, __FILE__, __LINE__));
    memset(block, 'k', 40);
    const size_t usable = MemSize(block);
    EXPECT_EQ(nullptr, MemRealloc(block, usable + 4096, MEM_FLAG_IN_PLACE, __FILE__, __LINE__));
    EXPECT_EQ(usable, MemSize(block));
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ('k', block[i]);
    // Within the usable size the block stays where it is.
    EXPECT_EQ(block, MemRealloc(block, usable, MEM_FLAG_IN_PLACE, __FILE__, __LINE__));
    EXPECT_EQ(block, MemRealloc(block, 8, MEM_FLAG_IN_PLACE, __FILE__, __LINE__));
    MemFree(block);
}

TEST(MemRealloc, ToZeroBytesKeepsAValidBlock) {
    void* block = MemAlloc(64, 0, __FILE__, __LINE__);
    void* shrunk = MemRealloc(block, 0, 0, __FILE__, __LINE__);
    ASSERT_NE(nullptr, shrunk);
    EXPECT_GE(MemSize(shrunk), 1u);
    MemFree(shrunk);
}

TEST(MemAlloc, SizeLimitIsAnAssertion) {
    EXPECT_EXIT(MemAlloc(MAX_ALLOC, 0, "caller.cpp", 5), ExitedWithCode(1),
                "Assertion: bytes < MAX_ALLOC\r\nbase/os/core/mem.cpp\\([0-9]+\\)");
    void* block = MEM_ALLOC(8);
    EXPECT_EXIT(MemRealloc(block, (size_t)-1, 0, "caller.cpp", 6), ExitedWithCode(1),
                "Assertion: bytes < MAX_ALLOC\r\nbase/os/core/mem.cpp\\([0-9]+\\)");
    // The largest size passes the check (whether it can be had is another
    // matter).
    PrepareOutOfMemoryChild();
    EXPECT_EXIT(
        {
            LimitAddressSpace();
            MemAlloc(MAX_ALLOC - 1, 0, "caller.cpp", 7);
            exit(0);
        },
        ExitedWithCode(1), "Assertion: Out of memory\r\ncaller.cpp\\(7\\)");
    MemFree(block);
}

TEST(MemAlloc, OutOfMemoryReportsTheCaller) {
    PrepareOutOfMemoryChild();
    EXPECT_EXIT(
        {
            LimitAddressSpace();
            MemAlloc(256u << 20, MEM_FLAG_ZERO, "game/big/loader.cpp", 77);
        },
        ExitedWithCode(1), "Assertion: Out of memory\r\ngame/big/loader.cpp\\(77\\)");
    const std::string log = TestReadLog();
    EXPECT_NE(std::string::npos, log.find("Assertion: Out of memory\r\ngame/big/loader.cpp(77)\r\n"));

    EXPECT_EXIT(
        {
            void* block = MemAlloc(16, 0, __FILE__, __LINE__);
            LimitAddressSpace();
            MemRealloc(block, 256u << 20, 0, "game/big/grower.cpp", 12);
        },
        ExitedWithCode(1), "Assertion: Out of memory\r\ngame/big/grower.cpp\\(12\\)");
}

// A table block is zeroed and starts on a cache line; from a large page up
// it starts on a large page, asks for large pages over its whole length, and
// its pages are given back when it is freed. The pages themselves may still
// be small when the system has none to give.
TEST(MemAllocTable, AlignsZeroesAndAsksForLargePages) {
    constexpr size_t LARGE_PAGE = 2u << 20;
    for (const size_t bytes : {size_t{1}, size_t{100}, LARGE_PAGE - 1}) {
        uint8_t* const table = static_cast<uint8_t*>(MemAllocTable(bytes, __FILE__, __LINE__));
        EXPECT_EQ(0u, (uintptr_t)table % 64) << bytes;
        EXPECT_EQ(bytes, (size_t)std::count(table, table + bytes, 0)) << bytes;
        memset(table, 0xFF, bytes);
        MemFreeTable(table, bytes);
    }

    const size_t bytes = 3 * LARGE_PAGE + 100;
    uint8_t* const table = static_cast<uint8_t*>(MemAllocTable(bytes, __FILE__, __LINE__));
    ASSERT_EQ(0u, (uintptr_t)table % LARGE_PAGE);
    EXPECT_EQ(bytes, (size_t)std::count(table, table + bytes, 0));
    memset(table, 0xFF, bytes);
    if (MappingFlags(table).empty())
        GTEST_SKIP() << "no /proc/self/smaps";
    EXPECT_NE(std::string::npos, MappingFlags(table).find(" hg")) << MappingFlags(table);
    EXPECT_NE(std::string::npos, MappingFlags(table + bytes - 1).find(" hg"));
    MemFreeTable(table, bytes);
    EXPECT_EQ("", MappingFlags(table));
    EXPECT_EQ("", MappingFlags(table + bytes - 1));
}

// A block of a large page or more starts on one and asks for large pages
// over the large pages it covers; a block grown past one asks again.
TEST(MemAlloc, LargeBlocksStartOnALargePageAndAskForLargePages) {
    constexpr size_t LARGE_PAGE = 2u << 20;
    const size_t bytes = LARGE_PAGE + 300000;
    uint8_t* const block = static_cast<uint8_t*>(MemAlloc(bytes, 0, __FILE__, __LINE__));
    ASSERT_EQ(0u, (uintptr_t)block % LARGE_PAGE);
    memset(block, 0x5A, bytes);
    if (MappingFlags(block).empty())
        GTEST_SKIP() << "no /proc/self/smaps";
    EXPECT_NE(std::string::npos, MappingFlags(block).find(" hg")) << MappingFlags(block);

    uint8_t* const grown = static_cast<uint8_t*>(MemRealloc(block, 3 * LARGE_PAGE, 0, __FILE__, __LINE__));
    EXPECT_EQ(bytes, (size_t)std::count(grown, grown + bytes, 0x5A));
    const uintptr_t firstWhole = ((uintptr_t)grown + LARGE_PAGE - 1) & ~(uintptr_t)(LARGE_PAGE - 1);
    EXPECT_NE(std::string::npos, MappingFlags(reinterpret_cast<uint8_t*>(firstWhole)).find(" hg"));
    MemFree(grown);
}

// A thread's heap asks for large pages over its mapping and the reserve it
// grows into, and a block that the grown heap serves lies in large pages.
TEST(MemAdviseThreadHeap, TheThreadsHeapAsksForLargePages) {
#ifdef KS_LEAK_CHECKED
    GTEST_SKIP() << "the sanitizer's allocator maps its blocks on its own";
#endif
    std::string smallFlags;
    std::string bigFlags;
    bool advised = false;
    std::thread([&] {
        advised = MemAdviseThreadHeap(8u << 20);
        void* const small = malloc(64);
        void* const big = malloc(3u << 20);
        smallFlags = MappingFlags(small);
        bigFlags = MappingFlags(static_cast<char*>(big) + (3u << 20) - 1);
        free(big);
        free(small);
    }).join();
    EXPECT_TRUE(advised);
    if (smallFlags.empty())
        GTEST_SKIP() << "no /proc/self/smaps";
    EXPECT_NE(std::string::npos, smallFlags.find(" hg")) << smallFlags;
    EXPECT_NE(std::string::npos, bigFlags.find(" hg")) << bigFlags;
}

// A freed block comes back to the thread's next request of its size class,
// the latest first, and to no other class; sizes above the bound pass
// through the heap.
TEST(MemAllocCached, FreedBlocksServeTheirClassAgain) {
    void* const first = MemAllocCached(100, __FILE__, __LINE__);
    void* const second = MemAllocCached(120, __FILE__, __LINE__);
    memset(first, 1, 100);
    memset(second, 2, 120);
    MemFreeCached(first, 100);
    MemFreeCached(second, 120);

    void* const other = MemAllocCached(200, __FILE__, __LINE__);
    EXPECT_EQ(0u, (uintptr_t)other % 64);
    EXPECT_NE(first, other);
    EXPECT_NE(second, other);
    // Any size of the class may take a block that a smaller one asked for.
    void* const again = MemAllocCached(128, __FILE__, __LINE__);
    EXPECT_EQ(second, again);
    memset(again, 3, 128);
    EXPECT_EQ(first, MemAllocCached(65, __FILE__, __LINE__));
    MemFreeCached(first, 65);
    MemFreeCached(again, 128);
    MemFreeCached(other, 200);

    void* const large = MemAllocCached(MEM_CACHED_MAX + 1, __FILE__, __LINE__);
    memset(large, 4, MEM_CACHED_MAX + 1);
    MemFreeCached(large, MEM_CACHED_MAX + 1);
    MemFreeCached(nullptr, 16);
}

// Blocks that a thread frees stay with it, whichever thread made them, and
// go back to the heap when it ends: the leak checker of sanitizer builds
// finds them otherwise. So do the blocks that the thread's own destructors
// free, before the cache's end (a thread-local object) or after it (a later
// key's destructor).
TEST(MemAllocCached, AThreadsBlocksGoBackWhenItEnds) {
    std::vector<void*> blocks;
    for (size_t bytes = 1; bytes <= MEM_CACHED_MAX; bytes += 97)
        blocks.push_back(MemAllocCached(bytes, __FILE__, __LINE__));
    pthread_key_t lateKey;
    ASSERT_EQ(0, pthread_key_create(&lateKey, [](void* block) { MemFreeCached(block, 64); }));
    void* freedByWorker = nullptr;
    std::thread worker([&] {
        static thread_local struct CThreadFree {
            ~CThreadFree() { MemFreeCached(block, 64); }
            void* block = nullptr;
        } t_threadFree;
        t_threadFree.block = MemAllocCached(64, __FILE__, __LINE__);
        pthread_setspecific(lateKey, MemAllocCached(64, __FILE__, __LINE__));
        size_t bytes = 1;
        for (void* const block : blocks) {
            MemFreeCached(block, bytes);
            bytes += 97;
        }
        freedByWorker = MemAllocCached(1, __FILE__, __LINE__);
        MemFreeCached(freedByWorker, 1);
    });
    worker.join();
    pthread_key_delete(lateKey);
    EXPECT_EQ(blocks[0], freedByWorker);
}

#if defined(KS_SANITIZE)
TEST(MemAllocCachedDeathTest, AKeptBlockIsStillCaughtWhenUsed) {
    EXPECT_DEATH(
        {
            char* const block = static_cast<char*>(MemAllocCached(200, __FILE__, __LINE__));
            MemFreeCached(block, 200);
            block[100] = 1;
        },
        "use-after-poison");
}
#endif

TEST(MemStatus, FiguresAreConsistent) {
    MemStatus status;
    MemGetStatus(&status);
    EXPECT_GT(status.totalPhysMb, 0u);
    EXPECT_LE(status.availPhysMb, status.totalPhysMb);
    EXPECT_GE(status.totalPageMb, status.totalPhysMb);
    EXPECT_LE(status.availPageMb, status.totalPageMb);
    EXPECT_LE(status.memoryLoad, 100u);
    EXPECT_LE(status.availVirtualMb, status.totalVirtualMb);
    EXPECT_GT(status.totalVirtualMb - status.availVirtualMb, 0u);

    // The address-space figures follow the process's limit.
    rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_AS, &saved));
    const uint64_t used = (uint64_t)(status.totalVirtualMb - status.availVirtualMb) << 20;
    rlimit limit = saved;
    limit.rlim_cur = used + (1024u << 20);
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &limit));
    MemGetStatus(&status);
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &saved));
    EXPECT_EQ((uint32_t)(limit.rlim_cur >> 20), status.totalVirtualMb);
    EXPECT_NEAR(1024.0, (double)status.availVirtualMb, 64.0);
}

namespace {

struct SeenRequests {
    std::vector<size_t> sizes;
    std::vector<int> lines;
};

// Records the requests of this file alone: the library's own (a thread's
// start) come with their own files.
void IRecordRequest(void* param, size_t bytes, const char sourceFile[], int line) {
    if (!sourceFile || strcmp(sourceFile, __FILE__) != 0)
        return;
    SeenRequests* const seen = static_cast<SeenRequests*>(param);
    // Recording allocates: the observer is off meanwhile.
    void* installedParam = nullptr;
    const MemAllocObserver installed = IMemSetAllocObserver(nullptr, nullptr, &installedParam);
    seen->sizes.push_back(bytes);
    seen->lines.push_back(line);
    IMemSetAllocObserver(installed, installedParam, nullptr);
}

} // namespace

// The tests' observer sees every request of its thread for a new or moved
// block, and nothing of other threads or of resizing in place.
TEST(MemAllocObserver, SeesTheThreadsRequests) {
    SeenRequests seen;
    void* previousParam = &seen;
    ASSERT_EQ(IMemSetAllocObserver(IRecordRequest, &seen, &previousParam), nullptr);
    EXPECT_EQ(previousParam, nullptr);
    void* const block = MemAlloc(40, 0, __FILE__, 1);
    void* const grown = MemRealloc(block, 4000, 0, __FILE__, 2);
    EXPECT_EQ(MemRealloc(grown, 10, MEM_FLAG_IN_PLACE, __FILE__, 3), grown);
    void* const copy = MemDup(grown, 8, 0, __FILE__, 4);
    void* const table = MemAllocTable(100, __FILE__, 5);
    void* const cached = MemAllocCached(64, __FILE__, 6);
    std::thread([] { MemFree(MemAlloc(7, 0, __FILE__, 7)); }).join();
    MemFreeCached(cached, 64);
    MemFreeTable(table, 100);
    MemFree(copy);
    MemFree(grown);
    EXPECT_EQ(IMemSetAllocObserver(nullptr, nullptr, nullptr), IRecordRequest);
    EXPECT_EQ(seen.sizes, (std::vector<size_t>{40, 4000, 8, 100, 64}));
    EXPECT_EQ(seen.lines, (std::vector<int>{1, 2, 4, 5, 6}));
}
