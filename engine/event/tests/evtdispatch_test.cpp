// Dispatch to the handlers of an id, and the one-shot timers.

#include "engine/event/tests/evttest.h"

#include <limits>
#include <string>

namespace {

constexpr uint32_t ID = EVENT_CHAR;

std::string s_calls;
CEventContext* s_context;

void IDispatch() {
    IEventDispatch(s_context, 0, ID, 0, nullptr, nullptr);
}

template <char Name>
void ICall(const EventHdr&, const void*) {
    s_calls += Name;
}

void IStop(const EventHdr& hdr, const void*) {
    s_calls += 'S';
    *hdr.stop = 1;
}

void ISelfRemoving(const EventHdr&, const void*) {
    s_calls += 'R';
    EventUnregister(ID, ISelfRemoving);
}

// Adds one handler behind the running one (equal priority goes to the end)
// and one ahead of it (a higher priority goes before it).
void IAdding(const EventHdr&, const void*) {
    s_calls += 'A';
    EventUnregister(ID, IAdding);
    EventRegister(ID, ICall<'b'>, 0);
    EventRegister(ID, ICall<'h'>, 5);
}

// Dispatches its own id again, once.
void INesting(const EventHdr&, const void*) {
    s_calls += 'N';
    static int s_depth = 0;
    if (s_depth++ == 0)
        IDispatch();
    --s_depth;
}

class EventDispatchTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        s_calls.clear();
        Create(nullptr);
        Schedule();
        s_context = m_context;
        Enter();
    }
    void TearDown() override {
        Leave();
        EventTest::TearDown();
    }
};

} // namespace

TEST_F(EventDispatchTest, PriorityThenRegistrationOrder) {
    EventRegister(ID, ICall<'a'>, 0);
    EventRegister(ID, ICall<'b'>, 0);
    EventRegister(ID, ICall<'c'>, 1);
    EventRegister(ID, ICall<'d'>, -3);
    EventRegister(ID, ICall<'e'>, 1);
    IDispatch();
    EXPECT_EQ("ceabd", s_calls);
    // Another id has its own list.
    IEventDispatch(s_context, 0, EVENT_KEY_UP, 0, nullptr, nullptr);
    EXPECT_EQ("ceabd", s_calls);
    // Unregistering takes the first registration of the handler, whatever
    // its priority; an absent one changes nothing.
    EventRegister(ID, ICall<'a'>, 9);
    EventUnregister(ID, ICall<'a'>);
    EventUnregister(ID, ICall<'z'>);
    s_calls.clear();
    IDispatch();
    EXPECT_EQ("ceabd", s_calls);
}

TEST_F(EventDispatchTest, HandlerUnregisteringItself) {
    EventRegister(ID, ICall<'a'>, 0);
    EventRegister(ID, ISelfRemoving, 0);
    EventRegister(ID, ICall<'c'>, 0);
    IDispatch();
    IDispatch();
    EXPECT_EQ("aRcac", s_calls);
}

TEST_F(EventDispatchTest, HandlersAddedBehindAndAheadOfTheCursor) {
    EventRegister(ID, ICall<'a'>, 0);
    EventRegister(ID, IAdding, 0);
    EventRegister(ID, ICall<'c'>, 0);
    IDispatch();
    EXPECT_EQ("aAcb", s_calls);
    s_calls.clear();
    IDispatch();
    EXPECT_EQ("hacb", s_calls);
}

TEST_F(EventDispatchTest, StopWordEndsTheDispatch) {
    EventRegister(ID, ICall<'a'>, 2);
    EventRegister(ID, IStop, 1);
    EventRegister(ID, ICall<'c'>, 0);
    IDispatch();
    EXPECT_EQ("aS", s_calls);
}

// A nested dispatch of the same id calls the handlers up to the running one
// and stops at its cursor; the outer dispatch then goes on.
TEST_F(EventDispatchTest, NestedDispatchStopsAtTheOuterCursor) {
    EventRegister(ID, ICall<'a'>, 2);
    EventRegister(ID, INesting, 1);
    EventRegister(ID, ICall<'c'>, 0);
    IDispatch();
    EXPECT_EQ("aNaNc", s_calls);
}

