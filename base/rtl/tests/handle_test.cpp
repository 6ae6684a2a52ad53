#include <gtest/gtest.h>

#include "base/rtl/handle.h"
#include "base/rtl/handleint.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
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

// 256 records to a chunk; the table gives all chunks back with its last handle.
TEST(Handle, ChunksGrowAndAreFreedWithTheLastHandle) {
    std::vector<HHandle> handles;
    for (int i = 0; i < 256; ++i)
        handles.push_back(HandleCreate(new CTestObject(i), "HFile", FILE_KEY, nullptr, nullptr));
    EXPECT_EQ(1u, IHandleGetChunkCount());
    handles.push_back(HandleCreate(new CTestObject(256), "HFile", FILE_KEY, nullptr, nullptr));
    EXPECT_EQ(2u, IHandleGetChunkCount());
    EXPECT_EQ(257u, IHandleGetAllocCount());
    for (int i = 0; i < 257; ++i)
        EXPECT_EQ(i, TestGet(handles[i])->m_id);

    for (HHandle handle : handles)
        HandleClose(handle);
    EXPECT_EQ(0u, IHandleGetChunkCount());
    EXPECT_EQ(0u, IHandleGetAllocCount());
    EXPECT_EQ(0, s_liveObjects.load());

    // A new handle starts a new chunk.
    const HHandle again = HandleCreate(new CTestObject, "HFile", FILE_KEY, nullptr, nullptr);
    EXPECT_EQ(1u, IHandleGetChunkCount());
    HandleClose(again);
}

// Closed records wait on the other free list until the list new handles come
// from runs dry, so a stale handle stays visibly closed for a while.
TEST(Handle, ClosedRecordIsNotReusedAtOnce) {
    const HHandle keeper = HandleCreate(new CTestObject, "HFile", FILE_KEY, nullptr, nullptr);
    const HHandle closed = HandleCreate(new CTestObject, "HFile", FILE_KEY, nullptr, nullptr);
    HandleClose(closed);

    std::vector<HHandle> handles;
    for (int i = 0; i < 254; ++i) { // the rest of the first chunk
        handles.push_back(HandleCreate(new CTestObject, "HFile", FILE_KEY, nullptr, nullptr));
        EXPECT_NE(closed, handles.back());
    }
    EXPECT_EQ(1u, IHandleGetChunkCount());
    // Only now do the lists swap, and the closed record comes back.
    handles.push_back(HandleCreate(new CTestObject, "HFile", FILE_KEY, nullptr, nullptr));
    EXPECT_EQ(closed, handles.back());
    EXPECT_EQ(1u, IHandleGetChunkCount());

    handles.push_back(keeper);
    for (HHandle handle : handles)
        HandleClose(handle);
    EXPECT_EQ(0u, IHandleGetChunkCount());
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
    EXPECT_DEATH(HandleGet(stale, FILE_KEY), "Assertion: rec->object\r?\n");
    EXPECT_DEATH(HandleClose(stale), "Assertion: rec->object\r?\n");
    EXPECT_DEATH(HandleDuplicate(stale), "Assertion: rec->object\r?\n");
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
// handle closed: the record is cleared before the object goes, and the
// destructor runs outside the handle lock (the lookup would hang otherwise).
TEST(HandleDeath, LookupDuringTheLastCloseFindsTheHandleClosed) {
    EXPECT_DEATH(
        {
            CTestObject* const object = new CTestObject;
            const HHandle handle = HandleCreate(object, "HFile", FILE_KEY, nullptr, nullptr);
            object->m_onDestroy = [handle] {
                std::thread([handle] {
                    if (HandleGet(handle, FILE_KEY))
                        fprintf(stderr, "lookup returned a dying object\n");
                }).join();
            };
            HandleClose(handle);
        },
        "Assertion: rec->object\r?\n");
}

// Threads create, look up, duplicate, trade and close handles at once; run by
// hand under ThreadSanitizer as well. Every object must go exactly once and
// the table must end empty.
TEST(Handle, ThreadsShareTheTable) {
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 200;
    constexpr int BATCH = 40;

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
    EXPECT_EQ(1u, IHandleGetAllocCount());
    HandleClose(sharedHandle);
    EXPECT_EQ(0, s_liveObjects.load());
    EXPECT_EQ(0u, IHandleGetAllocCount());
    EXPECT_EQ(0u, IHandleGetChunkCount());

    // Single handles now: the table empties and frees its chunk again and
    // again while other threads create.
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
    EXPECT_EQ(0u, IHandleGetChunkCount());
}
