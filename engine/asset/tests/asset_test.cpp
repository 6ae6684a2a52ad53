// The asset loader: archive files that arrive while a request waits, files
// that never come, damaged files, cancelled requests, a loader destroyed with
// requests in every state, priorities and the byte budget, and decodes on
// the decode thread.

#include "engine/asset/asset.h"

#include "base/os/exe/exeapi.h"

#include "tests/support/testclock.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A test file decodes when it starts with "ok:"; its value is the rest.
bool Decode(void*, const void* content, uint32_t bytes, void** value, char16_t problem[]) {
    const std::string text(static_cast<const char*>(content), bytes);
    if (text.rfind("ok:", 0) != 0) {
        const std::u16string why = u"no ok mark";
        std::copy(why.begin(), why.end(), problem);
        return false;
    }
    *value = new std::string(text.substr(3));
    return true;
}

std::atomic<int> s_discarded;

void Discard(void* value) {
    delete static_cast<std::string*>(value);
    ++s_discarded;
}

struct Done {
    uintptr_t param;
    uint32_t status;
    std::string value;
    bool operator==(const Done&) const = default;
};

std::vector<Done> s_done;

void Collect(void* param, const AssetDone& done) {
    std::string value;
    if (done.value) {
        value = *static_cast<std::string*>(done.value);
        delete static_cast<std::string*>(done.value);
    }
    s_done.push_back({(uintptr_t)param, done.status, value});
}

