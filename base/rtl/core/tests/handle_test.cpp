#include <gtest/gtest.h>

#include "base/rtl/core/handle.h"
#include "base/rtl/core/handleint.h"
#include "tests/support/testlog.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t FILE_KEY = HandleMakeKey("file");
constexpr uint32_t CMD_KEY = HandleMakeKey("cmd");

std::atomic<int> s_liveObjects{0};

struct CTestObject : CRefObject {
    explicit CTestObject(int id = 0) : m_id(id) { ++s_liveObjects; }
    ~CTestObject() override {
        --s_liveObjects;
        if (m_onDestroy)
            m_onDestroy();
    }
    int m_id;
    std::function<void()> m_onDestroy;
};

CTestObject* TestGet(HHandle handle, uint32_t key = FILE_KEY) {
    return static_cast<CTestObject*>(HandleGet(handle, key));
}

std::string RegexEscape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (std::string("\\()[]{}.*+?^$|").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

TEST(Handle, KeysAreFourCharacterCodes) {
    EXPECT_EQ(0x66696C65u, FILE_KEY);
    EXPECT_EQ(0x00636D64u, CMD_KEY);
    EXPECT_EQ(0x6D646C20u, HandleMakeKey("mdl "));
}

TEST(Handle, CreateGetAndCloseManageTheReference) {
    std::vector<HHandle> closed;
    static std::vector<HHandle>* s_closed;
    s_closed = &closed;
    CTestObject* const object = new CTestObject(7);

    const HHandle handle = HandleCreate(
        object, "HFile", FILE_KEY, [](HHandle h) { s_closed->push_back(h); }, nullptr);
    EXPECT_EQ(1u, object->RefCount());
    EXPECT_EQ(object, TestGet(handle));
    EXPECT_EQ(nullptr, HandleGet(nullptr, FILE_KEY));

    HandleClose(handle);
    EXPECT_EQ(0, s_liveObjects.load());
    EXPECT_EQ(std::vector<HHandle>{handle}, closed);
    HandleCloseSafe(nullptr);
}

// Key 0 on the handle turns the check off for every caller's key.
TEST(Handle, KeyZeroAcceptsAnyKey) {
    const HHandle profile = HandleCreate(new CTestObject, "HProfile", 0, nullptr, nullptr);
    EXPECT_NE(nullptr, HandleGet(profile, FILE_KEY));
    EXPECT_NE(nullptr, HandleGet(profile, 0));
    HandleClose(profile);
}

TEST(Handle, DuplicateSurvivesOneClose) {
    struct Seen {
        HHandle oldHandle, newHandle;
        int closes;
    };
    static Seen s_seen;
    s_seen = {};
    CTestObject* const object = new CTestObject(3);
    const HHandle first = HandleCreate(
        object, "HFile", FILE_KEY, [](HHandle) { ++s_seen.closes; },
        [](HHandle oldHandle, HHandle newHandle) {
            s_seen = {oldHandle, newHandle, s_seen.closes};
        });

    const HHandle second = HandleDuplicate(first);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, s_seen.oldHandle);
    EXPECT_EQ(second, s_seen.newHandle);
    EXPECT_EQ(2u, object->RefCount());
    EXPECT_EQ(object, TestGet(second)); // same object and key

    HandleClose(first);
    EXPECT_EQ(1, s_liveObjects.load());
    EXPECT_EQ(object, TestGet(second));
    HandleClose(second);
    EXPECT_EQ(0, s_liveObjects.load());
    EXPECT_EQ(2, s_seen.closes); // the duplicate carries the close callback too
}

