// The event system's test fakes.

#include "engine/event/tests/evttest.h"

#include "tests/support/testsupport.h"

#include <cstdlib>
#include <cstring>

namespace {

// Stands in for the platform and the input source through tables of free functions, which reach
// their state in these file-scope variables. SetUp resets s_fake, s_input and s_traced before it
// installs the tables, so no test starts with the records of the one before. The context is then
// driven by calls of the scheduler at the fake clock, and TearDown runs it to its end before the
// tables are taken out.
FakePlatform s_fake;
FakeInput s_input;
std::vector<TracedEvent> s_traced;
std::function<void()> s_onStart;

uint32_t IFakeMs() {
    return TestClock().Ms();
}

uint64_t IFakeFileTime() {
    return TestClock().FileTime();
}

uint64_t IFakeCounter() {
    return TestClock().ReadCounter();
}

// Drops the rest below a microsecond: 2500 ticks give 2.
uint64_t IFakeCounterToUs(uint64_t ticks) {
    return ticks / 1000;
}

// Moves the clock instead of waiting: with the default lateNs of 60000, a sleep of 1000 us
// advances it by 1060000 ns. The cast must come before the multiplication, as a 32-bit product
// would wrap from 4294968 us on.
void IFakeSleepUs(uint32_t us) {
    s_fake.sleepsUs.push_back(us);
    TestClock().Advance((uint64_t)us * 1000 + s_fake.lateNs);
}

void IFakeIdleProcAdd(ExeIdleProc proc) {
    s_fake.idleProcs.push_back(proc);
}

// Takes out the first match only, so a procedure added twice needs two removals; an unknown one is
// ignored. The return after erase matters, since erase invalidates the iterator.
void IFakeIdleProcRemove(ExeIdleProc proc) {
    for (auto it = s_fake.idleProcs.begin(); it != s_fake.idleProcs.end(); ++it) {
        if (*it == proc) {
            s_fake.idleProcs.erase(it);
            return;
        }
    }
}

void IFakeSignalShutdown() {
    ++s_fake.shutdowns;
}

void IFakeStopRequestsEnable(bool enable) {
    s_fake.stopRequestsOn = enable;
}

// Reading clears the request, so one set by a test is reported once.
bool IFakeStopRequestTake() {
    const bool request = s_fake.stopRequest;
    s_fake.stopRequest = false;
    return request;
}

// Entries are matched to the members by position and must follow their order.
const IEventPlatformCalls s_fakePlatform = {
    IFakeMs,          IFakeFileTime,       IFakeCounter,        IFakeCounterToUs,        IFakeSleepUs,
    IFakeIdleProcAdd, IFakeIdleProcRemove, IFakeSignalShutdown, IFakeStopRequestsEnable, IFakeStopRequestTake,
};

// Writes *quit only when it reports a quit; otherwise the caller's value stays as it was.
bool IFakePump(bool* quit) {
    if (!s_input.quit)
        return false;
    s_input.quit = false;
    *quit = true;
    return true;
}

bool IFakeGetMessage(OsInputMsg* msg) {
    if (s_input.records.empty())
        return false;
    *msg = s_input.records.front();
    s_input.records.pop_front();
    return true;
}

// Counts the attempt even when lockResult refuses it, so locks and unlocks may differ.
bool IFakeLock() {
    ++s_input.locks;
    return s_input.lockResult;
}

void IFakeUnlock() {
    ++s_input.unlocks;
}

bool IFakeCapsLock(uint32_t key) {
    return key == 5;
}

const IEventInputCalls s_fakeInput = {IFakePump, IFakeGetMessage, IFakeLock, IFakeUnlock, IFakeCapsLock};

// Traces the event before the start callback runs, so it precedes whatever that callback causes to
// be traced.
void IStartHandler(const EventHdr& hdr, const void* data) {
    EventTest::TraceHandler(hdr, data);
    if (s_onStart)
        s_onStart();
}

} // namespace