void* Param(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// Opens a file with its read finished, so that the loader finds it ready at
// its first try.
HFile OpenReady(const char16_t path[], uint32_t* error) {
    const HFile file = FileOpen(path, FILE_OPEN_READ, error);
    if (file) {
        uint32_t bytes = 0;
        FileUnlock(file, FileLock(file, &bytes));
    }
    return file;
}

// The test kinds differ only in how they open and where they decode.
AssetKind TestKind(HFile (*open)(const char16_t path[], uint32_t* error), uint32_t flags) {
    return {
        open, Decode, Collect, Discard, nullptr, u"Test '%s' missing (error %u)", u"Test '%s' damaged: %s",
        flags};
}

const AssetKind KIND = TestKind(nullptr, 0);
const AssetKind THREAD_KIND = TestKind(nullptr, ASSET_KIND_DECODE_ANY_THREAD);
const AssetKind READY_KIND = TestKind(OpenReady, 0);
const AssetKind NO_WAIT_KIND = TestKind(nullptr, ASSET_KIND_NO_WAIT);

class AssetTest : public testing::Test {
protected:
    void SetUp() override {
        s_done.clear();
        s_discarded = 0;
        uint32_t error = 0;
        m_archive = FileOpenArchive(TestWiden(TestTempPath(TestUniqueName("asset", ".dat"))).c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(nullptr, m_archive) << error;
        FileSetAutoCommit(m_archive, true);
        FileSetDefaultArchive(m_archive);
    }
    void TearDown() override {
        AssetSetArrivalProc(nullptr);
        AssetLoaderDestroy(m_loader);
        FileCloseArchive(m_archive);
    }

    void MakeLoader(uint32_t pollTicks = 1, uint32_t bytesPerTick = 0, uint32_t waitLimitMs = 0) {
        m_loader = AssetLoaderCreate({pollTicks, bytesPerTick, waitLimitMs});
    }

    void Store(FileId fileId, const std::string& bytes) {
        const HFile file = FileOpenStream(m_archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(nullptr, file);
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        FileClose(file);
    }

    // Updates until the completions reach count.
    bool UpdateUntil(size_t count) {
        return TestWaitUntil([&] {
            AssetLoaderUpdate(m_loader);
            return s_done.size() >= count;
        });
    }

    HArchive m_archive = nullptr;
    CAssetLoader* m_loader = nullptr;
};

} // namespace

TEST_F(AssetTest, AnArchiveFileThatArrivesWhileARequestWaitsIsLoadedOnce) {
    MakeLoader();
    CTestLogCapture log;
    const AssetRequest request = AssetLoadId(m_loader, KIND, 0x700, Param(1), ASSET_PRIORITY_NORMAL);
    for (int i = 0; i < 5; ++i)
        AssetLoaderUpdate(m_loader);
    EXPECT_TRUE(s_done.empty());
    EXPECT_TRUE(AssetIsPending(m_loader, request));
    EXPECT_FALSE(AssetIsOpen(m_loader, request));
    EXPECT_FALSE(AssetComplete(m_loader, request)) << "nothing to wait for yet";
    EXPECT_TRUE(log.TakeTexts().empty()) << "a file a download may bring is no failure";

    Store(0x700, "ok:arrived");
    ASSERT_TRUE(UpdateUntil(1));
    for (int i = 0; i < 5; ++i)
        AssetLoaderUpdate(m_loader);
    EXPECT_EQ((std::vector<Done>{{1, ASSET_LOADED, "arrived"}}), s_done);
    EXPECT_FALSE(AssetIsPending(m_loader, request));
    EXPECT_EQ(0u, AssetGetPendingCount(m_loader));
    EXPECT_TRUE(log.TakeTexts().empty());

    // Loaded again on request, as a driver that dropped its copy asks.
    Store(0x700, "ok:again");
    AssetReload(m_loader, request);
    EXPECT_EQ(1u, AssetGetPendingCount(m_loader));
    ASSERT_TRUE(UpdateUntil(2));
    EXPECT_EQ((Done{1, ASSET_LOADED, "again"}), s_done[1]);
    AssetRelease(m_loader, request);
}

namespace {

bool s_mayArrive;
std::vector<FileId> s_asked;

bool MayArrive(FileId fileId) {
    s_asked.push_back(fileId);
    return s_mayArrive;
}

} // namespace

// The ways a file can fail to come, each logged once and completed once.
TEST_F(AssetTest, AFileThatNeverComesEndsOnceWithOneLogLine) {
    TestClock().Reset(1000, 0);
    TestClock().Install();
    MakeLoader(1, 0, 5000);
    CTestLogCapture log;
    s_mayArrive = true;
    s_asked.clear();
    AssetSetArrivalProc(MayArrive);

    // An ordinary file is there or not: no download brings it.
    const std::u16string absent = TestWidePath(TestTempPath("no-such-asset.bin"));
    AssetLoad(m_loader, KIND, absent.c_str(), Param(1), ASSET_PRIORITY_NORMAL);
    ASSERT_EQ(1u, s_done.size());
    EXPECT_EQ(ASSET_MISSING, s_done[0].status);
    // A kind that never waits, as string files do.
    AssetLoadId(m_loader, NO_WAIT_KIND, 0x801, Param(2), ASSET_PRIORITY_NORMAL);
    ASSERT_EQ(2u, s_done.size());
    EXPECT_EQ((Done{2, ASSET_MISSING, ""}), s_done[1]);
    EXPECT_TRUE(s_asked.empty()) << "neither could arrive";

    // An archive file waits for the wait limit, by the context's clock.
    AssetLoadId(m_loader, KIND, 0x802, Param(3), ASSET_PRIORITY_NORMAL);
    // One the download says it cannot bring ends at its next try.
    AssetLoadId(m_loader, KIND, 0x803, Param(4), ASSET_PRIORITY_NORMAL);
    EXPECT_EQ(2u, s_done.size());
    s_asked.clear();
    s_mayArrive = false;
    AssetLoaderUpdate(m_loader);
    EXPECT_EQ((std::vector<FileId>{0x802, 0x803}), s_asked);
    ASSERT_EQ(4u, s_done.size());
    EXPECT_EQ((Done{3, ASSET_MISSING, ""}), s_done[2]);
    EXPECT_EQ((Done{4, ASSET_MISSING, ""}), s_done[3]);

    s_mayArrive = true;
    AssetLoadId(m_loader, KIND, 0x804, Param(5), ASSET_PRIORITY_NORMAL);
    TestClock().AdvanceMs(4999);
    AssetLoaderUpdate(m_loader);
    EXPECT_EQ(4u, s_done.size()) << "not five seconds yet";
    TestClock().AdvanceMs(1);
    AssetLoaderUpdate(m_loader);
    ASSERT_EQ(5u, s_done.size());
    EXPECT_EQ((Done{5, ASSET_MISSING, ""}), s_done[4]);
    for (int i = 0; i < 5; ++i)
        AssetLoaderUpdate(m_loader);
    EXPECT_EQ(5u, s_done.size());
    EXPECT_EQ(0u, AssetGetPendingCount(m_loader));

    const std::vector<std::string> expected = {
        "Test '" + TestNarrow(absent) + "' missing (error 2)",
        "Test '0x000801' missing (error 2)",
        "Test '0x000802' missing (error 2)",
        "Test '0x000803' missing (error 2)",
        "Test '0x000804' missing (error 2)",
    };
    EXPECT_EQ(expected, log.TakeTexts());
    TestClock().Remove();
}

TEST_F(AssetTest, ADamagedFileIsLoggedOnceWithItsProblemAndClosed) {
    MakeLoader();
    CTestLogCapture log;
    for (const AssetKind* kind : {&KIND, &THREAD_KIND}) {
        s_done.clear();
        // Plain files: the file layer refuses to delete one it holds open.
        const std::u16string wrong = TestMakeFile("wrong.bin", "not an asset");
        const std::u16string empty = TestMakeFile("empty.bin", "");
        const AssetRequest first = AssetLoad(m_loader, *kind, wrong.c_str(), Param(1), ASSET_PRIORITY_NORMAL);
        const AssetRequest second =
            AssetLoad(m_loader, *kind, empty.c_str(), Param(2), ASSET_PRIORITY_NORMAL);
        ASSERT_TRUE(UpdateUntil(2));
        for (int i = 0; i < 5; ++i)
            AssetLoaderUpdate(m_loader);
        EXPECT_EQ(2u, s_done.size());
        for (const Done& done : s_done)
            EXPECT_EQ(ASSET_DAMAGED, done.status);
        std::vector<std::string> lines = log.TakeTexts();
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ((std::vector<std::string>{"Test '" + TestNarrow(empty) + "' damaged: no ok mark",
                                            "Test '" + TestNarrow(wrong) + "' damaged: no ok mark"}),
                  lines);
        uint32_t error = 0;
        EXPECT_TRUE(FileDelete(wrong.c_str(), &error)) << error;
        EXPECT_TRUE(FileDelete(empty.c_str(), &error)) << error;
        AssetRelease(m_loader, first);
        AssetRelease(m_loader, second);
    }
}

namespace {

// A decoder that holds the decode thread until the test lets it go.
std::atomic<bool> s_gateOpen;
std::atomic<int> s_decodesEntered;
std::atomic<int> s_decodesFinished;

bool DecodeAtGate(void* param, const void* content, uint32_t bytes, void** value, char16_t problem[]) {
    ++s_decodesEntered;
    while (!s_gateOpen)
        std::this_thread::yield();
    const bool decoded = Decode(param, content, bytes, value, problem);
    ++s_decodesFinished;
    return decoded;
}

// Ready at once: the decode goes to the thread from the request's first try.
const AssetKind GATED_KIND = {
    OpenReady,
    DecodeAtGate,
    Collect,
    Discard,
    nullptr,
    u"Test '%s' missing (error %u)",
    u"Test '%s' damaged: %s",
    ASSET_KIND_DECODE_ANY_THREAD,
};

} // namespace

// Requests in every state when the loader ends: waiting for the archive,
// decoding on the thread, queued behind that decode, loaded and kept, and
// released while queued. The pending ones end as stopped, once; decoded
// values nobody takes are discarded, and every file is closed.
TEST_F(AssetTest, ALoaderDestroyedWithRequestsPendingEndsEachOnce) {
    MakeLoader();
    s_gateOpen = false;
    s_decodesEntered = 0;
    s_decodesFinished = 0;
    std::vector<std::u16string> paths;
    for (const char* name : {"one.bin", "two.bin", "three.bin", "four.bin"})
        paths.push_back(TestMakeFile(name, std::string("ok:") + name));
    AssetLoad(m_loader, READY_KIND, paths[3].c_str(), Param(4), ASSET_PRIORITY_NORMAL);
    ASSERT_EQ(1u, s_done.size());
    AssetLoadId(m_loader, KIND, 0xA00, Param(0), ASSET_PRIORITY_NORMAL);
    AssetLoad(m_loader, GATED_KIND, paths[0].c_str(), Param(1), ASSET_PRIORITY_NORMAL);
    const AssetRequest released =
        AssetLoad(m_loader, GATED_KIND, paths[1].c_str(), Param(2), ASSET_PRIORITY_NORMAL);
    AssetLoad(m_loader, GATED_KIND, paths[2].c_str(), Param(3), ASSET_PRIORITY_NORMAL);
    ASSERT_TRUE(TestWaitUntil([] { return s_decodesEntered == 1; }));
    EXPECT_EQ(4u, AssetGetPendingCount(m_loader));
    AssetRelease(m_loader, released);
    EXPECT_EQ(3u, AssetGetPendingCount(m_loader));
    s_done.clear();
    // The thread may finish any of its decodes before it sees the end.
    s_gateOpen = true;
    AssetLoaderDestroy(m_loader);
    m_loader = nullptr;
    std::vector<Done> done = s_done;
    std::sort(done.begin(), done.end(), [](const Done& a, const Done& b) { return a.param < b.param; });
    EXPECT_EQ((std::vector<Done>{{0, ASSET_STOPPED, ""}, {1, ASSET_STOPPED, ""}, {3, ASSET_STOPPED, ""}}),
              done);
    EXPECT_GE(s_decodesFinished.load(), 1);
    EXPECT_EQ(s_decodesFinished.load(), s_discarded.load()) << "every value decoded is freed";
    for (const std::u16string& path : paths) {
        uint32_t error = 0;
        EXPECT_TRUE(FileDelete(path.c_str(), &error)) << TestNarrow(path) << " error " << error;
    }
}

TEST_F(AssetTest, AReleasedRequestIsNeverCompletedAndItsDecodedValueIsDiscarded) {
    MakeLoader();
    s_gateOpen = false;
    s_decodesEntered = 0;
    s_decodesFinished = 0;
    const std::u16string held = TestMakeFile("held.bin", "ok:one");
    Store(0xB02, "ok:two");
    const AssetRequest waiting = AssetLoadId(m_loader, KIND, 0xB00, Param(0), ASSET_PRIORITY_NORMAL);
    const AssetRequest decoding =
        AssetLoad(m_loader, GATED_KIND, held.c_str(), Param(1), ASSET_PRIORITY_NORMAL);
    ASSERT_TRUE(TestWaitUntil([] { return s_decodesEntered == 1; }));
    AssetLoadId(m_loader, THREAD_KIND, 0xB02, Param(2), ASSET_PRIORITY_NORMAL);
    AssetRelease(m_loader, waiting);
    AssetRelease(m_loader, decoding);
    uint32_t error = 0;
    EXPECT_FALSE(FileDelete(held.c_str(), &error)) << "the decoder still reads it";
    s_gateOpen = true;
    ASSERT_TRUE(UpdateUntil(1));
    ASSERT_TRUE(TestWaitUntil([&] {
        AssetLoaderUpdate(m_loader);
        return s_discarded == 1;
    }));
    Store(0xB00, "ok:zero");
    for (int i = 0; i < 5; ++i)
        AssetLoaderUpdate(m_loader);
    EXPECT_EQ((std::vector<Done>{{2, ASSET_LOADED, "two"}}), s_done);
    EXPECT_EQ(0u, AssetGetPendingCount(m_loader));
    EXPECT_TRUE(FileDelete(held.c_str(), &error)) << "closed once its decode came back, error " << error;
}

TEST_F(AssetTest, ThreadKindsDecodeOffTheCallingThreadAndCompleteOnIt) {
    MakeLoader();
    static std::thread::id s_decodedOn;
    static std::thread::id s_doneOn;
    static const AssetKind kind = {
        nullptr,
        [](void* param, const void* content, uint32_t bytes, void** value, char16_t problem[]) {
            s_decodedOn = std::this_thread::get_id();
            return Decode(param, content, bytes, value, problem);
        },
        [](void* param, const AssetDone& done) {
            s_doneOn = std::this_thread::get_id();
            Collect(param, done);
        },
        Discard,
        nullptr,
        u"Test '%s' missing (error %u)",
        u"Test '%s' damaged: %s",
        ASSET_KIND_DECODE_ANY_THREAD,
    };
    Store(0xC00, "ok:c");
    AssetLoadId(m_loader, kind, 0xC00, Param(1), ASSET_PRIORITY_NORMAL);
    ASSERT_TRUE(UpdateUntil(1));
    EXPECT_EQ((Done{1, ASSET_LOADED, "c"}), s_done[0]);
    EXPECT_NE(std::this_thread::get_id(), s_decodedOn);
    EXPECT_EQ(std::this_thread::get_id(), s_doneOn);

    // Waiting for one decodes it wherever it stands.
    Store(0xC01, "ok:d");
    const AssetRequest request = AssetLoadId(m_loader, kind, 0xC01, Param(2), ASSET_PRIORITY_NORMAL);
    EXPECT_TRUE(AssetComplete(m_loader, request));
    ASSERT_EQ(2u, s_done.size());
    EXPECT_EQ((Done{2, ASSET_LOADED, "d"}), s_done[1]);
}

// The decode thread ends when it has nothing to do, so that a loader that
// lives as long as the program leaves no thread behind at the exit check;
// the next decode starts another.
TEST_F(AssetTest, AnIdleDecodeThreadEndsAndTheNextDecodeStartsAnother) {
    MakeLoader();
    const int32_t threads = ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING);
    Store(0xC10, "ok:first");
    Store(0xC11, "ok:second");
    AssetLoadId(m_loader, THREAD_KIND, 0xC10, Param(1), ASSET_PRIORITY_NORMAL);
    ASSERT_TRUE(UpdateUntil(1));
    ASSERT_TRUE(TestWaitUntil([&] { return ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING) == threads; }));
    AssetLoadId(m_loader, THREAD_KIND, 0xC11, Param(2), ASSET_PRIORITY_NORMAL);
    ASSERT_TRUE(UpdateUntil(2));
    EXPECT_EQ((std::vector<Done>{{1, ASSET_LOADED, "first"}, {2, ASSET_LOADED, "second"}}), s_done);
}