// 256 records to a chunk. Chunks stay with the table once made: a stale
// handle must always find a record that tells it is stale, never memory given
// back to the heap. Closed records serve the next handles.
TEST(Handle, ChunksGrowAndAreKeptForReuse) {
    const uint32_t chunksBefore = IHandleGetChunkCount();
    const uint32_t liveBefore = IHandleGetAllocCount();
    std::vector<HHandle> handles;
    for (int i = 0; i < 1000; ++i)
        handles.push_back(HandleCreate(new CTestObject(i), "HFile", FILE_KEY, nullptr, nullptr));
    const uint32_t chunks = IHandleGetChunkCount();
    EXPECT_GE(chunks, chunksBefore + (1000 - 1) / 256); // a thread's handles come from one shard
    EXPECT_EQ(liveBefore + 1000, IHandleGetAllocCount());
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(i, TestGet(handles[i])->m_id);

    for (HHandle handle : handles)
        HandleClose(handle);
    EXPECT_EQ(chunks, IHandleGetChunkCount());
    EXPECT_EQ(liveBefore, IHandleGetAllocCount());
    EXPECT_EQ(0, s_liveObjects.load());

    // The same number again fits in the records the first ones left.
    handles.clear();
    for (int i = 0; i < 1000; ++i)
        handles.push_back(HandleCreate(new CTestObject(i), "HFile", FILE_KEY, nullptr, nullptr));
    EXPECT_EQ(chunks, IHandleGetChunkCount());
    for (HHandle handle : handles)
        HandleClose(handle);
}

// A closed handle's record is taken over by a later handle sooner or later.
// The new handle differs from the stale one in its generation, and the stale
// copy resolves to nothing instead of to the new object.
TEST(Handle, StaleValueOfAReusedRecordResolvesToNothing) {
    const uint32_t staleBefore = IHandleGetStaleLookups();
    const HHandle stale = HandleCreate(new CTestObject(-1), "HFile", FILE_KEY, nullptr, nullptr);
    const uint32_t slot = IHandleGetSlot(stale);
    HandleClose(stale);

    // Closed records wait while the other free list serves, but they come
    // back before the shard makes a new chunk.
    std::vector<HHandle> handles;
    HHandle reuse = nullptr;
    const uint32_t chunks = IHandleGetChunkCount();
    while (!reuse && IHandleGetChunkCount() == chunks) {
        const HHandle handle =
            HandleCreate(new CTestObject((int)handles.size()), "HFile", FILE_KEY, nullptr, nullptr);
        handles.push_back(handle);
        if (IHandleGetSlot(handle) == slot)
            reuse = handle;
    }
    ASSERT_NE(nullptr, reuse) << "the closed record was never taken over";
    EXPECT_NE(stale, reuse);
    EXPECT_EQ(nullptr, HandleGet(stale, FILE_KEY));
    EXPECT_EQ(nullptr, HandleGet(stale, CMD_KEY)) << "a stale handle has no key to mismatch";
    EXPECT_EQ(nullptr, HandleAcquire(stale, FILE_KEY));
    EXPECT_EQ((int)handles.size() - 1, TestGet(reuse)->m_id);
    EXPECT_EQ(staleBefore + 3, IHandleGetStaleLookups());

    for (HHandle handle : handles)
        HandleClose(handle);
    // Stale again, and its slot's newer life stale as well.
    EXPECT_EQ(nullptr, HandleGet(stale, FILE_KEY));
    EXPECT_EQ(nullptr, HandleGet(reuse, FILE_KEY));
}

// Values that name no record at all, or a record that never held an object,
// resolve to nothing too.
TEST(Handle, ForgedValuesResolveToNothing) {
    const HHandle keeper = HandleCreate(new CTestObject, "HFile", FILE_KEY, nullptr, nullptr);
    const uint64_t value = reinterpret_cast<uint64_t>(keeper);
    const uint64_t forged[] = {
        value + (uint64_t{2} << 32), // a generation the record has not reached
        value - (uint64_t{2} << 32), // one it had before
        value | (uint64_t{1} << 32), // an odd generation, which no handle has
        0xFFFFFFFF,                  // a slot past every shard
        uint64_t{4} << 32,           // slot 0's "slot + 1" missing
        0x00000000007FFFFF,          // the last slot of the last shard, never made
    };
    for (const uint64_t bits : forged) {
        EXPECT_EQ(nullptr, HandleGet(reinterpret_cast<HHandle>(bits), FILE_KEY)) << std::hex << bits;
        EXPECT_EQ(nullptr, HandleAcquire(reinterpret_cast<HHandle>(bits), FILE_KEY)) << std::hex << bits;
    }
    EXPECT_NE(nullptr, TestGet(keeper));
    HandleClose(keeper);
}

// The first stale lookup of a run is logged, the rest are only counted.
TEST(Handle, StaleLookupsLogOnce) {
    EXPECT_EXIT(
        {
            CTestLogCapture log;
            const HHandle handle = HandleCreate(new CTestObject, "HFile", FILE_KEY, nullptr, nullptr);
            HandleClose(handle);
            for (int i = 0; i < 3; ++i)
                HandleGet(handle, FILE_KEY);
            exit((int)log.CountLines("stale handle"));
        },
        testing::ExitedWithCode(1), "");
}