// Answers 0 for a word that is not wholly inside the payload: of 10 bytes, index 1 reads bytes 4
// to 7, while index 2 would need 12 and gives 0. Check data.size() where a real 0 must be told
// from a missing word.
uint32_t TracedWord(const TracedEvent& event, size_t index) {
    uint32_t word = 0;
    if ((index + 1) * 4 <= event.data.size())
        memcpy(&word, event.data.data() + index * 4, 4);
    return word;
}

float TracedFloat(const TracedEvent& event, size_t index) {
    const uint32_t word = TracedWord(event, index);
    float value;
    memcpy(&value, &word, 4);
    return value;
}

FakePlatform& Fake() {
    return s_fake;
}

FakeInput& Input() {
    return s_input;
}

void EventTest::SetUp() {
    s_fake = FakePlatform();
    TestClock().Reset(EVENT_TEST_START_MS, EVENT_TEST_START_NS, EVENT_TEST_START_FILETIME,
                      EVENT_TEST_READ_NS);
    s_input = FakeInput();
    s_traced.clear();
    IEventSetPlatformCalls(&s_fakePlatform);
    IEventSetInputCalls(&s_fakeInput);
    IEventInputReset();
}

// Clears the property context first, in case the test entered it and never left.
void EventTest::TearDown() {
    PropContextSet(nullptr);
    // A context still alive ends the way the program's would.
    if (!s_fake.idleProcs.empty()) {
        EventQuit();
        // The bound turns a context that never ends into a failed expectation instead of a hang. A
        // pinned context is called from its own slot, others from slot 1.
        for (int call = 0; call < 100000 && !s_fake.idleProcs.empty(); ++call)
            IEventScheduler(TestClock().Ms(),
                            m_context && m_context->m_pinnedSlot ? m_context->m_pinnedSlot : 1);
        EXPECT_TRUE(s_fake.idleProcs.empty());
    }
    // The callback captures the fixture, so it must not outlive it. The tables go only now because
    // the scheduler calls above still need the fakes.
    s_onStart = nullptr;
    IEventSetInputCalls(nullptr);
    IEventSetPlatformCalls(nullptr);
}

// The wrapper is stored before the context is created, since the start handler calls it. It sets
// m_context first, so that onStart can already use it.
void EventTest::Create(std::function<void()> onStart, uint32_t createBytes, const void* createParam) {
    s_onStart = [this, onStart] {
        m_context = EventContextGetActive();
        if (onStart)
            onStart();
    };
    EventContextCreateInteractive(IStartHandler, createBytes, createParam, nullptr);
}

void EventTest::CreatePlayback(std::function<void()> onStart, const char16_t path[]) {
    s_onStart = [this, onStart] {
        m_context = EventContextGetActive();
        if (onStart)
            onStart();
    };
    EventContextCreatePlayback(IStartHandler, path);
}

uint32_t EventTest::Schedule(unsigned workerSlot) {
    return IEventScheduler(TestClock().Ms(), workerSlot);
}

uint32_t EventTest::StepAfter(uint32_t ms) {
    TestClock().AdvanceMs(ms);
    return Schedule();
}

// A failed ASSERT_TRUE returns from Enter alone; the test body goes on.
void EventTest::Enter() {
    ASSERT_TRUE(m_context);
    PropContextSet(m_context->m_propContext);
}

void EventTest::Leave() {
    PropContextSet(nullptr);
}

void EventTest::Trace(uint32_t id, int32_t priority) {
    EventRegister(id, TraceHandler, priority);
}

// Copies the payload, so a trace can be read after the handler's data is gone. An event of no
// bytes leaves data empty and its pointer unread.
void EventTest::TraceHandler(const EventHdr& hdr, const void* data) {
    TracedEvent event;
    event.id = hdr.id;
    event.flags = hdr.flags;
    if (hdr.bytes)
        event.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + hdr.bytes);
    s_traced.push_back(std::move(event));
}

std::vector<TracedEvent>& EventTest::Traced() {
    return s_traced;
}

std::vector<uint32_t> EventTest::TracedIds() {
    std::vector<uint32_t> ids;
    for (const TracedEvent& event : s_traced)
        ids.push_back(event.id);
    return ids;
}