TEST_F(EventDispatchTest, RegistrationMisuseIsFatal) {
    EXPECT_DEATH(EventRegister(EVENTS, ICall<'a'>, 0), "Assertion: id < EVENTS");
    EXPECT_DEATH(EventRegister(EVENT_TIMER, ICall<'a'>, 0), "Assertion: id != EVENT_TIMER");
    EXPECT_DEATH(EventRegister(ID, nullptr, 0), "Assertion: handler");
    EXPECT_DEATH(EventUnregister(EVENTS + 1, ICall<'a'>), "Assertion: id < EVENTS");
    EXPECT_DEATH(IEventDispatch(s_context, 0, EVENTS, 0, nullptr, nullptr),
                 "Assertion: id < arrsize\\(m_handler\\)");
}

// ---------------------------------------------------------------------------
// Timers

namespace {

std::vector<EventTimerData> s_fired;

void ITimer(const EventHdr& hdr, const void* data) {
    EXPECT_EQ(EVENT_TIMER, hdr.id);
    EXPECT_EQ(sizeof(EventTimerData), hdr.bytes);
    s_fired.push_back(*static_cast<const EventTimerData*>(data));
}

// Creates a timer due at once from inside a timer.
void IChaining(const EventHdr& hdr, const void* data) {
    ITimer(hdr, data);
    if (static_cast<const EventTimerData*>(data)->param < 13)
        EventTimerCreate(0.0f, IChaining, static_cast<const EventTimerData*>(data)->param + 1);
}

class EventTimerTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        s_fired.clear();
        Create(nullptr);
        Schedule();
    }

    void Run(void (*proc)()) {
        Enter();
        proc();
        Leave();
    }
};

} // namespace

TEST_F(EventTimerTest, FiresAtTheFirstStepEndPastItsTime) {
    // Steps of 200 ms: created at some context time T, due at T + 500.
    Run([] { EventTimerCreate(0.5f, ITimer, 77); });
    StepAfter(200);
    StepAfter(200);
    EXPECT_TRUE(s_fired.empty());
    StepAfter(200);
    ASSERT_EQ(1u, s_fired.size());
    EXPECT_EQ(77u, s_fired[0].param);
    EXPECT_EQ(600.0f, s_fired[0].ms);
    EXPECT_EQ(0.6f, s_fired[0].seconds);
    StepAfter(1000);
    EXPECT_EQ(1u, s_fired.size());
}

TEST_F(EventTimerTest, DueOrderDeleteAndChains) {
    Run([] {
        EventTimerCreate(0.3f, ITimer, 3);
        EventTimerCreate(0.1f, ITimer, 1);
        EventTimerCreate(0.2f, ITimer, 2);
        EventTimerCreate(0.2f, ITimer, 4);
        // Nothing matches: nothing changes.
        EventTimerDelete(ITimer, 99);
        EventTimerDelete(IChaining, 11);
        EventTimerCreate(0.0f, IChaining, 11);
        EventTimerDelete(ITimer, 4);
    });
    StepAfter(1000);
    std::vector<uintptr_t> params;
    for (const EventTimerData& data : s_fired)
        params.push_back(data.param);
    // In due order; the chain's links are due at once when made, at the
    // context time of this step end, behind the older timers, and all fire
    // within it.
    EXPECT_EQ((std::vector<uintptr_t>{11, 1, 2, 3, 12, 13}), params);
}

// A due time past a wrap of the context clock still lies ahead.
TEST_F(EventTest, TimerDueTimesWrapWithTheClock) {
    s_fired.clear();
    TestClock().SetMs(0xFFFFF000);
    Create([] { EventTimerCreate(10.0f, ITimer, 5); });
    Schedule();
    StepAfter(1000);
    StepAfter(8999);
    EXPECT_TRUE(s_fired.empty());
    StepAfter(1);
    ASSERT_EQ(1u, s_fired.size());
    EXPECT_EQ(10000.0f, s_fired[0].ms);
}

// Delays beyond a quarter of the clock's range are held there, so that every
// due time still compares right with the clock and with the other timers;
// not a number is no delay.
TEST_F(EventTimerTest, DelaysBeyondTheRangeAreHeld) {
    Run([] {
        EventTimerCreate(1e30f, ITimer, 1);
        EventTimerCreate(-1e30f, ITimer, 2);
        EventTimerCreate(std::numeric_limits<float>::quiet_NaN(), ITimer, 3);
    });
    StepAfter(1);
    ASSERT_EQ(2u, s_fired.size());
    EXPECT_EQ(2u, s_fired[0].param);
    EXPECT_EQ(3u, s_fired[1].param);
}

TEST_F(EventTimerTest, MisuseIsFatal) {
    EXPECT_DEATH(Run([] { EventTimerCreate(1.0f, nullptr, 0); }), "Assertion: handler");
    EXPECT_DEATH(EventTimerCreate(1.0f, ITimer, 0), "Assertion: context");
}