// HandleAcquire's object carries a reference of its own: it outlives the
// handle until the caller releases it.
TEST(Handle, AcquiredObjectOutlivesItsHandle) {
    CTestObject* const object = new CTestObject(5);
    const HHandle handle = HandleCreate(object, "HFile", FILE_KEY, nullptr, nullptr);
    CRefObject* const acquired = HandleAcquire(handle, FILE_KEY);
    EXPECT_EQ(object, acquired);
    EXPECT_EQ(2u, object->RefCount());
    HandleClose(handle);
    EXPECT_EQ(1, s_liveObjects.load());
    EXPECT_EQ(5, object->m_id);
    HandleRelease(acquired);
    EXPECT_EQ(0, s_liveObjects.load());
    EXPECT_EQ(nullptr, HandleAcquire(nullptr, FILE_KEY));
}

// One thread makes and closes handles while another resolves each of them,
// racing the close: the resolver gets the object with a reference that keeps
// it alive, or nothing; never an object on its way out. Run by hand under
// ThreadSanitizer, and under AddressSanitizer, which sees any use of a
// destroyed object.
TEST(Handle, CloseOnOneThreadWhileAnotherResolves) {
    constexpr int ROUNDS = 20000;
    constexpr int ALIVE = 0x5A5A5A5A;
    std::atomic<HHandle> published{nullptr};
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<int> resolved{0};

    std::thread resolver([&] {
        while (!done.load(std::memory_order_acquire)) {
            const HHandle handle = published.load(std::memory_order_acquire);
            CRefObject* const object = HandleAcquire(handle, FILE_KEY);
            if (!object)
                continue;
            if (static_cast<CTestObject*>(object)->m_id != ALIVE)
                ++failures;
            ++resolved;
            HandleRelease(object);
        }
    });
    for (int round = 0; round < ROUNDS; ++round) {
        const HHandle handle = HandleCreate(new CTestObject(ALIVE), "HFile", FILE_KEY, nullptr, nullptr);
        published.store(handle, std::memory_order_release);
        if (TestGet(handle)->m_id != ALIVE)
            ++failures;
        HandleClose(handle);
    }
    done.store(true, std::memory_order_release);
    resolver.join();

    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, s_liveObjects.load());
    EXPECT_EQ(nullptr, HandleGet(published.load(), FILE_KEY));
}

TEST(HandleDeath, WrongAccessKeyIsFatalWithBothKeysAndTheObject) {
    CTestObject* const object = new CTestObject;
    const HHandle file = HandleCreate(object, "HFile", FILE_KEY, nullptr, nullptr);
    char expected[128];
    snprintf(expected, sizeof(expected),
             "Assertion: accessKey (0x636d64) != rec->accessKey (0x66696c65),  recObject (0x%016" PRIXPTR ")",
             (uintptr_t)object);
    // The child must see the object where the parent does: fork, no re-execution.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(HandleGet(file, CMD_KEY), RegexEscape(expected));
    GTEST_FLAG_SET(death_test_style, style);
    HandleClose(file);
}

TEST(HandleDeath, MisuseIsFatal) {
    EXPECT_DEATH(HandleClose(nullptr), "Assertion: handle\r?\n");
    EXPECT_DEATH(HandleDuplicate(nullptr), "Assertion: handle\r?\n");
    EXPECT_DEATH(HandleCreate(nullptr, "HFile", FILE_KEY, nullptr, nullptr), "Assertion: object\r?\n");

    const HHandle keeper = HandleCreate(new CTestObject, "HFile", FILE_KEY, nullptr, nullptr);
    const HHandle stale = HandleCreate(new CTestObject, "HFile", FILE_KEY, nullptr, nullptr);
    HandleClose(stale);
    // Closing a handle twice, or duplicating a closed one, is a fault of the
    // caller's bookkeeping, not a stale copy met by chance.
    EXPECT_DEATH(HandleClose(stale), "Assertion: rec->object\r?\n");
    EXPECT_DEATH(HandleDuplicate(stale), "Assertion: rec->object\r?\n");
    EXPECT_DEATH(HandleRelease(nullptr), "Assertion: object\r?\n");
    EXPECT_DEATH(HandleAcquire(keeper, CMD_KEY), "Assertion: accessKey \\(0x636d64\\) != rec->accessKey");
    HandleClose(keeper);
}