namespace {

std::vector<std::string> s_kept;

// A completion that keeps the file: reads the content after the loader let
// it go, then gives it back.
void KeepFile(void*, const AssetDone& done) {
    ASSERT_EQ(ASSET_LOADED, done.status);
    ASSERT_NE(nullptr, done.file);
    s_kept.emplace_back(static_cast<const char*>(done.content), done.bytes);
    FileUnlock(done.file, done.content);
    FileClose(done.file);
}

} // namespace

TEST_F(AssetTest, AKeepFileCompletionOwnsTheLockedContent) {
    MakeLoader();
    static const AssetKind kind = {
        nullptr, nullptr, KeepFile, nullptr, nullptr, u"%s %u", u"%s %s", ASSET_KIND_KEEP_FILE,
    };
    s_kept.clear();
    Store(0xD00, "whole content");
    const AssetRequest request = AssetLoadId(m_loader, kind, 0xD00, nullptr, ASSET_PRIORITY_NORMAL);
    ASSERT_TRUE(AssetComplete(m_loader, request));
    EXPECT_EQ(std::vector<std::string>{"whole content"}, s_kept);
    AssetRelease(m_loader, request);
}

// Due requests go highest priority first, each priority in the order of
// its last try, until the update has locked its budget of bytes; a request
// is tried at most once every pollTicks updates.
TEST_F(AssetTest, PrioritiesBudgetAndPollTicksOrderTheWork) {
    MakeLoader(3, 100);
    // The files arrive after the requests, and are ready when opened: only
    // the loader's rules order them.
    static const AssetKind kind = {
        OpenReady, Decode, Collect, Discard, nullptr, u"%s %u", u"%s %s", 0,
    };
    const uint32_t priorities[] = {ASSET_PRIORITY_LOW,    ASSET_PRIORITY_NORMAL, ASSET_PRIORITY_URGENT,
                                   ASSET_PRIORITY_NORMAL, ASSET_PRIORITY_HIGH,   ASSET_PRIORITY_LOW};
    for (uint32_t i = 0; i < 6; ++i)
        AssetLoadId(m_loader, kind, 0xE00 + i, Param(i), priorities[i]);
    const std::string body = "ok:" + std::string(97, 'x');
    for (FileId fileId = 0xE00; fileId < 0xE06; ++fileId)
        Store(fileId, body);
    AssetLoaderUpdate(m_loader);
    AssetLoaderUpdate(m_loader);
    EXPECT_TRUE(s_done.empty()) << "tried at most every third update";
    // One file of 100 bytes spends an update's budget.
    for (uint32_t update = 0; update < 6; ++update) {
        const AssetUpdateResult result = AssetLoaderUpdate(m_loader);
        EXPECT_EQ(1u, result.ended) << update;
        EXPECT_EQ(100u, result.bytes) << update;
    }
    std::vector<uintptr_t> order;
    for (const Done& done : s_done)
        order.push_back(done.param);
    EXPECT_EQ((std::vector<uintptr_t>{2, 4, 1, 3, 0, 5}), order);
}

TEST_F(AssetTest, AStaleRequestIsCaught) {
    MakeLoader();
    Store(0xF00, "ok:f");
    const AssetRequest request = AssetLoadId(m_loader, KIND, 0xF00, Param(1), ASSET_PRIORITY_NORMAL);
    AssetRelease(m_loader, request);
    // The slot serves the next request under a new generation.
    const AssetRequest next = AssetLoadId(m_loader, KIND, 0xF00, Param(2), ASSET_PRIORITY_NORMAL);
    EXPECT_EQ((uint32_t)request, (uint32_t)next);
    EXPECT_NE(request, next);
    EXPECT_DEATH(AssetRelease(m_loader, request), "Assertion: slot.record && !slot.record->m_released");
    EXPECT_DEATH(AssetIsPending(m_loader, ASSET_REQUEST_NONE), "Assertion: request && index <");
    EXPECT_DEATH(AssetLoadId(m_loader, KIND, 0xF00, nullptr, ASSET_PRIORITIES),
                 "Assertion: priority < ASSET_PRIORITIES");
    EXPECT_DEATH(AssetLoaderCreate({0, 0, 0}), "Assertion: settings.pollTicks");
}