TEST(HandleDeath, ReferenceCountMustBeZeroAtDestruction) {
    EXPECT_DEATH(
        {
            CTestObject object;
            object.IncRef();
        },
        "Assertion: !m_refCount\r?\n");
    // A handle whose object lost its reference elsewhere.
    EXPECT_DEATH(
        {
            CTestObject* const object = new CTestObject;
            const HHandle handle = HandleCreate(object, "HFile", FILE_KEY, nullptr, nullptr);
            object->DecRef();
            HandleClose(handle);
        },
        "Assertion: prevCount\r?\n");
}

// A lookup that runs while the last close destroys the object finds the
// handle stale: its generation moved on before the object went, and the
// destructor runs outside the handle lock (the lookup would hang otherwise).
TEST(Handle, LookupDuringTheLastCloseFindsTheHandleStale) {
    CTestObject* const object = new CTestObject;
    const HHandle handle = HandleCreate(object, "HFile", FILE_KEY, nullptr, nullptr);
    std::atomic<int> found{0};
    object->m_onDestroy = [handle, &found] {
        std::thread([handle, &found] {
            found += HandleGet(handle, FILE_KEY) != nullptr;
            found += HandleAcquire(handle, FILE_KEY) != nullptr;
        }).join();
    };
    HandleClose(handle);
    EXPECT_EQ(0, found.load());
}

// Threads create, look up, duplicate, trade and close handles at once; run by
// hand under ThreadSanitizer as well. Every object must go exactly once and
// the table must end empty.
TEST(Handle, ThreadsShareTheTable) {
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 200;
    constexpr int BATCH = 40;

    const uint32_t liveBefore = IHandleGetAllocCount();
    CTestObject* const shared = new CTestObject(-1);
    const HHandle sharedHandle = HandleCreate(shared, "HShared", 0, nullptr, nullptr);
    std::atomic<HHandle> mailbox[THREADS] = {};
    std::atomic<int> failures{0};

    auto worker = [&](int index) {
        std::vector<HHandle> own;
        for (int round = 0; round < ROUNDS; ++round) {
            for (int i = 0; i < BATCH; ++i) {
                const int id = (index * ROUNDS + round) * BATCH + i;
                own.push_back(HandleCreate(new CTestObject(id), "HFile", FILE_KEY, nullptr, nullptr));
            }
            own.push_back(HandleDuplicate(sharedHandle));
            for (int i = 0; i < BATCH; ++i) {
                if (TestGet(own[i])->m_id != (index * ROUNDS + round) * BATCH + i)
                    ++failures;
            }
            // Pass a duplicate to the next thread and close what came in: the
            // last reference of an object often goes on another thread.
            const HHandle outgoing = HandleDuplicate(own[round % BATCH]);
            const HHandle incoming = mailbox[(index + 1) % THREADS].exchange(outgoing);
            if (incoming) {
                if (!TestGet(incoming))
                    ++failures;
                HandleClose(incoming);
            }
            if (TestGet(own.back(), 0) != shared)
                ++failures;
            for (HHandle handle : own)
                HandleClose(handle);
            own.clear();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
        threads.emplace_back(worker, i);
    for (std::thread& thread : threads)
        thread.join();

    for (std::atomic<HHandle>& box : mailbox)
        HandleCloseSafe(box.exchange(nullptr));
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(1u, shared->RefCount());
    EXPECT_EQ(liveBefore + 1, IHandleGetAllocCount());
    HandleClose(sharedHandle);
    EXPECT_EQ(0, s_liveObjects.load());
    EXPECT_EQ(liveBefore, IHandleGetAllocCount());

    // Single handles now: each thread's record goes round between its two
    // free lists while other threads create.
    threads.clear();
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&failures, i] {
            for (int n = 0; n < 2000; ++n) {
                const HHandle handle = HandleCreate(new CTestObject(i), "HFile", FILE_KEY, nullptr, nullptr);
                if (TestGet(handle)->m_id != i)
                    ++failures;
                HandleClose(handle);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, s_liveObjects.load());
    EXPECT_EQ(liveBefore, IHandleGetAllocCount());
}
